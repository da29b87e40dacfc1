/*
 * Declares the four price dialogs and the table model behind the sub-item editor. Each dialog
 * keeps the data module and the notifier by reference, so both must outlive it. TFrmPriceGroup
 * lists groups and the schemes of the selected group. It holds pointers to the group editor, the
 * scheme editor and the sub-item editor, and these stay null until they are assigned. The public
 * widget accessors give callers direct access to the edits and buttons, and save() applies what
 * they hold.
 */
#pragma once
// The price windows: the group browser "价格方案", the group editor, the
// scheme editor "计价方式" and the sub-item editor "价格明细". Rules and
// writes live in billing/pricescheme.h.
#include "billing/pricescheme.h"
#include "shell/columnmodel.h"

#include <QAbstractTableModel>
#include "shell/housedialog.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TDM_TWO;
class Notifier;

class TFrmPriceGroupInfo : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    // The data module and notifier are bound at construction and kept for the dialog's whole life.
    TFrmPriceGroupInfo(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // 1 new, 2 edit `groupId`.
    void setMode(int mode, int groupId = 0);
    void save();

    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* defaultBox() const { return m_default; }

private:
    TDM_TWO& m_dm;
    Notifier& m_n;
    // Starts at 1, the new-group mode in setMode's numbering, so a dialog that never receives
    // setMode stays in that mode.
    int m_mode = 1;
    // A PriceGroup value kept next to the edits for save() to work with.
    billing::PriceGroup m_loaded;
    QLineEdit *m_name, *m_limit, *m_memo, *m_startTon;
    QCheckBox* m_default;
    QComboBox *m_period, *m_startStyle;
    QDateEdit *m_startDate, *m_balanceDate;
};

class TFrmPriceMode : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPriceMode(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    // Opens for group `groupId` in `mode` with a scheme-list row (empty: none).
    void setup(int groupId, const QString& groupName, billing::SchemeMode mode, int schemeId,
               const QStringList& templateRow);
    void save();

    billing::SchemeForm form() const;
    void setForm(const billing::SchemeForm& f);
    QLineEdit* stepsEdit() const { return m_steps; }
    // `k` indexes a five-element array with operator[], so it must be 0 to 4; nothing checks the
    // range.
    QLineEdit* tonEdit(int k) const { return m_tons[size_t(k)]; }
    QLineEdit* rateEdit(int k) const { return m_rates[size_t(k)]; }

private:
    void fillFromTemplate();
    TDM_TWO& m_dm;
    Notifier& m_n;
    // Both ids stay 0 until setup() supplies them.
    int m_groupId = 0, m_schemeId = 0;
    QString m_groupName;
    billing::SchemeMode m_mode = billing::SchemeMode::New;
    // The scheme-list row passed to setup(); an empty list means no template row.
    QStringList m_template;
    QLineEdit* m_group;
    QLineEdit* m_steps;
    // Five ton edits and five rate edits paired by index k; `{}` makes every slot null until the
    // edits are created.
    std::array<QLineEdit*, 5> m_tons{}, m_rates{};
    QLineEdit *m_notify, *m_stop, *m_other, *m_minimum;
    QLabel* m_minimumLabel;
    QDateEdit *m_start, *m_end;
    QPushButton* m_reload;
};

// The sub-items being edited.
class SubItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setItems(const QList<billing::SubItem>& items);
    const QList<billing::SubItem>& items() const { return m_items; }
    void append(const billing::SubItem& it);
    void replace(int row, const billing::SubItem& it);
    void removeAt(int row);
    // The parent index is ignored, so the model is a flat table with one row per item in m_items.
    int rowCount(const QModelIndex& = {}) const override { return int(m_items.size()); }
    // The column count is fixed at 6 whatever the parent or the number of items.
    int columnCount(const QModelIndex& = {}) const override { return 6; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QList<billing::SubItem> m_items;
};

class TFrmPayDetail : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPayDetail(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void setScheme(int schemeId);
    void add();
    void edit();
    void remove();
    void save();

    SubItemModel* model() const { return m_model; }
    QLineEdit* nameEdit() const { return m_name; }
    // Same 0 to 4 range as the five-slot m_prices array it reads.
    QLineEdit* priceEdit(int k) const { return m_prices[size_t(k)]; }
    QPushButton* saveButton() const { return m_save; }

private:
    billing::SubItem fromEdits() const;
    int selectedRow() const;
    TDM_TWO& m_dm;
    Notifier& m_n;
    // Stays 0 until setScheme() is called.
    int m_schemeId = 0;
    SubItemModel* m_model;
    QTableView* m_view;
    QLineEdit* m_name;
    std::array<QLineEdit*, 5> m_prices{};
    QPushButton* m_save;
};

class TFrmPriceGroup : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    TFrmPriceGroup(TDM_TWO& dm, Notifier& n, QWidget* parent = nullptr);
    void reloadGroups();
    int selectedGroupId() const;
    int selectedSchemeId() const;

    shell::ColumnTableModel* groups() const { return m_groups; }
    shell::ColumnTableModel* schemes() const { return m_schemes; }
    QTableView* groupView() const { return m_groupView; }
    QTableView* schemeView() const { return m_schemeView; }

    void addGroup();
    void editGroup();
    void deleteGroup();
    void addScheme();
    void editScheme();
    void deleteScheme();
    void schemeDetails();

protected:
    // Overridden so the window can act each time it is shown.
    void showEvent(QShowEvent* e) override;

private:
    void reloadSchemes();
    void selectGroupRow(int row);
    QStringList schemeCells(int row) const;
    TDM_TWO& m_dm;
    Notifier& m_n;
    shell::ColumnTableModel* m_groups;
    shell::ColumnTableModel* m_schemes;
    QStackedWidget* m_groupStack;
    QTableView* m_groupView;
    QListView* m_groupIcons;
    QTableView* m_schemeView;
    // These three child dialogs are null until assigned, so code using them must check first or
    // create them.
    TFrmPriceGroupInfo* m_groupInfo = nullptr;
    TFrmPriceMode* m_priceMode = nullptr;
    TFrmPayDetail* m_payDetail = nullptr;
};
