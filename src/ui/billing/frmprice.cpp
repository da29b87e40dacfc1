/*
 * Dialogs for editing price plans. TFrmPriceGroup is the browser: it lists groups, in a report
 * view or an icon view, and lists the schemes of the current group below them. Its buttons open
 * TFrmPriceGroupInfo for a group, TFrmPriceMode for a scheme and TFrmPayDetail for a scheme's
 * sub-items. Each child dialog is created on first use, parented to the browser and reused; it is
 * primed through a setter (setMode, setup, setScheme) before exec. After an accepted group or
 * scheme dialog the browser reloads the matching list. Loading, validation and saving are done by
 * the billing functions each dialog calls.
 */
#include "billing/frmprice.h"

#include "shell/captions.h"
#include "shell/dmtwo.h"
#include "shell/listquery.h"
#include "shell/notifier.h"
#include "shell/uihelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QApplication>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace billing;

namespace {

// Chinese numerals one to five for the sub-item price column headers; headerData reads entry
// section-1, so only sections 1 to 5 use this table.
const char16_t* const kStepDigits[] = {u"一", u"二", u"三", u"四", u"五"};

// Icon view of the groups: the icon tells the default group apart.
class GroupIconModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only column 0 gets an icon. The cast requires the source to be a shell::ColumnTableModel,
    // which is what TFrmPriceGroup sets. A row whose in_using code is 1 shows the apply icon;
    // every other row shows a file icon.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == 0) {
            auto* m = static_cast<shell::ColumnTableModel*>(sourceModel());
            const int col = m->columnOfField(u"in_using");
            // If the model has no in_using column, col is -1 and every group shows the plain file
            // icon.
            const bool isDefault = col >= 0 && m->codeValue(index.row(), col) == 1;
            return qApp->style()->standardIcon(isDefault ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// ============================================================ group editor

TFrmPriceGroupInfo::TFrmPriceGroupInfo(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPriceGroupInfo"_s);
    setWindowTitle(u"价格方案"_s);
    m_name = new QLineEdit(this);
    m_default = new QCheckBox(this);
    m_period = new QComboBox(this);
    // The period combo is filled from code table 7; setMode clamps the stored period to index 0 to
    // 5.
    m_period->addItems(shell::codetexts(7));
    m_limit = uihelpers::digitsEdit(this);
    m_memo = new QLineEdit(this);
    m_startStyle = new QComboBox(this);
    // The two start styles map to indexes 0 and 1, which setMode clamps to.
    m_startStyle->addItems({u"起始读数"_s, u"起始日期"_s});
    m_startDate = uihelpers::dateEdit(this);
    m_startTon = uihelpers::digitsEdit(this);
    m_balanceDate = uihelpers::dateEdit(this);

    auto* f = new QFormLayout;
    f->addRow(uihelpers::label(this, u"LabelName"_s, u"方案名称："_s), m_name);
    f->addRow(uihelpers::label(this, u"LabelDefault"_s, u"默认使用："_s), m_default);
    f->addRow(uihelpers::label(this, u"LabelPeriod"_s, u"结算周期："_s), m_period);
    f->addRow(uihelpers::label(this, u"LabelLimit"_s, u"日平均流量限制："_s), m_limit);
    f->addRow(uihelpers::label(this, u"LabelMemo"_s, u"备注："_s), m_memo);
    f->addRow(uihelpers::label(this, u"LabelStartStyle"_s, u"启用方式："_s), m_startStyle);
    f->addRow(uihelpers::label(this, u"LabelStartDate"_s, u"起始日期："_s), m_startDate);
    f->addRow(uihelpers::label(this, u"LabelStartTon"_s, u"开始不收费吨数："_s), m_startTon);
    f->addRow(uihelpers::label(this, u"LabelBalanceDate"_s, u"结算日期："_s), m_balanceDate);
    auto* note = uihelpers::label(this, u"LabelNote"_s, u"结算日期、初始化信息仅用于特殊蓝牙水表，下载信息至水表才起作用！！"_s);
    note->setWordWrap(true);

    auto* ok = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(ok, &QPushButton::clicked, this, &TFrmPriceGroupInfo::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* root = new QVBoxLayout(this);
    root->addLayout(f);
    root->addWidget(note);
    root->addLayout(uihelpers::buttonRow({ok, quit}));
    setPrimaryButton(ok);
    uihelpers::guardButtons(this, {ok});
    applyCaptionFile(this);
}

// Mode 2 loads the group with groupId. Any other mode, and a failed load, leaves m_loaded
// default-constructed, so the form shows empty texts and today's dates.
void TFrmPriceGroupInfo::setMode(int mode, int groupId)
{
    m_mode = mode;
    m_loaded = PriceGroup{};
    if (mode == 2) {
        if (auto g = loadPriceGroup(m_dm, groupId)) m_loaded = *g;
        else m_n.showmsg(u"网络或数据库错误！"_s);
    }
    m_name->setText(m_loaded.name);
    m_default->setChecked(m_loaded.isDefault);
    // Clamping keeps out-of-range stored values on a valid entry: 9 selects index 5 and -1 selects
    // index 0.
    m_period->setCurrentIndex(qBound(0, m_loaded.settlePeriod, 5));
    m_limit->setText(m_loaded.daySumLimit);
    m_memo->setText(m_loaded.memo);
    m_startStyle->setCurrentIndex(qBound(0, m_loaded.startStyle, 1));
    m_startTon->setText(m_loaded.startTon);
    // Missing or invalid stored dates are shown as today.
    m_startDate->setDate(m_loaded.startDate.isValid() ? m_loaded.startDate : QDate::currentDate());
    m_balanceDate->setDate(m_loaded.balanceDate.isValid() ? m_loaded.balanceDate : QDate::currentDate());
}

void TFrmPriceGroupInfo::save()
{
    PriceGroup g;
    // A new group is sent with id 0; an edit keeps the loaded id.
    g.id = m_mode == 2 ? m_loaded.id : 0;
    g.name = m_name->text();
    g.isDefault = m_default->isChecked();
    g.settlePeriod = m_period->currentIndex();
    // Numeric texts are trimmed; name and memo are passed as typed.
    g.daySumLimit = m_limit->text().trimmed();
    g.memo = m_memo->text();
    g.startStyle = m_startStyle->currentIndex();
    g.startTon = m_startTon->text().trimmed();
    g.startDate = m_startDate->date();
    g.balanceDate = m_balanceDate->date();
    // The last argument tells savePriceGroup whether the group being edited was already the
    // default. The dialog closes only when the save succeeds.
    if (savePriceGroup(m_dm, m_n, g, m_mode == 2 && m_loaded.isDefault)) accept();
}

// ============================================================ scheme editor

TFrmPriceMode::TFrmPriceMode(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPriceMode"_s);
    setWindowTitle(u"计价方式"_s);
    m_group = new QLineEdit(this);
    m_group->setReadOnly(true);
    m_steps = uihelpers::digitsEdit(this);
    m_notify = uihelpers::moneyEdit(this);
    m_stop = uihelpers::moneyEdit(this);
    m_other = uihelpers::moneyEdit(this);
    m_minimum = uihelpers::moneyEdit(this);
    m_start = uihelpers::dateEdit(this);
    m_end = uihelpers::dateEdit(this);

    // Grid rows: row 0 holds the group name and step count, rows 1 to 5 the five stage pairs, row
    // 6 the notify and stop amounts, row 7 the other and minimum fees, and row 8 the start and
    // stop dates.
    auto* grid = new QGridLayout;
    grid->addWidget(uihelpers::label(this, u"LabelGroup"_s, u"方案名称："_s), 0, 0);
    grid->addWidget(m_group, 0, 1);
    grid->addWidget(uihelpers::label(this, u"LabelSteps"_s, u"阶段数："_s), 0, 2);
    grid->addWidget(m_steps, 0, 3);
    for (int k = 0; k < 5; ++k) {
        // Stage quantities accept a sign while prices accept only digits; the labels give the
        // units as tons and fen.
        m_tons[size_t(k)] = uihelpers::signedDigitsEdit(this);
        m_rates[size_t(k)] = uihelpers::digitsEdit(this);
        const QString nk = QString::number(k + 1);
        grid->addWidget(uihelpers::label(this, u"LabelTon"_s + nk, u"阶段水量"_s + nk + u"(吨)："_s), k + 1, 0);
        grid->addWidget(m_tons[size_t(k)], k + 1, 1);
        grid->addWidget(uihelpers::label(this, u"LabelRate"_s + nk, u"价格"_s + nk + u"(分)："_s), k + 1, 2);
        grid->addWidget(m_rates[size_t(k)], k + 1, 3);
    }
    grid->addWidget(uihelpers::label(this, u"LabelNotify"_s, u"最小通知金额(元)："_s), 6, 0);
    grid->addWidget(m_notify, 6, 1);
    grid->addWidget(uihelpers::label(this, u"LabelStop"_s, u"最小停水金额(元)："_s), 6, 2);
    grid->addWidget(m_stop, 6, 3);
    grid->addWidget(uihelpers::label(this, u"LabelOther"_s, u"其他费用（元）："_s), 7, 0);
    grid->addWidget(m_other, 7, 1);
    m_minimumLabel = uihelpers::label(this, u"LabelMinimum"_s, u"周期最低费用（元）："_s);
    grid->addWidget(m_minimumLabel, 7, 2);
    grid->addWidget(m_minimum, 7, 3);
    grid->addWidget(uihelpers::label(this, u"LabelStart"_s, u"启用日期："_s), 8, 0);
    grid->addWidget(m_start, 8, 1);
    grid->addWidget(uihelpers::label(this, u"LabelEnd"_s, u"停用日期："_s), 8, 2);
    grid->addWidget(m_end, 8, 3);

    // This "取消" button does not close the dialog: it refills the fields from the stored template
    // row, and setup enables it only for EditLast.
    m_reload = uihelpers::button(this, u"BtnCancel"_s, u"取消"_s);
    auto* saveBtn = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(m_reload, &QPushButton::clicked, this, &TFrmPriceMode::fillFromTemplate);
    connect(saveBtn, &QPushButton::clicked, this, &TFrmPriceMode::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(uihelpers::buttonRow({m_reload, saveBtn, quit}));
    setPrimaryButton(saveBtn);
    uihelpers::guardButtons(this, {saveBtn});
    applyCaptionFile(this);
}

// setup stores the context that fillFromTemplate and save rely on, so it must run before each
// exec.
void TFrmPriceMode::setup(int groupId, const QString& groupName, SchemeMode mode, int schemeId,
                          const QStringList& templateRow)
{
    m_groupId = groupId;
    m_groupName = groupName;
    m_mode = mode;
    m_schemeId = schemeId;
    m_template = templateRow;
    m_group->setText(groupName);
    m_reload->setEnabled(mode == SchemeMode::EditLast);
    // A prepaid company has no minimum period fee to speak of: the field goes with its label.
    const bool minimum = m_dm.gisprepayment != 1;
    m_minimumLabel->setVisible(minimum);
    m_minimum->setVisible(minimum);
    fillFromTemplate();
}

// With a template row the fields come from its cells. Without one, the defaults are 1 step, notify
// 10 and 0 for stop, other and minimum. In both cases the dates are proposed afresh from the mode
// and today.
void TFrmPriceMode::fillFromTemplate()
{
    SchemeForm f;
    if (!m_template.isEmpty()) {
        f = schemeFormFromCells(m_template);
    } else {
        f.steps = u"1"_s;
        f.notifyMoney = u"10"_s;
        f.stopMoney = u"0"_s;
        f.otherMoney = u"0"_s;
        f.minimumMoney = u"0"_s;
    }
    // QStringList::value returns an empty string for an index past the end, so an empty template
    // gives empty date cells.
    const QString startCell = m_template.value(SchemeStart), endCell = m_template.value(SchemeEnd);
    const SchemeDates d = proposeSchemeDates(m_mode, startCell, endCell, QDate::currentDate());
    f.start = d.start;
    f.end = d.end;
    setForm(f);
}

SchemeForm TFrmPriceMode::form() const
{
    SchemeForm f;
    f.steps = m_steps->text();
    for (int k = 0; k < 5; ++k) {
        f.tons[size_t(k)] = m_tons[size_t(k)]->text();
        f.rates[size_t(k)] = m_rates[size_t(k)]->text();
    }
    f.notifyMoney = m_notify->text();
    f.stopMoney = m_stop->text();
    f.otherMoney = m_other->text();
    f.minimumMoney = m_minimum->text();
    f.start = m_start->date();
    f.end = m_end->date();
    return f;
}

void TFrmPriceMode::setForm(const SchemeForm& f)
{
    m_steps->setText(f.steps);
    for (int k = 0; k < 5; ++k) {
        m_tons[size_t(k)]->setText(f.tons[size_t(k)]);
        m_rates[size_t(k)]->setText(f.rates[size_t(k)]);
    }
    m_notify->setText(f.notifyMoney);
    m_stop->setText(f.stopMoney);
    m_other->setText(f.otherMoney);
    m_minimum->setText(f.minimumMoney);
    m_start->setDate(f.start);
    m_end->setDate(f.end);
}

// Checks run in order: confirm the settlement period when schemeNeedsPeriodQuestion asks for it,
// then validateScheme, then the save. Any stop leaves the dialog open with the user's input
// intact.
void TFrmPriceMode::save()
{
    const SchemeForm f = form();
    if (schemeNeedsPeriodQuestion(f) && !m_n.ask(u"存在多阶梯,请确认是否设置了结算周期？"_s)) return;
    const QString why = validateScheme(f);
    if (!why.isEmpty()) {
        m_n.showmsg(why);
        return;
    }
    if (billing::saveScheme(m_dm, m_n, m_mode, m_schemeId, m_groupId, m_groupName, f)) accept();
}

// ============================================================ sub-items

void SubItemModel::setItems(const QList<SubItem>& items)
{
    // A full reset, because the whole list is replaced at once.
    beginResetModel();
    m_items = items;
    endResetModel();
}

void SubItemModel::append(const SubItem& it)
{
    // The new row is announced at index size(), which is the end of the list.
    beginInsertRows({}, int(m_items.size()), int(m_items.size()));
    m_items.append(it);
    endInsertRows();
}

void SubItemModel::replace(int row, const SubItem& it)
{
    // Rows outside the list are ignored here and in removeAt.
    if (row < 0 || row >= m_items.size()) return;
    m_items[row] = it;
    // Columns 0 to 5 cover the name and the five prices.
    Q_EMIT dataChanged(index(row, 0), index(row, 5));
}

void SubItemModel::removeAt(int row)
{
    if (row < 0 || row >= m_items.size()) return;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

QVariant SubItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const SubItem& it = m_items[index.row()];
    // Column 0 is the name and columns 1 to 5 are prices[column-1]; display and edit roles return
    // the same text.
    return index.column() == 0 ? it.name : it.prices[size_t(index.column() - 1)];
}

QVariant SubItemModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Section 0 is the name; section k is "阶段" plus numeral k, so section 3 reads 阶段三.
    return section == 0 ? u"名称"_s : u"阶段"_s + QString::fromUtf16(kStepDigits[section - 1]);
}

TFrmPayDetail::TFrmPayDetail(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPayDetail"_s);
    setWindowTitle(u"价格明细"_s);
    m_model = new SubItemModel(this);
    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; changes go through the line edits below and the add, edit and
    // delete buttons.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_name = new QLineEdit(this);
    auto* edits = new QHBoxLayout;
    edits->addWidget(uihelpers::label(this, u"LabelName"_s, u"名称："_s));
    edits->addWidget(m_name);
    for (int k = 0; k < 5; ++k) {
        m_prices[size_t(k)] = uihelpers::digitsEdit(this);
        edits->addWidget(m_prices[size_t(k)]);
    }
    auto* addBtn = uihelpers::button(this, u"BtnAdd"_s, u"添加"_s);
    auto* editBtn = uihelpers::button(this, u"BtnEdit"_s, u"编辑"_s);
    auto* delBtn = uihelpers::button(this, u"BtnDelete"_s, u"删除"_s);
    m_save = uihelpers::button(this, u"BtnSave"_s, u"保存"_s);
    auto* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(addBtn, &QPushButton::clicked, this, &TFrmPayDetail::add);
    connect(editBtn, &QPushButton::clicked, this, &TFrmPayDetail::edit);
    connect(delBtn, &QPushButton::clicked, this, &TFrmPayDetail::remove);
    connect(m_save, &QPushButton::clicked, this, &TFrmPayDetail::save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // Moving to a row copies it into the edits, so edit can change it in place and add can
    // duplicate it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (!cur.isValid()) return;
        const SubItem& it = m_model->items()[cur.row()];
        m_name->setText(it.name);
        for (int k = 0; k < 5; ++k) m_prices[size_t(k)]->setText(it.prices[size_t(k)]);
    });
    auto* root = new QVBoxLayout(this);
    root->addWidget(m_view, 1);
    root->addLayout(edits);
    root->addLayout(uihelpers::buttonRow({addBtn, editBtn, delBtn, m_save, quit}));
    // Enter adds the typed row; a price that is no whole number blocks adding it.
    setPrimaryButton(addBtn);
    uihelpers::guardButtons(this, {addBtn, editBtn});
    resize(640, 360);
    applyCaptionFile(this);
}

// A fresh load has nothing unsaved, so save starts disabled. On a load error the list is filled
// with whatever loadSubItems returned and a message is shown.
void TFrmPayDetail::setScheme(int schemeId)
{
    m_schemeId = schemeId;
    bool ok = true;
    m_model->setItems(loadSubItems(m_dm, schemeId, &ok));
    if (!ok) m_n.showmsg(u"网络或数据库错误！"_s);
    m_save->setEnabled(false);
}

// Fields are trimmed and an empty price becomes "0"; an empty name is accepted as it is.
SubItem TFrmPayDetail::fromEdits() const
{
    SubItem it;
    it.name = m_name->text().trimmed();
    for (int k = 0; k < 5; ++k) {
        const QString t = m_prices[size_t(k)]->text().trimmed();
        it.prices[size_t(k)] = t.isEmpty() ? u"0"_s : t;
    }
    return it;
}

int TFrmPayDetail::selectedRow() const
{
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

void TFrmPayDetail::add()
{
    m_model->append(fromEdits());
    // The new last row is selected so that edit and delete act on it next.
    m_view->selectRow(m_model->rowCount() - 1);
    // Every change enables save; only a successful save disables it again.
    m_save->setEnabled(true);
}

void TFrmPayDetail::edit()
{
    const int row = selectedRow();
    if (row < 0) return;
    m_model->replace(row, fromEdits());
    m_save->setEnabled(true);
}

void TFrmPayDetail::remove()
{
    const int row = selectedRow();
    if (row < 0) return;
    m_model->removeAt(row);
    m_save->setEnabled(true);
}

void TFrmPayDetail::save()
{
    // The whole list for the scheme is saved in one call.
    if (saveSubItems(m_dm, m_n, m_schemeId, m_model->items())) m_save->setEnabled(false);
}

// ============================================================ browser

TFrmPriceGroup::TFrmPriceGroup(TDM_TWO& dm, Notifier& n, QWidget* parent)
    : HouseDialog(parent, &n), m_dm(dm), m_n(n)
{
    setObjectName(u"TFrmPriceGroup"_s);
    setWindowTitle(u"价格方案"_s);
    m_groups = new shell::ColumnTableModel(this);
    m_groups->setColumns(priceGroupColumns(), priceGroupColumns().allTags());
    m_schemes = new shell::ColumnTableModel(this);
    m_schemes->setColumns(priceSchemeColumns(), priceSchemeColumns().allTags());

    m_groupView = uihelpers::listView(this, m_groups);
    // The icon view shows the same group model through GroupIconModel, with its own selection
    // model, so its selection is separate from the report view's.
    m_groupIcons = new QListView(this);
    m_groupIcons->setViewMode(QListView::IconMode);
    m_groupIcons->setResizeMode(QListView::Adjust);
    auto* iconModel = new GroupIconModel(this);
    iconModel->setSourceModel(m_groups);
    m_groupIcons->setModel(iconModel);
    m_groupIcons->setSelectionModel(new QItemSelectionModel(iconModel, this));
    m_groupStack = new QStackedWidget(this);
    m_groupStack->addWidget(m_groupView);
    m_groupStack->addWidget(m_groupIcons);
    m_schemeView = uihelpers::listView(this, m_schemes);

    auto* report = new QRadioButton(u"报表方式"_s, this);
    auto* icons = new QRadioButton(u"图标方式"_s, this);
    report->setChecked(true);
    // The report view's current row is the one every action reads. Switching to icons copies that
    // row into the icon view, and clicking an icon selects the row back in the report view.
    connect(report, &QRadioButton::toggled, this, [this](bool on) {
        m_groupStack->setCurrentIndex(on ? 0 : 1);
        if (!on) m_groupIcons->setCurrentIndex(m_groupIcons->model()->index(m_groupView->currentIndex().row(), 0));
    });
    connect(m_groupIcons, &QListView::clicked, this, [this](const QModelIndex& i) { selectGroupRow(i.row()); });
    // The scheme list follows the report view's current row.
    connect(m_groupView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { reloadSchemes(); });

    // Each pair joins a caption with the slot it triggers; the group buttons are followed by the
    // scheme buttons in one row.
    QList<std::pair<QString, void (TFrmPriceGroup::*)()>> groupButtons{
        {u"添加方案组"_s, &TFrmPriceGroup::addGroup},
        {u"编辑方案组"_s, &TFrmPriceGroup::editGroup},
        {u"删除方案组"_s, &TFrmPriceGroup::deleteGroup}};
    QList<std::pair<QString, void (TFrmPriceGroup::*)()>> schemeButtons{
        {u"新添方案"_s, &TFrmPriceGroup::addScheme},
        {u"调整方案"_s, &TFrmPriceGroup::editScheme},
        {u"删除方案"_s, &TFrmPriceGroup::deleteScheme},
        {u"方案明细"_s, &TFrmPriceGroup::schemeDetails}};
    QList<QPushButton*> row;
    for (const auto& [text, slot] : groupButtons + schemeButtons) {
        auto* b = uihelpers::button(this, QString(), text);
        connect(b, &QPushButton::clicked, this, slot);
        row.append(b);
    }
    auto* quit = uihelpers::button(this, u"BtnExit"_s, u"退出"_s);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    row.append(quit);

    auto* modes = new QHBoxLayout;
    modes->addWidget(report);
    modes->addWidget(icons);
    modes->addStretch();
    auto* root = new QVBoxLayout(this);
    root->addLayout(modes);
    root->addWidget(m_groupStack, 1);
    root->addWidget(m_schemeView, 1);
    root->addLayout(uihelpers::buttonRow(row));
    resize(900, 560);
    applyCaptionFile(this);
}

// Groups are reloaded every time the dialog is shown, so it opens with fresh data.
void TFrmPriceGroup::showEvent(QShowEvent* e)
{
    HouseDialog::showEvent(e);
    reloadGroups();
}

void TFrmPriceGroup::reloadGroups()
{
    // The selected id is remembered before the refill. If it is still present its row is selected
    // again; otherwise the last row is. For example, a deleted group gives -1 from findRowData and
    // the last row is chosen, and an empty list gives -1, which clears the schemes.
    const int keep = selectedGroupId();
    shell::FillOptions opt;
    opt.dataField = u"id"_s;
    opt.lookups = priceGroupLookups();
    const int r = shell::fillFromQuery(m_dm, priceGroupsSql(), *m_groups, opt);
    if (r <= 0) m_groups->clear();
    if (r < 0) m_n.showmsg(u"网络或数据库错误！"_s);
    const int again = keep > 0 ? m_groups->findRowData(keep) : -1;
    selectGroupRow(again >= 0 ? again : m_groups->rowCount() - 1);
}

// selectRow and setCurrentIndex may already fire currentRowChanged; the explicit reloadSchemes
// also covers the case where the current row did not change.
void TFrmPriceGroup::selectGroupRow(int row)
{
    if (row < 0 || row >= m_groups->rowCount()) {
        m_schemes->clear();
        return;
    }
    m_groupView->selectRow(row);
    m_groupView->setCurrentIndex(m_groups->index(row, 0));
    reloadSchemes();
}

// After a successful fill, the last scheme row becomes current, which editScheme treats as
// EditLast.
void TFrmPriceGroup::reloadSchemes()
{
    const int group = selectedGroupId();
    m_schemes->clear();
    if (group <= 0) return;
    shell::FillOptions opt;
    opt.dataField = u"id"_s;
    if (shell::fillFromQuery(m_dm, priceSchemesSql(group), *m_schemes, opt) > 0)
        m_schemeView->selectRow(m_schemes->rowCount() - 1);
}

// 0 means nothing is selected; callers treat any id of 0 or less as none.
int TFrmPriceGroup::selectedGroupId() const
{
    const QModelIndex i = m_groupView->currentIndex();
    return i.isValid() && i.row() < m_groups->rowCount() ? int(m_groups->rowData(i.row())) : 0;
}

int TFrmPriceGroup::selectedSchemeId() const
{
    const QModelIndex i = m_schemeView->currentIndex();
    return i.isValid() && i.row() < m_schemes->rowCount() ? int(m_schemes->rowData(i.row())) : 0;
}

// Returns the displayed text of every column for the row, or an empty list for a row outside the
// model, which makes fillFromTemplate fall back to its defaults.
QStringList TFrmPriceGroup::schemeCells(int row) const
{
    QStringList cells;
    if (row < 0 || row >= m_schemes->rowCount()) return cells;
    for (int c = 0; c < m_schemes->columnCount(); ++c) cells << m_schemes->text(row, c);
    return cells;
}

void TFrmPriceGroup::addGroup()
{
    // The editor is created once, parented to the browser, and reused.
    if (!m_groupInfo) m_groupInfo = new TFrmPriceGroupInfo(m_dm, m_n, this);
    m_groupInfo->setMode(1);
    if (m_groupInfo->exec() == QDialog::Accepted) reloadGroups();
}

void TFrmPriceGroup::editGroup()
{
    const int group = selectedGroupId();
    if (group <= 0) {
        m_n.showmsg(u"请选择方案组!"_s);
        return;
    }
    if (!m_groupInfo) m_groupInfo = new TFrmPriceGroupInfo(m_dm, m_n, this);
    m_groupInfo->setMode(2, group);
    if (m_groupInfo->exec() == QDialog::Accepted) reloadGroups();
}

void TFrmPriceGroup::deleteGroup()
{
    // deletePriceGroup receives 0 when no group is selected; the list reloads only when it returns
    // true.
    if (billing::deletePriceGroup(m_dm, m_n, selectedGroupId())) reloadGroups();
}

void TFrmPriceGroup::addScheme()
{
    const int group = selectedGroupId();
    if (group <= 0) {
        m_n.showmsg(u"请先添加并选择方案组!"_s);
        return;
    }
    if (!m_priceMode) m_priceMode = new TFrmPriceMode(m_dm, m_n, this);
    const int row = m_groupView->currentIndex().row();
    // A new scheme is seeded from the last scheme row. When the group has no schemes the row is
    // -1, the cells are empty, and the defaults apply.
    m_priceMode->setup(group, m_groups->text(row, 0), SchemeMode::New, 0, schemeCells(m_schemes->rowCount() - 1));
    if (m_priceMode->exec() == QDialog::Accepted) reloadSchemes();
}

void TFrmPriceGroup::editScheme()
{
    const int group = selectedGroupId();
    const int scheme = selectedSchemeId();
    if (group <= 0 || scheme <= 0) {
        m_n.showmsg(u"请选择方案!"_s);
        return;
    }
    if (!m_priceMode) m_priceMode = new TFrmPriceMode(m_dm, m_n, this);
    const int row = m_schemeView->currentIndex().row();
    // With three schemes, row 2 is EditLast and rows 0 and 1 are EditOlder; only EditLast enables
    // the refill button.
    const SchemeMode mode = row == m_schemes->rowCount() - 1 ? SchemeMode::EditLast : SchemeMode::EditOlder;
    m_priceMode->setup(group, m_groups->text(m_groupView->currentIndex().row(), 0), mode, scheme, schemeCells(row));
    if (m_priceMode->exec() == QDialog::Accepted) reloadSchemes();
}

void TFrmPriceGroup::deleteScheme()
{
    if (billing::deleteScheme(m_dm, m_n, selectedSchemeId(), selectedGroupId())) reloadSchemes();
}

void TFrmPriceGroup::schemeDetails()
{
    const int scheme = selectedSchemeId();
    if (scheme <= 0) {
        m_n.showmsg(u"请选择方案!"_s);
        return;
    }
    if (!m_payDetail) m_payDetail = new TFrmPayDetail(m_dm, m_n, this);
    m_payDetail->setScheme(scheme);
    // Nothing is reloaded afterwards: sub-items are saved inside their own dialog and do not
    // appear in these lists.
    m_payDetail->exec();
}
