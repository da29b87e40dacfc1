// The administration windows offscreen, wired into the main window of a demo
// company: the commands open, the tree node follows an acceptance, ticked
// customers are accepted on a worker, the address manager lists and sorts
// with its icons, and closing the permission manager re-reads the session's
// flags so that the commands follow.
#include "admin/admincommands.h"
#include "admin/areaeditors.h"
#include "admin/frmarea.h"
#include "admin/frmauths.h"
#include "admin/frmbuildcheck.h"
#include "admin/frmhouse.h"
#include "admin/frmparamset.h"
#include "admin/operatordialogs.h"
#include "mainwindow/areatree.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"
#include "support/testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The alias fixes the schema tarn_uiadmin, which scalar below reads directly.
const QString kAlias = u"uiadmin"_s;
constexpr int kCompany = 3206;

QString scalar(const QString& sqlText)
{
    db::Connection c;
    if (!c.open(testdb::rootParams(u"tarn_uiadmin"_s))) return u"<no connection>"_s;
    db::ResultSet rs;
    if (c.exec(sqlText, &rs) != db::Status::Ok || rs.rowCount() < 1) return u"<none>"_s;
    return rs.isNull(0, 0) ? u"NULL"_s : rs.text(0, 0);
}

// Answers the dialogs the windows open, by their object names.
class Runner
{
public:
    // The returned function captures this, so the Runner must still exist whenever a window runs a
    // dialog through it.
    std::function<int(QDialog&)> fn()
    {
        return [this](QDialog& d) {
            opened << d.objectName();
            const auto it = answers.find(d.objectName());
            // A dialog with no scripted answer is still recorded in opened and counts as rejected.
            return it == answers.end() ? int(QDialog::Rejected) : it->second(d);
        };
    }
    std::map<QString, std::function<int(QDialog&)>> answers;
    QStringList opened;
};

class AdminUi : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so every test shares one schema and must undo lasting changes
    // such as the permission test's rights.
    static void SetUpTestSuite()
    {
        QString err;
        // 8 areas: areas 3 and 7 are not accepted; customer i lives in area 1 + (i - 1) % 8.
        ASSERT_TRUE(testdb::createCompany(kAlias, kCompany, {u"--demo"_s, u"--customers"_s, u"32"_s}, &err))
            << err.toStdString();
    }
    // Each test gets a new session in its own temporary directory; getpermisson must return 1 for
    // the administrator login to count as successful.
    void SetUp() override
    {
        dm = std::make_unique<TDM_TWO>(dir.path());
        testdb::setLoginDll(*dm);
        ASSERT_EQ(dm->getpermisson(u"admin"_s, u"admin123"_s, kAlias), 1);
        main = std::make_unique<TFrmMain>(*dm, n);
        mainwindow::installCommands(*main);
        admin = main->findChild<admin::AdminWindows*>();
        ASSERT_NE(admin, nullptr);
        // The runner is set before anything is triggered, so no real dialog is ever shown.
        admin->setDialogRunner(runner.fn());
        // The spy exists before show() so it catches sessionReady, which must be emitted exactly
        // once while showing.
        QSignalSpy ready(main.get(), &TFrmMain::sessionReady);
        main->show();
        ASSERT_EQ(ready.count(), 1);
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier n;
    std::unique_ptr<TFrmMain> main;
    admin::AdminWindows* admin = nullptr;
    Runner runner;
};

TEST_F(AdminUi, CommandsAreOpenForTheAdministrator)
{
    for (const char16_t* name : {u"ActBuildAdd", u"ActHouseAdd", u"ActBuildInfo", u"ActBuildCheck",
                                 u"ActVillageManage", u"ActBuildingManage", u"ActCustomerCheck",
                                 u"ActCustomerUnCheck", u"ActGroupManage", u"ActPasswordEdit", u"ActParamSet",
                                 u"ActAbout"}) {
        EXPECT_TRUE(main->isCommandOpen(name)) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(main->action(name)->isEnabled()) << QString::fromUtf16(name).toStdString();
    }
    // About has no scripted answer, so it is simply rejected; the test only checks that it was the
    // one dialog opened.
    main->action(u"ActAbout")->trigger();
    EXPECT_EQ(runner.opened, QStringList{u"TFrmAbout"_s});
}

TEST_F(AdminUi, AreaAcceptanceFromTheTreeMarksTheNode)
{
    mainwindow::AreaTreePanel* tree = main->areaTree();
    // Area 3 is not accepted, so its node starts with icon 2; after acceptance it shows 1, and 0
    // when selected.
    ASSERT_TRUE(tree->selectNode(3, 0));
    const int area = tree->tree().findArea(3);
    ASSERT_GE(area, 0);
    EXPECT_EQ(tree->tree().area(area).icons.normal, 2);
    const QString label = tree->currentLabel();
    // The label is captured by value because the dialog title is built from the tree's current
    // node label plus "验收".
    runner.answers[u"TFrmBuildCheck"_s] = [label](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmBuildCheck&>(d);
        EXPECT_EQ(dlg.group()->title(), label + u"验收"_s);
        EXPECT_EQ(dlg.checkmanEdit()->text(), u"管理员"_s);
        EXPECT_EQ(dlg.dateEdit()->date(), QDate::currentDate());
        // Ticking recalc is what the last check relies on: every customer of building 3 gets
        // month_start_ton = last_ton dated today.
        dlg.recalcBox()->setChecked(true);
        dlg.operate();
        return dlg.result();
    };
    main->action(u"ActBuildCheck")->trigger();
    EXPECT_EQ(tree->tree().area(area).icons.normal, 1);
    EXPECT_EQ(tree->tree().area(area).icons.selected, 0);
    EXPECT_EQ(scalar(u"select is_check from building where id = 3"_s), u"1"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer where building_id = 3 and ifnull(is_check,0) = 0"_s), u"0"_s);
    EXPECT_EQ(scalar(u"select count(*) from customer where building_id = 3 and month_start_ton = last_ton"
                     " and last_ton_date = current_date()"_s),
              scalar(u"select count(*) from customer where building_id = 3"_s));
}

TEST_F(AdminUi, TickedCustomersAreAcceptedOnAWorker)
{
    mainwindow::CustomerSelection sel;
    sel.multi = true;
    // Both customers are in area 7: customer 7 gives 1 + 6 % 8 = 7 and customer 15 gives 1 + 14 %
    // 8 = 7.
    sel.append(7, u"七号"_s);
    sel.append(15, u"十五号"_s);
    // The source returns a copy of sel, so later changes to the local would not reach the window.
    main->setSelectionSource([sel] { return sel; });
    runner.answers[u"TFrmBuildCheck"_s] = [](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmBuildCheck&>(d);
        EXPECT_EQ(dlg.group()->title(), u"用户验收"_s);
        EXPECT_TRUE(dlg.recalcBox()->isVisibleTo(&dlg));
        dlg.operate();
        return dlg.result();
    };
    // One scripted yes for the confirmation; the question text is checked afterwards.
    n.answers = {true};
    main->action(u"ActCustomerCheck")->trigger();
    EXPECT_EQ(n.questions, QStringList{u"确定要验收选择用户？"_s});
    EXPECT_EQ(n.messages.last(), u"七号,十五号,验收完成!"_s);
    EXPECT_EQ(scalar(u"select group_concat(concat(id,':',is_check,checkman) order by id) from customer"
                     " where id in (7,15)"_s),
              u"7:1管理员,15:1管理员"_s);

    // For cancelling an acceptance the recalc box is hidden, so the second answer checks it is not
    // visible.
    runner.answers[u"TFrmBuildCheck"_s] = [](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmBuildCheck&>(d);
        EXPECT_FALSE(dlg.recalcBox()->isVisibleTo(&dlg));
        dlg.operate();
        return dlg.result();
    };
    n.answers = {true};
    main->action(u"ActCustomerUnCheck")->trigger();
    EXPECT_EQ(n.messages.last(), u"七号,十五号,取消验收完成!"_s);
    EXPECT_EQ(scalar(u"select sum(is_check) from customer where id in (7,15)"_s), u"0"_s);
}

TEST_F(AdminUi, AddressManagerListsSortsAndEdits)
{
    admin::TFrmArea* area = admin->addressManager();
    // reload fills the models; before it the row counts below would not hold.
    area->reload();
    shell::ColumnTableModel* areas = area->areas();
    ASSERT_EQ(areas->rowCount(), 8);
    QStringList captions;
    for (QPushButton* b : area->areaButtons() + area->blockButtons()) captions << b->text();
    EXPECT_EQ(captions.join(u' '), u"编辑小区 删除小区 添加小区 导出小区 添加楼栋 编辑楼栋 删除楼栋 导出楼栋"_s);
    // The first area is selected and its blocks listed; icons by the marks.
    EXPECT_EQ(area->selectedAreaId(), 1);
    // The selected first area has six blocks; its accepted mark gives area icon 0 and block icon
    // 3, while area 7's gives 1.
    EXPECT_EQ(area->blocks()->rowCount(), 6);
    EXPECT_EQ(areas->rowIcon(areas->findRowData(1)), 0);
    EXPECT_EQ(areas->rowIcon(areas->findRowData(7)), 1);
    EXPECT_EQ(area->blocks()->rowIcon(0), 3);
    EXPECT_FALSE(areas->data(areas->index(0, 0), Qt::DecorationRole).isNull());

    // Sorting by the id column (an integer), then the other way.
    const int idColumn = areas->columnOfField(u"id");
    area->sortAreas(idColumn);
    // The second sort reverses the first, so the largest id, 8, ends up in row 0.
    area->sortAreas(idColumn);
    EXPECT_EQ(areas->rowData(0), 8);
    // A click moves the current row first and selects it after, in either view:
    // the blocks follow the selection, with the area's marks in their icons.
    for (bool icon : {false, true}) {
        area->setIconView(icon);
        QItemSelectionModel* sm = area->areaView()->selectionModel();
        const QModelIndex cell = areas->index(areas->findRowData(icon ? 7 : 1), 0);
        // Moving the current index with NoUpdate and selecting afterwards mimics the order of a
        // click; the icon view selects the cell alone, the list view whole rows.
        sm->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
        sm->select(cell, icon ? QItemSelectionModel::ClearAndSelect
                              : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_EQ(area->selectedAreaId(), icon ? 7 : 1);
        ASSERT_EQ(area->blocks()->rowCount(), 6);
        // Area 7 is valid but not accepted; area 1 accepted.
        EXPECT_EQ(area->blocks()->rowIcon(0), icon ? 4 : 3);
    }
    // Back to the list view so the add and delete steps work on rows.
    area->setIconView(false);

    // A new area through the editor, then deleted again.
    runner.answers[u"TFrmBuildInfo"_s] = [](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmBuildInfo&>(d);
        // The quote in the name checks that the saved text reaches the database unchanged; index 3
        // of the frequency box is read back as read_freq 3.
        dlg.nameEdit()->setText(u"新'区"_s);
        dlg.freqBox()->setCurrentIndex(3);
        dlg.save();
        return dlg.result();
    };
    area->addArea();
    ASSERT_EQ(areas->rowCount(), 9);
    // addArea selects the new area, so its id can be read from the selection.
    const qint64 added = area->selectedAreaId();
    EXPECT_EQ(scalar(u"select concat(name,read_freq) from building where id = %1"_s.arg(added)), u"新'区3"_s);
    n.answers = {true};
    area->deleteArea();
    EXPECT_EQ(areas->rowCount(), 8);
    EXPECT_EQ(areas->findRowData(added), -1);
    // After a deletion another area is selected rather than none.
    EXPECT_GT(area->selectedAreaId(), 0);

    // An area with customers stays.
    area->selectArea(areas->findRowData(1));
    area->deleteArea();
    EXPECT_EQ(n.messages.last(), u"此小区已经被使用，不能删除！"_s);
}

TEST_F(AdminUi, BlockManagerActsOnTheChosenBlock)
{
    admin::TFrmHouse* houses = admin->blockManager();
    houses->reload();
    ASSERT_GT(houses->areaBox()->count(), 0);
    // The last block of the first area is chosen and its name shown.
    EXPECT_EQ(houses->blockBox()->currentIndex(), houses->blockBox()->count() - 1);
    EXPECT_EQ(houses->nameEdit()->text(), houses->blockBox()->currentText());
    // In use by customers: refused.
    houses->blockBox()->setCurrentIndex(0);
    n.answers = {true};
    houses->remove();
    EXPECT_EQ(n.messages.last(), u"此楼栋已经被使用，不能删除！"_s);
    // A new block, renamed, then deleted.
    houses->nameEdit()->setText(u"新楼"_s);
    // add takes the name from the edit and makes the new block current, which is how its id is
    // found.
    houses->add();
    const qint64 id = houses->currentBlockId();
    EXPECT_EQ(houses->blockBox()->currentText(), u"新楼"_s);
    houses->nameEdit()->setText(u"新楼二"_s);
    houses->modify();
    EXPECT_EQ(scalar(u"select name from house where id = %1"_s.arg(id)), u"新楼二"_s);
    n.answers = {true};
    houses->remove();
    EXPECT_EQ(scalar(u"select count(*) from house where id = %1"_s.arg(id)), u"0"_s);
}

TEST_F(AdminUi, ClosingThePermissionManagerRereadsTheSession)
{
    // TFrmAddGroup and TFrmGroupSelect are opened from inside TFrmAuths, so opened lists TFrmAuths
    // first: it is recorded before its answer runs.
    runner.answers[u"TFrmAddGroup"_s] = [](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmAddGroup&>(d);
        dlg.nameEdit()->setText(u"验收组"_s);
        dlg.save();
        return dlg.result();
    };
    runner.answers[u"TFrmGroupSelect"_s] = [](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmGroupSelect&>(d);
        // Only the company's groups are offered.
        EXPECT_EQ(dlg.list()->count(), 2);
        for (int i = 0; i < dlg.list()->count(); ++i)
            if (dlg.list()->item(i)->text() == u"验收组") dlg.list()->item(i)->setCheckState(Qt::Checked);
        dlg.ok();
        return dlg.result();
    };
    // Captures this so that confirmations can be scripted in the middle of the dialog, just before
    // each action that asks.
    runner.answers[u"TFrmAuths"_s] = [this](QDialog& d) {
        auto& dlg = static_cast<admin::TFrmAuths&>(d);
        dlg.reload();
        // Groups first (icon 1), then operators (icon 0).
        EXPECT_EQ(dlg.entries().size(), 3);
        EXPECT_TRUE(dlg.entries().first().isGroup);
        EXPECT_EQ(dlg.titleLabel()->text(), u"收费组的权限"_s);
        EXPECT_FALSE(dlg.adminBox()->isChecked());
        // A group with flag 9 only.
        dlg.actAddGroup();
        EXPECT_EQ(dlg.titleLabel()->text(), u"验收组的权限"_s);
        dlg.permissionList()->item(9)->setCheckState(Qt::Checked);
        n.answers = {true};
        dlg.actApp();
        EXPECT_TRUE(dlg.saved());
        // The administrator joins it and keeps only flag 0 of its own.
        int adminEntry = -1;
        for (int i = 0; i < dlg.entries().size(); ++i)
            if (dlg.entries()[i].loginname == u"admin") adminEntry = i;
        dlg.selectEntry(adminEntry);
        EXPECT_TRUE(dlg.adminBox()->isChecked());
        dlg.actRelGroup();
        // Items 1 to 11 are unticked, leaving only flag 0 among the twelve, which is why the
        // stored auths read "100000000000".
        for (int k = 1; k < 12; ++k) dlg.permissionList()->item(k)->setCheckState(Qt::Unchecked);
        n.answers = {true};
        dlg.actOk();
        return dlg.result();
    };
    main->action(u"ActGroupManage")->trigger();
    EXPECT_EQ(runner.opened, (QStringList{u"TFrmAuths"_s, u"TFrmAddGroup"_s, u"TFrmGroupSelect"_s}));
    EXPECT_EQ(n.questions.last(), u"确定要修改管理员的权限吗？"_s);
    EXPECT_EQ(scalar(u"select auths from tarn.my_users where company_id = %1 and loginname = 'admin'"_s.arg(kCompany)),
              u"100000000000"_s);
    // Own flag 0 and the group's flag 9: the commands follow.
    EXPECT_TRUE(main->action(u"ActGroupManage")->isEnabled());
    EXPECT_TRUE(main->action(u"ActCustomerCheck")->isEnabled());
    EXPECT_FALSE(main->action(u"ActVillageManage")->isEnabled());
    EXPECT_FALSE(main->action(u"ActCharge")->isEnabled());
    EXPECT_TRUE(main->action(u"ActAbout")->isEnabled());
    // Put back for the other tests.
    ASSERT_TRUE(testdb::rootExec(u"update tarn.my_users set auths = repeat('1', 65) where company_id = %1"
                                 " and loginname = 'admin'"_s.arg(kCompany)));
}

TEST_F(AdminUi, ParameterWindowGuardsTheSettlementDay)
{
    admin::TFrmParamSet* params = admin->paramDialog();
    params->load();
    EXPECT_EQ(params->pages()->count(), 4);
    EXPECT_EQ(params->fontSizeBox()->value(), 12);
    EXPECT_FALSE(params->balanceDayBox()->isReadOnly());
    // The administrator flag is read on load, so load must run again for the read-only state and
    // its tooltip to change.
    dm->globaluserisadmin = 0;
    params->load();
    EXPECT_TRUE(params->balanceDayBox()->isReadOnly());
    EXPECT_EQ(params->balanceDayBox()->toolTip(), u"只有管理员可以修改月自动结算日期"_s);
    dm->globaluserisadmin = 1;
}

} // namespace
