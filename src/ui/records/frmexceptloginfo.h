#pragma once
// The record dialog "异常表信息录入" (TFrmExceptLogInfo): enters a record
// for a customer, edits an open record, or deals with one record or with all
// open records of its customer. The rules and statements are in
// records/exceptlog.h; the dialog shows, reads and calls. It is accepted
// ("OK") only when it has written.
#include "records/exceptlog.h"

#include <QDialog>

class TDM_TWO;
class Notifier;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmExceptLogInfo : public QDialog
{
    Q_OBJECT
public:
    TFrmExceptLogInfo(TDM_TWO& dm, Notifier& notifier, QWidget* parent = nullptr);

    // Reads the customer (entry: id is a customer id) or the record (other
    // modes: a record id) and sets the fields for the mode.
    void setup(records::ExceptMode mode, qint64 id);
    records::ExceptMode mode() const { return m_mode; }
    const records::ExceptInfo& info() const { return m_info; }

    // "保存": writes, remembers the text when "保存为默认" is ticked, closes with "OK".
    void save();

    QLineEdit* readingEdit() const { return m_reading; }
    QDateEdit* readingDateEdit() const { return m_readingDate; }
    QComboBox* reasonBox() const { return m_reason; }
    QLineEdit* realReadingEdit() const { return m_realReading; }
    QDateEdit* dealDateEdit() const { return m_dealDate; }
    QLineEdit* dealUserEdit() const { return m_dealUser; }
    QComboBox* contentBox() const { return m_content; }
    QCheckBox* keepCheck() const { return m_keep; }
    QGroupBox* dealPanel() const { return m_dealPanel; }
    QPushButton* saveButton() const { return m_save; }
    QString shownText(const QString& field) const; // a read-only customer field by name

private:
    TDM_TWO& m_dm;
    Notifier& m_notifier;
    records::ExceptMode m_mode = records::ExceptMode::Entry;
    records::ExceptInfo m_info;
    QHash<QString, QLineEdit*> m_shown;
    QLineEdit* m_reading;
    QDateEdit* m_readingDate;
    QComboBox* m_reason;
    QGroupBox* m_dealPanel;
    QLineEdit* m_realReading;
    QDateEdit* m_dealDate;
    QLineEdit* m_dealUser;
    QComboBox* m_content;
    QCheckBox* m_keep;
    QPushButton* m_save;
};
