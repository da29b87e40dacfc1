/*
 * Builds the "批量查询" dialog, a key type and a multi-line list of keys, and keeps both in base.cfg.
 * The constructor ends with restore(), which fills the fields from the file. accept() calls save()
 * only after the text passes its check, so a refused or cancelled dialog leaves the file
 * unchanged. The lines are stored one per numbered key under the content section, with their
 * number under "count".
 */
#include "mainwindow/frmselectcustomer.h"

#include "mainwindow/search.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/notifier.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace mainwindow {

namespace {
const QString kSection = u"FrmSelectCustomer"_s;
const QString kContent = u"FrmSelectCustomer_inputcontent"_s;
} // namespace

TFrmSelectCustomer::TFrmSelectCustomer(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"FrmSelectCustomer"_s);
    setWindowTitle(u"批量查询"_s);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(u"选择项："_s, this);
    m_type = new QComboBox(this);
    m_type->setObjectName(u"CmbType"_s);
    m_type->addItems(batchTypeNames());
    m_type->setToolTip(u"注意:多项用，隔开  如:XX,XX"_s);
    label->setToolTip(m_type->toolTip());
    top->addWidget(label);
    top->addWidget(m_type, 1);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(u"MemoContent"_s);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(u"确定"_s, this);
    auto* cancel = new QPushButton(u"取消"_s, this);
    auto* clear = new QPushButton(u"清除"_s, this);
    ok->setObjectName(u"BtnOk"_s);
    clear->setObjectName(u"BtnClear"_s);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    connect(ok, &QPushButton::clicked, this, &TFrmSelectCustomer::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, m_text, &QPlainTextEdit::clear);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(m_text, 1);
    l->addLayout(buttons);
    resize(420, 360);
    setPrimaryButton(ok);
    restore();
}

int TFrmSelectCustomer::type() const
{
    return m_type->currentIndex();
}

QString TFrmSelectCustomer::text() const
{
    return m_text->toPlainText();
}

void TFrmSelectCustomer::setType(int type)
{
    m_type->setCurrentIndex(type);
}

void TFrmSelectCustomer::setText(const QString& text)
{
    m_text->setPlainText(text);
}

void TFrmSelectCustomer::restore()
{
    const IniFile ini(QDir(m_dm.programDir()).filePath(u"base.cfg"_s));
    // A missing key falls back to glocationtype; an index outside the combo's items falls back to
    // 0.
    const int type = ini.intValue(kSection, u"inputindex"_s, m_dm.glocationtype);
    m_type->setCurrentIndex(type >= 0 && type < m_type->count() ? type : 0);
    // One line per numbered key, in order.
    QStringList lines;
    // Reads keys "0" to "count - 1"; with no count stored n is 0 and the text starts empty.
    const int n = ini.intValue(kContent, u"count"_s, 0);
    for (int i = 0; i < n; ++i) lines << ini.value(kContent, QString::number(i));
    m_text->setPlainText(lines.join(u'\n'));
}

void TFrmSelectCustomer::save()
{
    const QString path = QDir(m_dm.programDir()).filePath(u"base.cfg"_s);
    IniFile ini(path);
    ini.setInt(kSection, u"inputindex"_s, type());
    const int old = ini.intValue(kContent, u"count"_s, 0);
    // Old numbered keys are removed first, so a shorter list leaves none behind: with 5 stored and
    // 2 new lines, keys 2 to 4 go.
    for (int i = 0; i < old; ++i) ini.removeKey(kContent, QString::number(i));
    // Splitting keeps empty lines, so a trailing newline is saved as one more empty line.
    const QStringList lines = text().split(u'\n');
    ini.setInt(kContent, u"count"_s, int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) ini.setValue(kContent, QString::number(i), lines[i]);
    // A failed write is only logged; accept() still closes the dialog.
    if (!ini.saveAs(path)) m_dm.mylog(2, u"cannot write "_s + path);
}

void TFrmSelectCustomer::accept()
{
    // Whitespace-only text counts as empty, and nothing is saved then.
    if (text().trimmed().isEmpty()) {
        m_notifier.showmsg(u"没有内容!"_s);
        return;
    }
    save();
    HouseDialog::accept();
}

} // namespace mainwindow
