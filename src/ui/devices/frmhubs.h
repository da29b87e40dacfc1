#pragma once
// The windows of the company's concentrators and collectors: "集中器"
// (TFrmjzqInfo), "采集器" (TFrmCollectorInfo), the parameter pad
// (TFrmWMControlPad), "集中器选择" (TFrmJZQSelect) and the sub-meter windows
// "采集器表管理" (TFrmSelectWaterMeter for a collector, TFrmSelectSubWM for a
// meter). The rules and statements are in devices/hubs.h.
#include "devices/hubs.h"
#include "shell/housedialog.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QGroupBox;
class QTreeView;
class TDM_TWO;
class Notifier;

class TFrmjzqInfo : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmjzqInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    int operatestate = devices::kHubAdd;
    // Fills the window for the mode (edit: the concentrator `id`).
    void prepare(int id = 0);
    bool checkAddress();
    void refresh();
    void save();
    const devices::HubForm& form() const { return m_form; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* aliasEdit() const { return m_alias; }

private:
    void fill(const devices::HubForm& f);
    void read();
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    devices::HubForm m_form;
    QLineEdit *m_address, *m_update, *m_alias, *m_pos, *m_phone, *m_iccid, *m_memo, *m_checkman, *m_checktime;
    QDateEdit* m_installDate;
    QDateTimeEdit *m_start, *m_end;
    QCheckBox* m_checked;
    QPushButton *m_check, *m_refresh;
};

class TFrmCollectorInfo : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmCollectorInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    // Add (`address` 0) under concentrator `hubId`, or edit the collector.
    void prepare(bool add, int hubId, quint64 address = 0);
    bool checkAddress();
    void save();
    QString alias() const;
    quint64 address() const;
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* aliasEdit() const { return m_alias; }

private:
    devices::CollectorForm read() const;
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    bool m_add = true;
    int m_hubId = 0;
    QLineEdit *m_address, *m_update, *m_alias, *m_pos, *m_memo;
    QDateEdit* m_date;
    QPushButton* m_check;
};

class TFrmWMControlPad : public QDialog
{
    Q_OBJECT
public:
    TFrmWMControlPad(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    int mcmd_type = devices::kPadMeterMode;
    // Sets up the window for its mode (what the show handler does).
    void prepare();
    // "显示命令"; "控制" also closes with OK when the values are good.
    bool showCommand();
    void control();
    // The checked command of the last "显示命令" / "控制".
    const std::optional<devices::PadCommand>& command() const { return m_command; }
    devices::PadInput input() const;
    QLineEdit* field(const QString& name) const;
    QRadioButton *rbInterval, *rbSpeed, *rbFreq;
    QCheckBox* chkModule;
    QPlainTextEdit* statement;

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QLineEdit *m_interval, *m_bw, *m_factor, *m_preamble, *m_rx, *m_tx;
    QGroupBox* m_moduleGroup;
    std::optional<devices::PadCommand> m_command;
};

class TFrmJZQSelect : public QDialog
{
    Q_OBJECT
public:
    TFrmJZQSelect(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);
    int customer_id = 0;
    void reload();
    void send(devices::JzqCommand c);
    void remove(devices::JzqDelete d);
    QStandardItemModel* relations() const { return m_relations; }
    QStandardItemModel* commandsModel() const { return m_commands; }
    QTreeView* relationView() const { return m_relView; }
    // Answers the base-reading dialog ("初始化读数"): the reading, or nothing.
    std::function<std::optional<qint64>(int customerId)> askReading;

private:
    int selectedRow() const;
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    QStandardItemModel *m_relations, *m_commands;
    QTreeView *m_relView, *m_cmdView;
    QLabel *m_relCount, *m_cmdCount;
};

class TFrmSelectWaterMeter : public QDialog
{
    Q_OBJECT
public:
    // `section` is the window's name in base.cfg ("FrmSelectWaterMeter" or "FrmSelectSubWM").
    TFrmSelectWaterMeter(TDM_TWO& dm, Notifier& notifier, bool collector, QWidget* parent = nullptr);
    // A collector under concentrator `hubId`, or the meter of customer
    // `customerId`. False when the window cannot serve it (a meter beyond 32 bits).
    bool prepare(quint64 address, int hubId, int customerId = 0);
    void getAll();
    void clearList();
    void download();
    QPlainTextEdit* memo() const { return m_memo; }
    QSpinBox* startBox() const { return m_start; }
    QCheckBox* clearFirstBox() const { return m_clearFirst; }
    devices::SubMeterList* list() const { return m_list.get(); }
    QStandardItemModel* currentModel() const { return m_current; }
    bool changed() const { return m_changed; }
    void saveInput();

    // Closing keeps the memo in base.cfg; OK once something was written.
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void loadInput();
    void reloadCurrent();
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    bool m_collector;
    QString m_section;
    std::unique_ptr<devices::SubMeterList> m_list;
    quint8 m_seq = 0;
    int m_hubId = 0;
    QLineEdit* m_address;
    QPlainTextEdit* m_memo;
    QSpinBox* m_start;
    QCheckBox *m_clearFirst, *m_updateFirst;
    QStandardItemModel* m_current;
    QTreeView* m_currentView;
    bool m_changed = false;
};

// The meter variant is the same window with a read-only address and the list
// of the meter's current sub-meters.
class TFrmSelectSubWM : public TFrmSelectWaterMeter
{
    Q_OBJECT
public:
    TFrmSelectSubWM(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr)
        : TFrmSelectWaterMeter(dm, notifier, false, parent)
    {
    }
};
