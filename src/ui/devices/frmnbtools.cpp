/*
 * Builds three small windows for the NB tools. The valve dialog collects a valve value, a closing
 * choice and an optional number of days; the caller reads them back through valveValue,
 * closingChoice and days after it closes. TFrmImage stretches one image over the whole window.
 * TFrmImg shows a QR code below four selectable detail labels and sizes itself to both. On a
 * double click it prints a capture of itself on the default printer, and the notifier reports when
 * there is no printer or printing cannot start.
 */
#include "devices/frmnbtools.h"

#include "shell/captions.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ===================================================================== valve dialog

TFrmNBControlTipByParam::TFrmNBControlTipByParam(Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier)
{
    setObjectName(u"TFrmNBControlTipByParam"_s);
    setWindowTitle(u"控制阀门"_s);

    auto* control = new QGroupBox(u"控制"_s, this);
    rbClose = new QRadioButton(u"关阀"_s, control);
    rbClose->setObjectName(u"rbClose"_s);
    rbOpen = new QRadioButton(u"开阀"_s, control);
    rbOpen->setObjectName(u"rbOpen"_s);
    // "关阀" is checked from the start, so the closing parameters begin enabled, matching the
    // group's default state.
    rbClose->setChecked(true);
    auto* cl = new QHBoxLayout(control);
    cl->addWidget(rbClose);
    cl->addWidget(rbOpen);

    auto* param = new QGroupBox(u"关阀参数"_s, this);
    param->setObjectName(u"grpParam"_s);
    auto* pl = new QHBoxLayout(param);
    const QString texts[3] = {u"关阀"_s, u"强制关阀复位"_s, u"强制关阀不复位"_s};
    for (int i = 0; i < 3; ++i) {
        rbParam[i] = new QRadioButton(texts[i], param);
        rbParam[i]->setObjectName(u"rbParam%1"_s.arg(i));
        pl->addWidget(rbParam[i]);
    }
    rbParam[0]->setChecked(true);
    // The closing parameters are enabled only while "关阀" is selected; choosing "开阀" unticks
    // rbClose and greys the group out.
    connect(rbClose, &QRadioButton::toggled, param, &QWidget::setEnabled);

    chkDays = new QCheckBox(this);
    chkDays->setObjectName(u"chkDays"_s);
    chkDays->setToolTip(u"选择设置天数"_s);
    spnDays = new QSpinBox(this);
    spnDays->setObjectName(u"spnDays"_s);
    // Allowed days run from 0 to 7 with 1 as the default; per the tooltip, 0 means no opening is
    // allowed after closing.
    spnDays->setRange(0, 7);
    spnDays->setValue(1);
    spnDays->setToolTip(u"关阀后允许开阀一次保留天数，0是不允许"_s);
    auto* days = new QHBoxLayout;
    days->addWidget(chkDays);
    days->addWidget(new QLabel(u"允许开阀天数（日）："_s, this));
    days->addWidget(spnDays);
    days->addStretch();

    auto* ok = uihelpers::button(this, u"btnOk"_s, u"确定"_s);
    auto* cancel = uihelpers::button(this, u"btnCancel"_s, u"取消"_s);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &TFrmNBControlTipByParam::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(control);
    top->addWidget(param);
    top->addLayout(days);
    top->addLayout(uihelpers::buttonRow({ok, cancel}));
    setPrimaryButton(ok);
    applyCaptionFile(this);
}

int TFrmNBControlTipByParam::valveValue() const
{
    // Only the open button gives 2; every other state, including closing, gives 0.
    return rbOpen->isChecked() ? 2 : 0;
}

int TFrmNBControlTipByParam::closingChoice() const
{
    // Returns the index of the first checked parameter, and falls back to 0 when none is checked.
    for (int i = 0; i < 3; ++i)
        if (rbParam[i]->isChecked()) return i;
    return 0;
}

int TFrmNBControlTipByParam::days() const
{
    // -1 when unticked, so callers can tell "no days sent" apart from a chosen 0.
    return chkDays->isChecked() ? spnDays->value() : -1;
}

// ===================================================================== picture window

TFrmImage::TFrmImage(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TFrmImage"_s);
    setWindowTitle(u"图片查看"_s);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_image = new QLabel(this);
    m_image->setObjectName(u"Image1"_s);
    // The pixmap is stretched to the label's size, and the 1x1 minimum lets the window shrink
    // below the picture's own size.
    m_image->setScaledContents(true);
    m_image->setMinimumSize(1, 1);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_image);
    resize(640, 480);
}

void TFrmImage::setImage(const QImage& image)
{
    m_image->setPixmap(QPixmap::fromImage(image));
}

// ===================================================================== QR window

TFrmImg::TFrmImg(Notifier& notifier, QWidget* parent) : QDialog(parent), m_notifier(notifier)
{
    setObjectName(u"TFrmImg"_s);
    setWindowTitle(u"二维码"_s);
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"Panel1"_s);
    auto* f = new QFormLayout(m_panel);
    m_name = new QLabel(m_panel);
    m_address = new QLabel(m_panel);
    m_charge = new QLabel(m_panel);
    m_serial = new QLabel(m_panel);
    // Selectable text lets the operator copy the name, address and numbers.
    for (QLabel* l : {m_name, m_address, m_charge, m_serial})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    f->addRow(u"用户名称："_s, m_name);
    f->addRow(u"水表地址："_s, m_address);
    f->addRow(u"缴费编号："_s, m_charge);
    f->addRow(u"序列地址："_s, m_serial);
    m_image = new QLabel(this);
    m_image->setObjectName(u"Image1"_s);
    m_image->setToolTip(u"双击打印"_s);
    m_image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(1, 1, 1, 1);
    l->addWidget(m_panel);
    l->addWidget(m_image, 1);
}

void TFrmImg::showCode(const QString& name, const QString& meterAddress, const QString& chargeId,
                       const QString& serial, const QImage& code)
{
    m_name->setText(name);
    m_address->setText(meterAddress);
    m_charge->setText(chargeId);
    m_serial->setText(serial);
    m_image->setPixmap(QPixmap::fromImage(code));
    const int panelHeight = m_panel->sizeHint().height();
    // Width is the larger of code width plus 40 and panel width plus 20; height is code plus panel
    // plus 55. For example, a 200x200 code with a 180x100 panel gives max(240, 200) = 240 by 200 +
    // 100 + 55 = 355.
    resize(std::max(code.width() + 40, m_panel->sizeHint().width() + 20), code.height() + panelHeight + 55);
}

void TFrmImg::printWindow()
{
    // A null default printer means nothing is printed; the operator is told so.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        m_notifier.showmsg(u"没有可用的打印机"_s);
        return;
    }
    QPrinter printer(info);
    QPainter p;
    // When the painter cannot start on the printer, the message is shown and nothing is drawn.
    if (!p.begin(&printer)) {
        m_notifier.showmsg(u"打印失败"_s);
        return;
    }
    // grab captures the window as it is drawn, so the page gets both the details panel and the
    // code.
    const QPixmap shot = grab();
    // This is the printable area in device pixels at the printer's resolution, the same units as
    // the captured pixmap.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize scaled = shot.size().scaled(page.size(), Qt::KeepAspectRatio);
    // The window at its natural size when it fits, never larger than the page.
    const QSize size = shot.width() <= page.width() && shot.height() <= page.height() ? shot.size() : scaled;
    // The capture is drawn at the page's top-left corner, at the size chosen above.
    p.drawPixmap(QRect(QPoint(0, 0), size), shot);
    p.end();
}

void TFrmImg::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The base handler runs first; then every double click anywhere in the window prints.
    QDialog::mouseDoubleClickEvent(e);
    printWindow();
}
