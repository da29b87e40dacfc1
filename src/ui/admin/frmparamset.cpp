/*
 * Builds the tabbed settings window with its basic page, two editable explanation lists and an
 * "other" page. load() runs on every showing: it reads the file-based settings through readParams,
 * overlays the company fields when a data module is present, and pushes everything into the
 * widgets. form() reads the widgets back into a ParamForm, and ok() hands that to saveParams and
 * closes. The four area-display boxes map to bits through showBox, which load and form share so
 * both use the same bits. The chart colour lives in m_rgb rather than on the button. TFrmAbout is
 * a separate, static about box.
 */
#include "admin/frmparamset.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// Item texts in row order; an empty list gives an empty QStringList.
QStringList listTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

TFrmParamSet::TFrmParamSet(TDM_TWO* dm, Notifier& n, const QString& programDir, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n), m_programDir(programDir)
{
    setObjectName(u"TFrmParamSet"_s);
    setWindowTitle(u"参数设置"_s);
    m_pages = new QTabWidget(this);

    // ---- 基本信息
    auto* basic = new QWidget(m_pages);
    m_ip = new QLineEdit(basic);
    m_ip->setObjectName(u"EdtIp"_s);
    m_port = uihelpers::digitsEdit(basic, 5);
    m_port->setObjectName(u"EdtPort"_s);
    m_maxRecords = new QLineEdit(basic);
    m_maxRecords->setObjectName(u"EdtMaxRecordCount"_s);
    m_locate = new QComboBox(basic);
    // The item index is what locationType stores: 0 缴费编号, 1 设备地址, 2 手机号码. Reordering these items
    // changes the meaning of saved values.
    m_locate->addItems({u"缴费编号"_s, u"设备地址"_s, u"手机号码"_s});
    m_fontSize = new QSpinBox(basic);
    // QSpinBox clamps loaded values into 8..16, so a stored 20 shows, and saves back, as 16.
    m_fontSize->setRange(8, 16);
    auto* bf = new QFormLayout;
    uihelpers::addRow(this, bf, u"LabelIp"_s, u"服务器地址："_s, m_ip);
    uihelpers::addRow(this, bf, u"LabelPort"_s, u"端口："_s, m_port);
    uihelpers::addRow(this, bf, u"LabelMaxRecord"_s, u"查询单次最大记录数："_s, m_maxRecords);
    uihelpers::addRow(this, bf, u"LabelLocate"_s, u"默认查询方式："_s, m_locate);
    uihelpers::addRow(this, bf, u"LabelFontSize"_s, u"查询窗体字体大小："_s, m_fontSize);
    auto* show = new QGroupBox(u"小区树显示内容"_s, basic);
    m_showName = new QCheckBox(u"区域名称"_s, show);
    m_showCounts = new QCheckBox(u"用户数量"_s, show);
    m_showFreq = new QCheckBox(u"抄表频率"_s, show);
    m_showRegion = new QCheckBox(u"抄表区号"_s, show);
    auto* sg = new QGridLayout(show);
    sg->addWidget(m_showName, 0, 0);
    sg->addWidget(m_showCounts, 0, 1);
    sg->addWidget(m_showFreq, 1, 0);
    sg->addWidget(m_showRegion, 1, 1);
    auto* bl = new QVBoxLayout(basic);
    bl->addLayout(bf);
    bl->addWidget(show);
    bl->addStretch();
    m_pages->addTab(basic, u"基本信息"_s);

    // ---- the two explanation lists
    m_pages->addTab(explanationPage(&m_exchange), u"换表默认说明"_s);
    // explanationPage stores the new list through the pointer, so m_exchange and m_fix are set
    // before load or form touch them.
    m_pages->addTab(explanationPage(&m_fix), u"调整底数默认说明"_s);

    // ---- 其他
    auto* other = new QWidget(m_pages);
    m_balanceDay = new QSpinBox(other);
    m_balanceDay->setObjectName(u"EdtBalanceDay"_s);
    // A loaded day outside 0..31 is clamped by the spin box.
    m_balanceDay->setRange(0, 31);
    m_balancePeriod = new QLineEdit(other);
    // Display only: it is filled by load and returned unchanged by form.
    m_balancePeriod->setReadOnly(true);
    m_colour = uihelpers::button(other, u"BtnColour"_s, QString());
    m_colour->setMinimumWidth(80);
    // The picker starts from the current colour. A cancelled picker returns an invalid colour and
    // leaves m_rgb untouched. Alpha is masked off, so 0xFF3366CC becomes 0x3366CC.
    connect(m_colour, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(QColor::fromRgb(QRgb(m_rgb)), this, u"统计图颜色"_s);
        if (c.isValid()) setColourRgb(int(c.rgb() & 0xFFFFFF));
    });
    m_printCount = new QSpinBox(other);
    m_printCount->setRange(0, 99);
    m_directSend = new QCheckBox(other);
    m_imeSwitch = new QCheckBox(other);
    auto* note = uihelpers::label(other, u"LabelBalanceNote"_s, QString::fromUtf16(kBalanceDayNote));
    note->setWordWrap(true);
    auto* of = new QFormLayout;
    uihelpers::addRow(this, of, u"LabelBalanceDay"_s, u"月自动结算日期："_s, m_balanceDay);
    of->addRow(QString(), note);
    uihelpers::addRow(this, of, u"LabelBalancePeriod"_s, u"月最后结算周期："_s, m_balancePeriod);
    uihelpers::addRow(this, of, u"LabelColour"_s, u"统计图颜色："_s, m_colour);
    uihelpers::addRow(this, of, u"LabelPrintCount"_s, u"默认打印册数："_s, m_printCount);
    uihelpers::addRow(this, of, u"LabelDirectSend"_s, u"直接发送命令(nbiot用):"_s, m_directSend);
    uihelpers::addRow(this, of, u"LabelImeSwitch"_s, u"自动控制输入法切换："_s, m_imeSwitch);
    auto* ol = new QVBoxLayout(other);
    ol->addLayout(of);
    ol->addStretch();
    m_pages->addTab(other, u"其他"_s);

    QPushButton* ok = uihelpers::button(this, u"BtnOk"_s, u"确定"_s);
    QPushButton* cancel = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    connect(ok, &QPushButton::clicked, this, &TFrmParamSet::ok);
    connect(cancel, &QPushButton::clicked, this, &TFrmParamSet::reject);
    auto* root = new QVBoxLayout(this);
    // The stretch factor 1 gives the tabs all extra height, keeping the button row compact.
    root->addWidget(m_pages, 1);
    root->addLayout(uihelpers::buttonRow({ok, cancel}));
    setPrimaryButton(ok);
    resize(460, 420);
    applyCaptionFile(this);
}

// Builds a list with an edit line and add, modify and delete buttons. All edits stay in the widget
// until ok() reads the list through form(). The list is returned through the out-parameter because
// the function's result is the page for addTab.
QWidget* TFrmParamSet::explanationPage(QListWidget** list)
{
    auto* page = new QWidget(m_pages);
    auto* l = new QListWidget(page);
    auto* edit = new QLineEdit(page);
    QPushButton* add = uihelpers::button(page, {}, u"添加"_s);
    QPushButton* modify = uihelpers::button(page, {}, u"修改"_s);
    QPushButton* remove = uihelpers::button(page, {}, u"删除"_s);
    // Clicking an item copies its text into the edit, so "修改" starts from it.
    connect(l, &QListWidget::itemClicked, edit, [edit](QListWidgetItem* it) { edit->setText(it->text()); });
    // Appends the edit text as is, even when it is empty or already listed.
    connect(add, &QPushButton::clicked, l, [l, edit] { l->addItem(edit->text()); });
    connect(modify, &QPushButton::clicked, l, [l, edit] {
        // Changes only the current item; with none current nothing happens.
        if (QListWidgetItem* it = l->currentItem()) it->setText(edit->text());
    });
    connect(remove, &QPushButton::clicked, l, [l] {
        // takeItem hands the item back unowned, so it must be deleted here.
        if (l->currentRow() >= 0) delete l->takeItem(l->currentRow());
    });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(add);
    row->addWidget(modify);
    row->addWidget(remove);
    auto* v = new QVBoxLayout(page);
    v->addWidget(l, 1);
    v->addLayout(row);
    *list = l;
    return page;
}

// Accepts exactly one of the four bit constants. Any other value, including a combination, gives
// nullptr, so callers pass only those constants.
QCheckBox* TFrmParamSet::showBox(int bit) const
{
    switch (bit) {
    case kShowAreaName: return m_showName;
    case kShowReadFreq: return m_showFreq;
    case kShowRegion: return m_showRegion;
    case kShowCounts: return m_showCounts;
    default: return nullptr;
    }
}

void TFrmParamSet::setColourRgb(int rgb)
{
    // Keeps only the 24 RGB bits, so values with alpha or stray high bits collapse to a plain
    // colour.
    m_rgb = rgb & 0xFFFFFF;
    const QColor c = QColor::fromRgb(QRgb(m_rgb));
    // Text colour follows lightness: 0x000000 (lightness 0) gets white text, and 0xFFFFFF gets
    // black.
    m_colour->setStyleSheet(u"background-color: %1; color: %2;"_s.arg(c.name(), c.lightness() < 128 ? u"white"_s
                                                                                                     : u"black"_s));
    // QColor::name() gives "#rrggbb"; uppercasing shows, for example, "#3366CC".
    m_colour->setText(c.name().toUpper());
}

void TFrmParamSet::showEvent(QShowEvent* e)
{
    // Reloading on each show discards edits left from a cancelled earlier showing.
    load();
    HouseDialog::showEvent(e);
}

void TFrmParamSet::load()
{
    // Without a data module, an empty server address is passed to readParams.
    ParamForm f = readParams(m_programDir, m_dm ? m_dm->ipaddr : QString());
    // Short-circuits to false without a data module. Otherwise readCompanyParams decides whether
    // the company fields were read.
    const bool company = m_dm && readCompanyParams(*m_dm, f);
    m_ip->setText(f.server);
    m_port->setText(f.port);
    m_maxRecords->setText(f.maxReadCount);
    m_locate->setCurrentIndex(f.locationType);
    m_fontSize->setValue(f.fontSize);
    for (int bit : {kShowAreaName, kShowReadFreq, kShowRegion, kShowCounts})
        showBox(bit)->setChecked((f.areaBits & bit) != 0);
    // Cleared first, or each showing would append the reasons again.
    m_exchange->clear();
    m_exchange->addItems(f.exchangeReasons);
    m_fix->clear();
    m_fix->addItems(f.fixReasons);
    m_balanceDay->setValue(f.balanceDay);
    m_balancePeriod->setText(f.balancePeriod);
    setColourRgb(f.totalColorRgb);
    m_printCount->setValue(f.printCount);
    m_directSend->setChecked(f.directSend);
    m_imeSwitch->setChecked(f.imeSwitch);
    // The settlement day runs a company-wide settlement: only an administrator changes it.
    const bool mayChange = company && mayChangeBalanceDay(*m_dm);
    // Read-only, with its arrows hidden, so the box also looks fixed. The tooltip gives the
    // reason.
    m_balanceDay->setReadOnly(!mayChange);
    m_balanceDay->setButtonSymbols(mayChange ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    m_balanceDay->setToolTip(mayChange ? QString() : QString::fromUtf16(kBalanceDayAdminOnly));
}

ParamForm TFrmParamSet::form() const
{
    ParamForm f;
    f.server = m_ip->text();
    f.port = m_port->text();
    f.maxReadCount = m_maxRecords->text();
    f.locationType = m_locate->currentIndex();
    f.fontSize = m_fontSize->value();
    // Starts from 0, so only ticked boxes contribute, and bits outside the four are dropped.
    f.areaBits = 0;
    for (int bit : {kShowAreaName, kShowReadFreq, kShowRegion, kShowCounts})
        if (showBox(bit)->isChecked()) f.areaBits |= bit;
    f.exchangeReasons = listTexts(m_exchange);
    f.fixReasons = listTexts(m_fix);
    // Read even when read-only, so a non-administrator sends back the value that load showed.
    f.balanceDay = m_balanceDay->value();
    f.balancePeriod = m_balancePeriod->text();
    // Taken from m_rgb, not from the button text.
    f.totalColorRgb = m_rgb;
    f.printCount = m_printCount->value();
    f.directSend = m_directSend->isChecked();
    f.imeSwitch = m_imeSwitch->isChecked();
    return f;
}

// Accepted only when saveParams returns true, so the result of exec() tells the caller whether
// anything was saved.
void TFrmParamSet::ok()
{
    // Saved or not (the operator is told which), the window closes; nothing
    // more is asked.
    done(saveParams(m_dm, m_n, m_programDir, form()) ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------- TFrmAbout

TFrmAbout::TFrmAbout(const QString& systemTitle, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TFrmAbout"_s);
    setWindowTitle(aboutCaption());
    auto* icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    // Falls back to the style's computer icon when the application has no window icon.
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(appIcon.pixmap(48, 48));
    m_title = uihelpers::label(this, u"LabelTitle"_s, systemTitle);
    QFont f = m_title->font();
    // Scaled by 1.4, so a 9-point font becomes 12.6 points.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    m_title->setFont(f);
    m_version = uihelpers::label(this, u"LabelVersion"_s, aboutVersionText());
    QPushButton* exitButton = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    // Set as default so Enter closes the box.
    exitButton->setDefault(true);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_version);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(uihelpers::buttonRow({exitButton}));
    setMinimumWidth(320);
}

} // namespace admin
