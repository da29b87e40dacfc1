/*
 * Edits a meter's NB parameters as widgets that mirror NbParamSettings field by field: settings()
 * reads all of them into a struct and applySettings() writes one back. showCommand() turns the
 * current settings into a frame with buildParamFrame() and puts its hex into the command box,
 * which also holds the pass-through text. "控制" accepts only after a frame was built and the box is
 * not empty, and commandText() gives the result. Defaults are kept as frame text in kBaseCfg in
 * the program directory and parsed back into settings on loading. prepare() loads a stored
 * configuration when currentid is positive.
 */
#include "devices/frmctrlnbiot.h"

#include "devices/nbframe.h"
#include "devices/nbparams.h"
#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/notifier.h"
#include "shell/settings.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using devices::NbParamSettings;

namespace {

// Each factory sets the object name, so every widget can be found by that name.
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

QSpinBox* spin(QWidget* parent, const QString& name, int lo, int hi, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// The index is set after the items are added, so a valid default index selects a choice.
QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, int index)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

// e.g. day 1, hour 2, minute 0 gives "1日 2时 0分"; the item also carries the three numbers, which
// settings() reads instead of the text.
QString entryText(const devices::ValveFixEntry& e)
{
    return u"%1日 %2时 %3分"_s.arg(e.day).arg(e.hour).arg(e.minute);
}

} // namespace

TFrmCtrlNBIOT::TFrmCtrlNBIOT(TDM_TWO& dm, Notifier& notifier, QWidget* parent)
    : HouseDialog(parent, &notifier), m_dm(dm), m_notifier(notifier)
{
    setObjectName(u"TFrmCtrlNBIOT"_s);
    setWindowTitle(u"水表配置"_s);
    // A default-built settings object provides the first texts, so a fresh window shows its
    // default values.
    const NbParamSettings d;

    // --- address and the sections every meter takes
    edtAddress = lineEdit(this, u"edtAddress"_s, d.address);
    edtAddress->setMaxLength(16);
    auto* head = new QFormLayout;
    uihelpers::addRow(this, head, u"lblAddress"_s, u"水表地址:"_s, edtAddress);

    auto* readGroup = new QGroupBox(u"读数配置"_s, this);
    readGroup->setObjectName(u"grpReadCfg"_s);
    RBReadCfg = checkBox(readGroup, u"RBReadCfg"_s, u"设置读数配置"_s);
    m_readStyle = combo(readGroup, u"cmbReadStyle"_s, devices::readStyleChoices(), d.readStyle);
    m_readTime = spin(readGroup, u"edtReadTime"_s, 0, 99, d.readTime);
    m_uploadStyle = combo(readGroup, u"cmbUploadStyle"_s, devices::uploadStyleChoices(), d.uploadStyle);
    lstRead = new QListWidget(readGroup);
    lstRead->setObjectName(u"lstRead"_s);
    lstRead->setToolTip(u"第一行抄表间隔(时)，第二行抄表间隔(分)，第三行上报间隔(天)，第四行上报间隔(时)"_s);
    lstRead->setMaximumHeight(90);
    m_readLine = lineEdit(readGroup, u"edtReadLine"_s, u"1"_s);
    auto* readAdd = uihelpers::button(readGroup, u"btnReadAdd"_s, u"添加"_s);
    auto* readDel = uihelpers::button(readGroup, u"btnReadDel"_s, u"删除"_s);
    {
        auto* g = new QGridLayout(readGroup);
        g->addWidget(RBReadCfg, 0, 0, 1, 2);
        g->addWidget(new QLabel(u"抄表方式"_s, readGroup), 1, 0);
        g->addWidget(m_readStyle, 1, 1);
        g->addWidget(new QLabel(u"抄表时间:"_s, readGroup), 2, 0);
        g->addWidget(m_readTime, 2, 1);
        g->addWidget(new QLabel(u"上报方式"_s, readGroup), 3, 0);
        g->addWidget(m_uploadStyle, 3, 1);
        g->addWidget(new QLabel(u"上报时段:"_s, readGroup), 0, 2);
        g->addWidget(lstRead, 1, 2, 3, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(m_readLine);
        row->addWidget(readAdd);
        row->addWidget(readDel);
        g->addLayout(row, 4, 2);
    }
    // Accepts integers 0 to 99: "12" is added, while "100" or "a" gets the message. The list is
    // capped at kMaxReadLines rows.
    connect(readAdd, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const int v = m_readLine->text().trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 99) {
            m_notifier.showmsg(u"上报时段必须是0到99的整数"_s);
            return;
        }
        if (lstRead->count() >= devices::kMaxReadLines) {
            m_notifier.showmsg(u"上报时段最多%1行"_s.arg(devices::kMaxReadLines));
            return;
        }
        lstRead->addItem(QString::number(v));
    });
    // With no current item this deletes a null pointer, which does nothing.
    connect(readDel, &QPushButton::clicked, this, [this] { delete lstRead->currentItem(); });

    auto* valveGroup = new QGroupBox(u"阀门维护配置"_s, this);
    valveGroup->setObjectName(u"grpValveFix"_s);
    RBValveFixCfg = checkBox(valveGroup, u"RBValveFixCfg"_s, u"设置阀门维护"_s);
    lstValve = new QListWidget(valveGroup);
    lstValve->setObjectName(u"lstValve"_s);
    lstValve->setMaximumHeight(90);
    m_day = spin(valveGroup, u"edtDay"_s, 0, 28, 1);
    m_hour = spin(valveGroup, u"edtHour"_s, 0, 59, 2);
    m_minute = spin(valveGroup, u"edtMinute"_s, 0, 59, 0);
    auto* valveAdd = uihelpers::button(valveGroup, u"btnValveAdd"_s, u"添加"_s);
    auto* valveDel = uihelpers::button(valveGroup, u"btnValveDel"_s, u"删除"_s);
    {
        auto* g = new QGridLayout(valveGroup);
        g->addWidget(RBValveFixCfg, 0, 0, 1, 6);
        g->addWidget(new QLabel(u"日（0-28）"_s, valveGroup), 1, 0);
        g->addWidget(m_day, 1, 1);
        g->addWidget(new QLabel(u"时（0-59）"_s, valveGroup), 1, 2);
        g->addWidget(m_hour, 1, 3);
        g->addWidget(new QLabel(u"分（0-59）"_s, valveGroup), 1, 4);
        g->addWidget(m_minute, 1, 5);
        g->addWidget(lstValve, 2, 0, 1, 6);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(valveAdd);
        row->addWidget(valveDel);
        g->addLayout(row, 3, 0, 1, 6);
    }
    // The cap is checked before adding; the spin box ranges already bound the three values.
    connect(valveAdd, &QPushButton::clicked, this, [this] {
        if (lstValve->count() >= devices::kMaxValveEntries) {
            m_notifier.showmsg(u"阀门维护最多%1条"_s.arg(devices::kMaxValveEntries));
            return;
        }
        const devices::ValveFixEntry e{m_day->value(), m_hour->value(), m_minute->value()};
        auto* item = new QListWidgetItem(entryText(e), lstValve);
        item->setData(Qt::UserRole, QList<QVariant>{e.day, e.hour, e.minute});
    });
    connect(valveDel, &QPushButton::clicked, this, [this] { delete lstValve->currentItem(); });

    RBWaterTime = checkBox(this, u"RBWaterTime"_s, u"心跳包间隔时间(单位:分)"_s);
    edtHeartbeat = lineEdit(this, u"edtHeartbeat"_s, d.heartbeat);
    RBNewIp = checkBox(this, u"RBNewIp"_s, u"修改IP地址"_s);
    edtNewIp = lineEdit(this, u"edtNewIp"_s, QString());
    edtNewIp->setPlaceholderText(u"例如 203.0.113.7"_s);
    ChkPass = checkBox(this, u"ChkPass"_s, u"透传"_s);
    ChkPass->setToolTip(u"把命令框中的十六进制内容作为透传数据发送"_s);
    RBSwitch = checkBox(this, u"RBSwitch"_s, u"阀门"_s);
    // Only applySettings() with switchOn shows the box and its choice list.
    RBSwitch->setVisible(false); // only a loaded default ticks it
    m_switch = combo(this, u"cmbSwitch"_s, devices::switchChoices(), 0);
    m_switch->setVisible(false);
    auto* misc = new QGridLayout;
    misc->addWidget(RBWaterTime, 0, 0);
    misc->addWidget(edtHeartbeat, 0, 1);
    misc->addWidget(RBNewIp, 1, 0);
    misc->addWidget(edtNewIp, 1, 1);
    misc->addWidget(ChkPass, 2, 0);

    // --- pages
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"pgcParams"_s);
    m_pageMeter = new QWidget(m_tabs);
    {
        RBInitData = checkBox(m_pageMeter, u"RBInitData"_s, u"设置水表参数"_s);
        m_rate = lineEdit(m_pageMeter, u"edtRate"_s, d.rate);
        m_offset = lineEdit(m_pageMeter, u"edtOffset"_s, d.offset);
        m_alarmFlow = lineEdit(m_pageMeter, u"edtAlarmFlow"_s, d.alarmFlow);
        m_testReading = lineEdit(m_pageMeter, u"edtTestReading"_s, d.testReading);
        m_testReading->setToolTip(u"值范围（0-254）"_s);
        auto* f = new QFormLayout(m_pageMeter);
        f->addRow(RBInitData);
        uihelpers::addRow(m_pageMeter, f, u"lblRate"_s, u"倍率(1/10/100):"_s, m_rate);
        uihelpers::addRow(m_pageMeter, f, u"lblOffset"_s, u"水量读数偏移:"_s, m_offset);
        uihelpers::addRow(m_pageMeter, f, u"lblAlarmFlow"_s, u"报警流量（T/H）:"_s, m_alarmFlow);
        uihelpers::addRow(m_pageMeter, f, u"lblTestReading"_s, u"测试读数（圈数）:"_s, m_testReading);
    }
    // Index i stays the same in m_press, d.press and s.press; the first four fields go on the
    // pressure page and the last three on the second page.
    const QString pressLabels[7] = {u"温度偏移(度):"_s,   u"压力偏移（pa）:"_s, u"高压报警（pa）:"_s,
                                    u"低压报警（pa）:"_s, u"关阀压力(pa):"_s,   u"报警压力差(pa):"_s,
                                    u"报警间隔(分):"_s};
    m_pagePress = new QWidget(m_tabs);
    m_pagePressOther = new QWidget(m_tabs);
    {
        RBPressParam = checkBox(m_pagePress, u"RBPressParam"_s, u"设置温压参数"_s);
        auto* f = new QFormLayout(m_pagePress);
        f->addRow(RBPressParam);
        auto* g = new QFormLayout(m_pagePressOther);
        for (int i = 0; i < 7; ++i) {
            // e.g. i = 5 puts edtPress5 with "报警压力差(pa):" on the second pressure page.
            QWidget* page = i < 4 ? m_pagePress : m_pagePressOther;
            m_press[i] = lineEdit(page, u"edtPress%1"_s.arg(i), d.press[size_t(i)]);
            uihelpers::addRow(page, i < 4 ? f : g, u"lblPress%1"_s.arg(i), pressLabels[i], m_press[i]);
        }
    }
    auto* pageOther = new QWidget(m_tabs);
    {
        ChkAlertUp = checkBox(pageOther, u"ChkAlertUp"_s, u"上报设置"_s);
        m_alertAbnormal = checkBox(pageOther, u"ChkAbnormalUp"_s, u"异常上报"_s);
        m_alertOverLimit = checkBox(pageOther, u"ChkOverLimitClose"_s, u"超限自动关阀"_s);
        m_alertMagnetic = checkBox(pageOther, u"ChkMagneticUp"_s, u"磁攻击上报"_s);
        ChkReverseStyle = checkBox(pageOther, u"ChkReverseStyle"_s, u"反转计量方式"_s);
        m_reverse = combo(pageOther, u"cmbReverseStyle"_s, devices::reverseStyleChoices(), 0);
        auto* v = new QGridLayout(pageOther);
        v->addWidget(ChkAlertUp, 0, 0);
        v->addWidget(m_alertAbnormal, 0, 1);
        v->addWidget(m_alertOverLimit, 0, 2);
        v->addWidget(m_alertMagnetic, 0, 3);
        v->addWidget(ChkReverseStyle, 1, 0);
        v->addWidget(m_reverse, 1, 1, 1, 2);
        v->setRowStretch(2, 1);
    }
    m_tabs->addTab(m_pageMeter, u"水表参数"_s);
    m_tabs->addTab(m_pagePress, u"温压参数"_s);
    m_tabs->addTab(m_pagePressOther, u"温压其他参数"_s);
    m_tabs->addTab(pageOther, u"其他参数"_s);

    // --- command box and buttons
    edtCmd = new QPlainTextEdit(this);
    edtCmd->setObjectName(u"edtCmd"_s);
    edtCmd->setMaximumHeight(70);
    auto* show = uihelpers::button(this, u"btnShow"_s, u"显示命令"_s);
    auto* control = uihelpers::button(this, u"btnControl"_s, u"控制"_s);
    auto* quit = uihelpers::button(this, u"btnExit"_s, u"退出"_s);
    auto* save = uihelpers::button(this, u"btnSaveDefault"_s, u"保存缺省"_s);
    auto* load = uihelpers::button(this, u"btnLoadDefault"_s, u"加载缺省"_s);
    connect(show, &QPushButton::clicked, this, [this] { showCommand(); });
    // showCommand() rewrites the box from the widgets first; accept() then runs only if that
    // worked and produced text.
    connect(control, &QPushButton::clicked, this, [this] {
        if (showCommand() && !commandText().isEmpty()) accept();
    });
    connect(quit, &QPushButton::clicked, this, &TFrmCtrlNBIOT::reject);
    connect(save, &QPushButton::clicked, this, &TFrmCtrlNBIOT::saveDefault);
    connect(load, &QPushButton::clicked, this, &TFrmCtrlNBIOT::loadDefault);

    auto* groups = new QHBoxLayout;
    groups->addWidget(readGroup, 3);
    groups->addWidget(valveGroup, 2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addLayout(groups);
    top->addLayout(misc);
    top->addWidget(m_tabs);
    top->addWidget(new QLabel(u"命令:"_s, this));
    top->addWidget(edtCmd);
    top->addLayout(uihelpers::buttonRow({show, control, quit, save, load}));
    setPrimaryButton(control);
    applyCaptionFile(this);
    resize(760, 640);
}

void TFrmCtrlNBIOT::prepare()
{
    // With no positive currentid nothing is loaded and every page stays visible.
    if (currentid <= 0) return; // several meters: every page, address as typed
    NbParamSettings s = settings();
    // The stored configuration is read into a copy of the current settings, and the widgets change
    // only when the call returns more than 0.
    if (devices::loadStoredParamConfig(m_dm, currentid, s) > 0) applySettings(s);
    // One meter: the pressure pages are for groups of meters.
    m_tabs->setTabVisible(m_tabs->indexOf(m_pagePress), false);
    m_tabs->setTabVisible(m_tabs->indexOf(m_pagePressOther), false);
    m_tabs->setCurrentWidget(m_pageMeter);
}

// The caller's command text, with surrounding white space removed.
QString TFrmCtrlNBIOT::commandText() const
{
    return edtCmd->toPlainText().trimmed();
}

NbParamSettings TFrmCtrlNBIOT::settings() const
{
    NbParamSettings s;
    s.address = edtAddress->text();
    s.initData = RBInitData->isChecked();
    s.rate = m_rate->text();
    s.offset = m_offset->text();
    s.alarmFlow = m_alarmFlow->text();
    s.testReading = m_testReading->text();
    s.pressParam = RBPressParam->isChecked();
    for (int i = 0; i < 7; ++i)
        s.press[size_t(i)] = m_press[i]->text();
    s.readCfg = RBReadCfg->isChecked();
    s.readStyle = m_readStyle->currentIndex();
    s.readTime = m_readTime->value();
    s.uploadStyle = m_uploadStyle->currentIndex();
    // Rows are read back with toInt(); the add button only lets 0 to 99 in.
    for (int i = 0; i < lstRead->count(); ++i)
        s.readLines << lstRead->item(i)->text().toInt();
    s.valveFix = RBValveFixCfg->isChecked();
    for (int i = 0; i < lstValve->count(); ++i) {
        const QList<QVariant> v = lstValve->item(i)->data(Qt::UserRole).toList();
        // An item without exactly three stored numbers is skipped.
        if (v.size() == 3) s.valveEntries << devices::ValveFixEntry{v[0].toInt(), v[1].toInt(), v[2].toInt()};
    }
    s.switchOn = RBSwitch->isChecked();
    s.switchChoice = m_switch->currentIndex();
    s.heartbeatOn = RBWaterTime->isChecked();
    s.heartbeat = edtHeartbeat->text();
    s.newIpOn = RBNewIp->isChecked();
    s.newIp = edtNewIp->text();
    s.pass = ChkPass->isChecked();
    // The pass-through text is read before showCommand() replaces the box with the frame hex.
    s.passText = edtCmd->toPlainText();
    s.alertUp = ChkAlertUp->isChecked();
    s.alertAbnormal = m_alertAbnormal->isChecked();
    s.alertOverLimitClose = m_alertOverLimit->isChecked();
    s.alertMagnetic = m_alertMagnetic->isChecked();
    s.reverseStyle = ChkReverseStyle->isChecked();
    s.reverseIndex = m_reverse->currentIndex();
    return s;
}

void TFrmCtrlNBIOT::applySettings(const NbParamSettings& s)
{
    edtAddress->setText(s.address);
    RBInitData->setChecked(s.initData);
    m_rate->setText(s.rate);
    m_offset->setText(s.offset);
    m_alarmFlow->setText(s.alarmFlow);
    m_testReading->setText(s.testReading);
    RBPressParam->setChecked(s.pressParam);
    for (int i = 0; i < 7; ++i)
        m_press[i]->setText(s.press[size_t(i)]);
    RBReadCfg->setChecked(s.readCfg);
    // An index outside the list gives -1, so a loaded read style of 7 with three choices shows
    // none selected.
    m_readStyle->setCurrentIndex(s.readStyle >= 0 && s.readStyle < m_readStyle->count() ? s.readStyle : -1);
    m_readTime->setValue(s.readTime);
    m_uploadStyle->setCurrentIndex(
        s.uploadStyle >= 0 && s.uploadStyle < m_uploadStyle->count() ? s.uploadStyle : -1);
    lstRead->clear();
    for (int v : s.readLines)
        lstRead->addItem(QString::number(v));
    RBValveFixCfg->setChecked(s.valveFix);
    lstValve->clear();
    for (const devices::ValveFixEntry& e : s.valveEntries) {
        auto* item = new QListWidgetItem(entryText(e), lstValve);
        item->setData(Qt::UserRole, QList<QVariant>{e.day, e.hour, e.minute});
    }
    RBSwitch->setChecked(s.switchOn);
    // The switch box and its choices are shown only when the loaded settings turn the switch on,
    // and hidden again otherwise.
    RBSwitch->setVisible(s.switchOn);
    m_switch->setVisible(s.switchOn);
    m_switch->setCurrentIndex(s.switchChoice);
    RBWaterTime->setChecked(s.heartbeatOn);
    edtHeartbeat->setText(s.heartbeat);
    RBNewIp->setChecked(s.newIpOn);
    edtNewIp->setText(s.newIp);
    ChkPass->setChecked(s.pass);
    ChkAlertUp->setChecked(s.alertUp);
    m_alertAbnormal->setChecked(s.alertAbnormal);
    m_alertOverLimit->setChecked(s.alertOverLimitClose);
    m_alertMagnetic->setChecked(s.alertMagnetic);
    ChkReverseStyle->setChecked(s.reverseStyle);
    m_reverse->setCurrentIndex(s.reverseIndex);
}

bool TFrmCtrlNBIOT::showCommand()
{
    QString why;
    const auto frame = devices::buildParamFrame(settings(), &why);
    // On failure the warning shows the reason and the command box keeps its text.
    if (!frame) {
        m_notifier.showwarning(u"不能生成命令: "_s + why);
        return false;
    }
    edtCmd->setPlainText(devices::FrameToHex(*frame));
    return true;
}

void TFrmCtrlNBIOT::saveDefault()
{
    // Saves only what was just built and shown, so an invalid setup stores nothing.
    if (!showCommand()) return;
    const QString path = QDir(m_dm.programDir()).filePath(kBaseCfg);
    IniFile ini(path);
    devices::writeDefaultParamFrame(ini, commandText());
    // The failure message comes from the ini file; the command box keeps the new frame either way.
    if (!ini.saveAs(path)) m_notifier.showwarning(u"保存缺省失败: "_s + ini.errorString());
}

void TFrmCtrlNBIOT::loadDefault()
{
    const IniFile ini(QDir(m_dm.programDir()).filePath(kBaseCfg));
    const QString text = devices::readDefaultParamFrame(ini);
    // The box shows the stored text even when it does not parse; the widgets change only when
    // loadParamFrame() succeeds, starting from the current settings.
    edtCmd->setPlainText(text);
    NbParamSettings s = settings();
    if (devices::loadParamFrame(text, s)) applySettings(s);
}
