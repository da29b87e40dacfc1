// The record windows offscreen against a company schema: the log window's
// modes, loads, sorting and export; the exception record screen with its
// dialog, copying and the count label; the abnormal meter screen; and the
// commands on the main window. With TARN_RECORDS_SCREENSHOTS set to a folder
// the three windows are also saved there as pictures for a person to look at.
#include "core/records/recordsdb.h"
#include "exchange/listexport.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "records/frmexceptloginfo.h"
#include "records/frmexceptmanuallog.h"
#include "records/frmlogcommon.h"
#include "records/frmqryexcept.h"
#include "records/recordscommands.h"
#include "shell/columns.h"
#include "shell/inifile.h"
#include "shell/strings.h"
#include "shell/titledisplay.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace recordstest;

namespace {

// The company alias, its schema name, the company number, and the MAC base that the daily fixture
// builds its meters from.
const QString kAlias = u"recui"_s;
const QString kSchema = u"tarn_recui"_s;
constexpr int kCompany = 8152;
constexpr quint64 kMacBase = 8152000000ULL;

// A customer with a history whose readings, pressures and server names sort
// differently as numbers and as text, and exception records.
const char16_t kMore[] =
    u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic,name,building_id,rate,address) values"
    u" (301,'H-1',8152000301,hex(8152000301),'历史',1,100,'东湖路1号'),"
    u" (401,'E-1',8152000401,hex(8152000401),'异常甲',1,100,'东湖路2号'),"
    u" (402,'E-2',8152000402,hex(8152000402),'异常乙',1,100,'东湖路3号');"
    u"insert into tarn.watermeter_log(mac_addr,ton,freq_rx,alias,node_updatetime) values"
    u" (8152000301,9,5,'b',now() - interval 1 hour),(8152000301,10,40,'A',now() - interval 2 hour),"
    u" (8152000301,100,300,'c',now() - interval 3 hour),(8152000301,2,7,'a',now() - interval 3 day);";

// Creates one company schema for the suite. Each test gets its own operator session in a fresh
// temporary folder and a reset except_log.
class RecordsUi : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(kAlias, kCompany, {}, &err)) << err.toStdString();
        // The fixture cleanup and the watermeter_log delete run before the inserts, so a rerun on
        // the same schema does not duplicate rows. Customer 301's readings are 9, 10, 100 and 2,
        // which sort differently as text and as numbers.
        ASSERT_TRUE(testdb::rootExec(recordsfixture::dailyFixtureCleanupSql(kMacBase) +
                                         u"delete from tarn.watermeter_log where mac_addr = 8152000301;"_s +
                                         recordsfixture::dailyFixtureSql(kMacBase, kCompany) +
                                         QString::fromUtf16(kMore),
                                     &err, kSchema))
            << err.toStdString();
    }

    void SetUp() override
    {
        // The session is built over dir, which is declared before dm and so outlives it; the texts
        // the windows remember are stored in this folder.
        dm = operatorSession(dir.path(), kAlias, kCompany);
        // Four exception records: 1 to 3 are open and 4 is already dealt. Records 1 and 2 belong
        // to customer 401, and 3 and 4 to customer 402.
        testdb::rootExec(u"delete from except_log;"
                         u"insert into except_log(id,customer_id,mac_addr,reserve1,reason,ctrluser,isdealed) values"
                         u" (1,401,8152000401,10,'一','甲',0),(2,401,8152000401,20,'二','甲',0),"
                         u" (3,402,8152000402,30,'三','甲',0),(4,402,8152000402,40,'四','甲',1);"_s,
                         nullptr, kSchema);
    }

    // Waits until the loader has no load running.
    static void settle(records::LogLoader* loader)
    {
        // Polls for at most 600 x 25 ms = 15 s and never fails by itself; the row checks that
        // follow catch a load that never ends.
        for (int i = 0; i < 600 && loader->isLoading(); ++i) QTest::qWait(25);
    }

    static void shoot(QWidget& w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("TARN_RECORDS_SCREENSHOTS");
        // Pictures are taken only when the variable names a folder.
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        w.grab().save(QDir(folder).filePath(name + u".png"_s));
    }

    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier notifier;
};

TEST_F(RecordsUi, ReadingHistoryLoadsSortsAndClosesEmpty)
{
    TFrmLogCommon w(*dm, notifier);
    w.setMode(records::kReadingLogItem, 301);
    w.show();
    settle(w.loader());
    EXPECT_EQ(w.windowTitle(), u"水表日志"_s);
    EXPECT_TRUE(w.titleAction()->isEnabled());
    // The reading history defaults to the last seven days through tomorrow, which takes in all
    // four rows, including the one three days old.
    EXPECT_EQ(w.startEdit()->date(), QDate::currentDate().addDays(-7));
    EXPECT_EQ(w.endEdit()->date(), QDate::currentDate().addDays(1));
    w.ActFindExecute();
    settle(w.loader());
    ASSERT_EQ(w.model()->rowCount(), 4);
    EXPECT_EQ(w.statusText(2), u"合计：4"_s);
    shoot(w, u"history"_s);

    // Numbers as numbers, reals as reals, text without case; a second click reverses.
    QHeaderView* header = w.view()->header();
    // Each field with its ascending order. Sorted as numbers, tons give 2, 9, 10, 100, where text
    // would give 10, 100, 2, 9.
    const struct
    {
        QStringView field;
        QStringList ascending;
    } sorts[] = {{u"ton", {u"2"_s, u"9"_s, u"10"_s, u"100"_s}},
                 {u"freq_rx", {u"5"_s, u"7"_s, u"40"_s, u"300"_s}},
                 {u"alias", {u"a"_s, u"A"_s, u"b"_s, u"c"_s}}};
    for (const auto& s : sorts) {
        const int col = w.model()->columnOfField(s.field);
        Q_EMIT header->sectionClicked(col);
        QStringList got = column(*w.model(), s.field);
        // "a" and "A" are equal without case, so their order is not fixed; both sides are
        // lowercased before they are compared.
        if (s.field == u"alias") std::transform(got.begin(), got.end(), got.begin(), [](const QString& t) { return t.toLower(); });
        QStringList want = s.ascending;
        if (s.field == u"alias") std::transform(want.begin(), want.end(), want.begin(), [](const QString& t) { return t.toLower(); });
        EXPECT_EQ(got, want) << s.field.toString().toStdString();
        Q_EMIT header->sectionClicked(col);
        std::reverse(want.begin(), want.end());
        got = column(*w.model(), s.field);
        if (s.field == u"alias") std::transform(got.begin(), got.end(), got.begin(), [](const QString& t) { return t.toLower(); });
        EXPECT_EQ(got, want) << s.field.toString().toStdString();
    }

    // No sorting while a load runs.
    w.StartLogLoad({u"select 5 as ton union all select 3 union all select seq from seq_1_to_300000"_s, {}});
    QTest::qWait(50);
    ASSERT_TRUE(w.loader()->isLoading());
    const int rows = w.model()->rowCount();
    Q_EMIT header->sectionClicked(w.model()->columnOfField(u"ton"));
    EXPECT_FALSE(header->isSortIndicatorShown());
    // Rows arrive in statement order, 5 then 3; a sort during the load would have put a smaller
    // ton first.
    if (rows >= 2) {
        EXPECT_EQ(w.model()->text(0, w.model()->columnOfField(u"ton")), u"5"_s);
    }

    // Closing stops the load and leaves nothing behind.
    w.reject();
    // Rejecting the window stops the loader and clears both the model and the count in status
    // field 2.
    EXPECT_FALSE(w.loader()->isLoading());
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(w.statusText(2), QString());
}

TEST_F(RecordsUi, ModesWithoutChooserOrSortingSaySo)
{
    records::LogMode m;
    // Item number for a mode that only this test registers.
    m.item = 995;
    m.title = u"不排序";
    m.columns = shell::paymentLogColumns;
    m.sortable = false;
    m.onShow = [](const records::LogQueryInput&) {
        return records::LogQuery{u"select 2 as id union all select 1"_s, {}};
    };
    records::addLogMode(m);
    TFrmLogCommon w(*dm, notifier);
    w.setMode(995);
    w.show();
    settle(w.loader());
    EXPECT_FALSE(w.titleAction()->isEnabled());
    EXPECT_FALSE(w.findButton()->isEnabled());
    // Without sorting, the rows stay in statement order, 2 then 1, even after a header click.
    ASSERT_EQ(column(*w.model(), u"id"), (QStringList{u"2"_s, u"1"_s}));
    Q_EMIT w.view()->header()->sectionClicked(w.model()->columnOfField(u"id"));
    EXPECT_EQ(column(*w.model(), u"id"), (QStringList{u"2"_s, u"1"_s}));

    // Columns from the statement's fields: only the table's entries it has.
    w.reject();
    m.item = 996;
    m.columns = shell::returnedMeterColumns;
    // Only the returned fields that have an entry in returnedMeterColumns get a column, so
    // no_title is dropped. The order follows the table, name before workno, not the order in the
    // statement.
    m.columnsByFields = true;
    m.onShow = [](const records::LogQueryInput&) {
        return records::LogQuery{u"select 'RW1' as workno, '张' as name, 7 as no_title"_s, {}};
    };
    records::addLogMode(m);
    w.setMode(996);
    w.show();
    settle(w.loader());
    ASSERT_EQ(w.model()->columnCount(), 2);
    EXPECT_EQ(w.model()->headerData(0, Qt::Horizontal).toString(), u"用户名称"_s);
    EXPECT_EQ(w.model()->headerData(1, Qt::Horizontal).toString(), u"工作号"_s);
    EXPECT_EQ(w.model()->text(0, 1), u"RW1"_s);

    // Mode 4 shows its choice instead of dates.
    w.reject();
    w.setMode(records::kNoDataItem);
    w.show();
    settle(w.loader());
    // The no-data mode shows its span buttons and hides the date edits.
    EXPECT_TRUE(w.noDataButton(records::NoDataSpan::Week)->isVisible());
    EXPECT_FALSE(w.startEdit()->isVisible());
    EXPECT_EQ(w.windowTitle(), u"无数据"_s);
}

TEST_F(RecordsUi, ExportWritesTheShownListInTheWorkstationEncoding)
{
    // The export encodes with this workstation setting, which is why the file is read back with
    // fromUtf8.
    dm->gcsvencoding = u"UTF-8"_s; // "CsvEncoding" of base.cfg
    TFrmLogCommon w(*dm, notifier);
    w.setMode(records::kReadingLogItem, 301);
    // With the clock in 2031, the default dates fall after every fixture row, so the first search
    // finds nothing. Clearing the clock and setting the dates by hand brings the four rows back.
    w.setClock([] { return QDateTime(QDate(2031, 3, 9), QTime(8, 0)); });
    w.show();
    settle(w.loader());
    w.ActFindExecute();
    settle(w.loader());
    ASSERT_EQ(w.model()->rowCount(), 0); // 2031: nothing yet
    w.setClock({});
    w.startEdit()->setDate(QDate::currentDate().addDays(-7));
    w.endEdit()->setDate(QDate::currentDate());
    w.ActFindExecute();
    settle(w.loader());
    ASSERT_EQ(w.model()->rowCount(), 4);

    QString proposed;
    const QString target = QDir(dir.path()).filePath(u"out.csv"_s);
    // The zero-delay timer fires inside the save dialog's own event loop. It reads the proposed
    // name, picks the target and accepts.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        proposed = d->selectedFiles().value(0);
        d->selectFile(target);
        static_cast<QDialog*>(d)->accept();
    });
    w.exportList();
    EXPECT_EQ(QFileInfo(proposed).fileName(), u"OT1-"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".csv"_s);
    EXPECT_EQ(notifier.messages, QStringList{u"保存到"_s + target + u"成功!"_s});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(u"序列号,水表读数,"_s)) << text.left(40).toStdString();
    // One header line and four data lines, each ending in a newline.
    EXPECT_EQ(text.count(u'\n'), 5);
}

TEST_F(RecordsUi, RecordScreenDealsEditsDeletesAndKeepsTheCountLabel)
{
    TFrmExceptManualLog w(*dm, notifier);
    QStringList labels;
    // Collects every label text the data module sends, so each one can be compared with the count
    // worked out straight from the database.
    QObject::connect(dm.get(), &TDM_TWO::exceptLabelChanged, &w, [&](const QString& t) { labels << t; });
    auto openCount = [&] {
        return u"未处理异常数:"_s + scalar(kSchema, u"select count(*) from except_log where isdealed = 0"_s);
    };
    // The dialog is answered in place of the operator.
    std::function<void(TFrmExceptLogInfo&)> answer;
    // Runs in place of exec. Only TFrmExceptLogInfo dialogs are answered, by the current answer,
    // and their result is returned; any other dialog counts as rejected.
    w.setDialogRunner([&](QDialog& d) {
        if (auto* info = qobject_cast<TFrmExceptLogInfo*>(&d)) {
            if (answer) answer(*info);
            return info->result();
        }
        return int(QDialog::Rejected);
    });
    w.show();
    settle(w.loader());
    EXPECT_EQ(w.windowTitle(), u"异常日志报表"_s);
    EXPECT_TRUE(w.filterButton(records::ExceptFilter::Open)->isChecked());
    // Under the default Open filter, only the three open records are listed.
    ASSERT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(w.statusText(2), u"合计：3"_s);
    shoot(w, u"records"_s);

    // No row: 未选择项！
    w.view()->clearSelection();
    w.view()->setCurrentIndex({});
    w.deal();
    EXPECT_EQ(notifier.messages, QStringList{records::kNoItem});

    // Deal with record 1: its row is rewritten, the label follows.
    w.view()->setCurrentIndex(w.model()->index(w.model()->findRowData(1), 0));
    answer = [](TFrmExceptLogInfo& d) {
        EXPECT_TRUE(d.dealPanel()->isVisibleTo(&d));
        EXPECT_EQ(d.dealUserEdit()->text(), u"测试员"_s);
        d.contentBox()->setEditText(u"已核实"_s);
        d.save();
    };
    w.deal();
    EXPECT_EQ(w.model()->text(w.model()->findRowData(1), w.model()->columnOfField(u"dealcontent")), u"已核实"_s);
    EXPECT_EQ(labels.last(), openCount());
    // The deal content is remembered in the session folder so it can be offered again later.
    EXPECT_EQ(records::rememberedTexts(dir.path(), records::kContentSection), QStringList{u"已核实"_s});

    // Edit record 2 with a reason the settings file cannot hold: saved, not remembered.
    w.view()->setCurrentIndex(w.model()->index(w.model()->findRowData(2), 0));
    answer = [](TFrmExceptLogInfo& d) {
        EXPECT_FALSE(d.dealPanel()->isVisibleTo(&d));
        d.reasonBox()->setEditText(u"读数=异常"_s);
        d.save();
    };
    w.edit();
    // A reason containing '=' is saved and shown, but it is not added to the remembered reasons.
    EXPECT_EQ(w.model()->text(w.model()->findRowData(2), w.model()->columnOfField(u"reason")), u"读数=异常"_s);
    EXPECT_TRUE(records::rememberedTexts(dir.path(), records::kReasonSection).isEmpty());

    // A dealt record opens read-only: nothing to save.
    answer = [](TFrmExceptLogInfo& d) {
        EXPECT_FALSE(d.saveButton()->isEnabled());
        d.save();
    };
    w.view()->setCurrentIndex(w.model()->index(w.model()->findRowData(1), 0));
    // Record 1 was dealt above, so its dialog opens with saving disabled, and save changes
    // nothing.
    w.edit();

    // Delete: asked first; the row leaves the list and the label follows.
    notifier.messages.clear();
    w.view()->setCurrentIndex(w.model()->index(w.model()->findRowData(3), 0));
    // The queued yes answers the delete question.
    notifier.answers = {true};
    w.remove();
    EXPECT_EQ(notifier.questions.last(), records::kDeleteQuestion);
    EXPECT_EQ(w.model()->findRowData(3), -1);
    EXPECT_EQ(labels.last(), openCount());

    // Same-customer deal reloads every open record.
    w.view()->setCurrentIndex(w.model()->index(w.model()->findRowData(2), 0));
    answer = [](TFrmExceptLogInfo& d) {
        d.contentBox()->setEditText(u"同号"_s);
        d.save();
    };
    // After the steps above, record 2 is the only open record left, so dealing it for its customer
    // and reloading leaves the list empty.
    w.dealSameCustomer();
    settle(w.loader());
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_EQ(labels.last(), QString()); // none open: the label is empty

    // Without permission 10 nothing opens.
    dm->globalarryauths[size_t(records::kExceptPermission)] = false;
    notifier.messages.clear();
    w.filterButton(records::ExceptFilter::All)->setChecked(true);
    w.loadAll();
    settle(w.loader());
    w.view()->setCurrentIndex(w.model()->index(0, 0));
    w.deal();
    w.remove();
    // Both deal and delete answer with the no-right message and open nothing.
    EXPECT_EQ(notifier.messages, (QStringList{records::kNoRight, records::kNoRight}));
}

TEST_F(RecordsUi, AddressesAreCopiedFromTheirColumnWhereverItIs)
{
    QStringList copies;
    // Saves a column layout for the manual exception screen in the session folder and opens a new
    // screen with all four records. It then copies the current row's address and every address.
    auto check = [&](const std::vector<int>& tags, const QStringList& expected) {
        shell::TitleDisplay file = shell::TitleDisplay::inDirectory(dir.path());
        ASSERT_TRUE(file.saveChosen(shell::layoutkey::manualExcept.toString(), tags));
        copies.clear();
        TFrmExceptManualLog w(*dm, notifier);
        w.setClipboardSink([&](const QString& t) { copies << t; });
        w.filterButton(records::ExceptFilter::All)->setChecked(true);
        w.show();
        settle(w.loader());
        ASSERT_EQ(w.model()->rowCount(), 4);
        w.view()->setCurrentIndex(w.model()->index(0, 0));
        w.copyAddress();
        w.copyAllAddresses();
        EXPECT_EQ(copies, expected);
    };
    const shell::ColumnTable& t = shell::manualExceptColumns();
    const int address = t.indexOf(u"watermeter_logic");
    // a and b are made by the database with hex, the same way the fixture filled watermeter_logic.
    const QString a = scalar(kSchema, u"select hex(8152000401)"_s), b = scalar(kSchema, u"select hex(8152000402)"_s);
    // Moved to the front, then hidden.
    check({address, 0, 1}, {a, a + u"\r\n"_s + a + u"\r\n"_s + b + u"\r\n"_s + b + u"\r\n"_s});
    // Without the address column in the layout, nothing is copied.
    check({0, 1, 2}, {});
}

TEST_F(RecordsUi, AbnormalScreenSearchesWithItsButtonsWaiting)
{
    TFrmQryExcept w(*dm, notifier);
    w.show();
    // The screen defaults to the span from eight days ago to yesterday, with the reading-drop
    // search and an amount of 2.
    EXPECT_EQ(w.startEdit()->date(), QDate::currentDate().addDays(-8));
    EXPECT_EQ(w.endEdit()->date(), QDate::currentDate().addDays(-1));
    EXPECT_TRUE(w.searchButton(records::AbnormalSearch::ReadingDrop)->isChecked());
    EXPECT_EQ(w.amountEdit()->text(), u"2"_s);
    w.startEdit()->setDate(recordsfixture::kWeekStart);
    w.endEdit()->setDate(recordsfixture::kWeekEnd);
    w.searchButton(records::AbnormalSearch::AverageOver)->setChecked(true);
    w.find();
    // While the search runs, find and export stay disabled until the loader settles.
    EXPECT_FALSE(w.findButton()->isEnabled());
    EXPECT_FALSE(w.exportButton()->isEnabled());
    settle(w.loader());
    EXPECT_TRUE(w.findButton()->isEnabled() && w.leakButton()->isEnabled() && w.exportButton()->isEnabled());
    EXPECT_EQ(w.countLabel()->text(), u"合计:5"_s);
    shoot(w, u"abnormal"_s);

    // Leaks need seven days.
    w.startEdit()->setDate(recordsfixture::kWeekStart.addDays(1));
    w.findLeaks();
    // A six-day span is refused with a message, and the five earlier rows stay in place.
    EXPECT_EQ(notifier.messages, QStringList{records::kLeakPeriodTooShort});
    EXPECT_EQ(w.model()->rowCount(), 5);
    w.startEdit()->setDate(recordsfixture::kWeekStart);
    w.findLeaks(); // N = 2
    settle(w.loader());
    EXPECT_EQ(w.countLabel()->text(), u"合计:2"_s);

    QStringList copies;
    w.setClipboardSink([&](const QString& t) { copies << t; });
    w.copyAllAddresses();
    ASSERT_EQ(copies.size(), 1);
    // Two rows give one text with two CRLF line ends.
    EXPECT_EQ(copies.first().count(u"\r\n"_s), 2);
}

TEST_F(RecordsUi, CommandsOpenTheirWindowsOnTheMainWindow)
{
    TFrmMain main(*dm, notifier);
    mainwindow::installCommands(main);
    for (const char16_t* name : {u"ActWatermeterLog", u"ActNoDataMeter", u"ActNotifyLog", u"ActWriteReport",
                                 u"ActDaySumLimit", u"ActReturnWMQuery", u"ActExceptMeter", u"Actmanualexceptlog",
                                 u"ActExceptManualWrite"})
        EXPECT_TRUE(main.isCommandOpen(QStringView(name))) << QString::fromUtf16(name).toStdString();

    // RecordsWindows opens the same screens directly. The runner records each dialog's title
    // instead of showing it.
    records::RecordsWindows windows(*dm, notifier, &main);
    QStringList shown;
    windows.setDialogRunner([&](QDialog& d) {
        shown << d.windowTitle();
        if (auto* info = qobject_cast<TFrmExceptLogInfo*>(&d)) {
            info->reasonBox()->setEditText(u"  "_s);
            info->save(); // blank: refused, the dialog stays
            info->reasonBox()->setEditText(u"表不走"_s);
            info->save();
            return info->result();
        }
        return int(QDialog::Rejected);
    });
    // The reading history needs a customer.
    windows.openLog(records::kReadingLogItem, 0);
    // Customer 0 counts as no row, so the history is refused with the no-row message and opens no
    // dialog.
    EXPECT_EQ(notifier.messages, QStringList{Str::text(Str::NoRowSelected)});
    windows.openLog(12345, 0); // no such mode: nothing
    windows.openLog(records::kNoticeItem, 0);
    windows.openAbnormalMeters();
    windows.openExceptionRecords();
    EXPECT_TRUE(windows.enterException(402));
    // Only four dialogs appear, because the refused history and the unknown mode open none.
    EXPECT_EQ(shown, (QStringList{u"通知日志"_s, u"异常水表"_s, u"异常日志报表"_s, u"异常表信息录入"_s}));
    EXPECT_EQ(notifier.messages.last(), records::kReasonEmpty);
    // Only the second save wrote a record, so exactly one row has that reason.
    EXPECT_EQ(scalar(kSchema, u"select count(*) from except_log where reason = '表不走'"_s), u"1"_s);
}

} // namespace
