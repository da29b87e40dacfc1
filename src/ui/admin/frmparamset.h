#pragma once
// The parameters window "参数设置" (TFrmParamSet) with its four pages, and
// the "关于" window (TFrmAbout). The settings and their rules are
// admin/params.h; this only shows them and reads them back.
#include "admin/params.h"

#include "shell/housedialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDM_TWO;
class Notifier;

namespace admin {

class TFrmParamSet : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    // `dm` given when opened from the main window: the company fields show
    // and the settlement day is written (by an administrator).
    TFrmParamSet(TDM_TWO* dm, Notifier& n, const QString& programDir, QWidget* parent = nullptr);

    // Reads base.cfg (and the company's fields) into the pages.
    void load();
    // What the pages hold now.
    ParamForm form() const;
    // "确定": saves (or, with an empty server, tells why not) and closes.
    void ok();

    QTabWidget* pages() const { return m_pages; }
    QLineEdit* serverEdit() const { return m_ip; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* maxRecordEdit() const { return m_maxRecords; }
    QComboBox* locateBox() const { return m_locate; }
    QSpinBox* fontSizeBox() const { return m_fontSize; }
    QCheckBox* showBox(int bit) const;
    QListWidget* exchangeList() const { return m_exchange; }
    QListWidget* fixList() const { return m_fix; }
    QSpinBox* balanceDayBox() const { return m_balanceDay; }
    QLineEdit* balancePeriodEdit() const { return m_balancePeriod; }
    QPushButton* colourButton() const { return m_colour; }
    QSpinBox* printCountBox() const { return m_printCount; }
    QCheckBox* directSendBox() const { return m_directSend; }
    QCheckBox* imeSwitchBox() const { return m_imeSwitch; }
    int colourRgb() const { return m_rgb; }
    void setColourRgb(int rgb);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* explanationPage(QListWidget** list);

    TDM_TWO* m_dm;
    Notifier& m_n;
    QString m_programDir;
    int m_rgb = 0;
    QTabWidget* m_pages;
    QLineEdit *m_ip, *m_port, *m_maxRecords;
    QComboBox* m_locate;
    QSpinBox* m_fontSize;
    QCheckBox *m_showName, *m_showCounts, *m_showFreq, *m_showRegion;
    QListWidget *m_exchange = nullptr, *m_fix = nullptr;
    QSpinBox* m_balanceDay;
    QLineEdit* m_balancePeriod;
    QPushButton* m_colour;
    QSpinBox* m_printCount;
    QCheckBox *m_directSend, *m_imeSwitch;
};

class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    TFrmAbout(const QString& systemTitle, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* versionLabel() const { return m_version; }

private:
    QLabel *m_title, *m_version;
};

} // namespace admin
