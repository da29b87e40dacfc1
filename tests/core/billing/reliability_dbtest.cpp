// Top-ups under concurrency and under a server that dies: no update lost,
// none recorded twice, the operator told which customer failed.
#include "billing/charging.h"
#include "db/proccall.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/fixtures.h"
#include "mainwindow/selection.h"
#include "support/privateserver.h"
#include "support/recordingnotifier.h"
#include "support/rootdb.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using testsupport::RootDb;

namespace {

// Eight threads each make 250 CUSTOMER_CHARGE calls over ten shared customers, so the same
// customer rows are updated from several connections at once; afterwards ok, the failure slots,
// the ledger row count and each customer's totals are checked.
TEST(BillingConcurrency, EightWorkstationsToppingUpTheSameCustomersLoseNothing)
{
    const testsupport::Company company = testsupport::Company::ofCurrentSuite();
    QString err;
    ASSERT_TRUE(company.install({}, &err)) << err.toStdString();
    RootDb root(company.schema());
    ASSERT_TRUE(root.exec(testsupport::priceGroupsSql()));
    // Ten customers with different opening balances (one in debt).
    ASSERT_TRUE(root.exec(testsupport::customersSql(company, 1, 10, u"0"_s) +
                          u"update customer set save_money = id * 1.11 - 3, sumcharge = id where id > 0;"_s));
    // Opening balance and total are saved before any top-up so the checks below can compare growth
    // against ledger sums; with save_money = id * 1.11 - 3, customer 1 starts at -1.89 with
    // sumcharge 1, and customer 3 at 0.33.
    const db::ResultSet start = root.rows(u"select id, save_money, sumcharge from customer order by id"_s);
    ASSERT_EQ(start.rowCount(), 10);

    // 8 × 250 = 2000 calls in all, the count expected both in ok and in payment_log.
    constexpr int kThreads = 8, kCalls = 250;
    // ok is incremented by every thread, hence atomic; failures has one slot per thread, and each
    // thread writes only its own index, so it needs no lock.
    std::atomic<int> ok{0};
    std::vector<QString> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread copies the schema name and opens a connection of its own.
        threads.emplace_back([t, &ok, &failures, schema = company.schema()] {
            db::Connection c;
            if (!c.open(testdb::clientParams(schema))) {
                failures[size_t(t)] = c.lastError();
                return;
            }
            for (int i = 0; i < kCalls; ++i) {
                // Thread t at step i charges customer (i + t) % 10 + 1, so each thread visits each
                // of the ten customers 25 times, and at the same step the eight threads are on
                // eight different customers.
                const int customer = 1 + (i + t) % 10;
                // Amounts with fen, so a rounding or a lost update shows.
                const QString amount = QString::number(1 + (i * 7 + t) % 50) + u'.' +
                                       QString::number(10 + (i + 3 * t) % 90);
                // workno is unique per thread and call, and userid tells the threads apart in the
                // ledger.
                const db::ProcCall call = db::procCall(u"CUSTOMER_CHARGE"_s,
                                                       {{u"workno1"_s, u"CONC%1-%2"_s.arg(t).arg(i)},
                                                        {u"customer_id1"_s, customer},
                                                        {u"value1"_s, sql::Value::decimal(amount)},
                                                        {u"username1"_s, u"op"_s},
                                                        {u"userid1"_s, 100 + t}},
                                                       i % 6);
                const db::ProcOutcome r = db::runProcCall(c, call);
                // A call fails when its status is not Ok or its result is not positive; the thread
                // then stops, so its slot holds only the first failure.
                if (r.status != db::Status::Ok || r.result <= 0) {
                    failures[size_t(t)] = u"call %1: %2 (%3)"_s.arg(i).arg(r.error).arg(r.result);
                    return;
                }
                ++ok;
            }
        });
    }
    // All threads must be joined before ok and failures are read, because the threads write them.
    for (auto& th : threads) th.join();
    for (const QString& f : failures) EXPECT_TRUE(f.isEmpty()) << f.toStdString();
    EXPECT_EQ(ok.load(), kThreads * kCalls);
    // Exactly one ledger row per successful call: none lost and none written twice.
    EXPECT_EQ(root.scalar(u"select count(*) from payment_log"_s), QString::number(kThreads * kCalls));

    // The first query yields "balance growth,total growth" and the second "sum,sum", so both
    // columns must have grown by exactly the ledger sum; customer 1 topped up by 1.10 and 2.20
    // must end at 1.41 and sumcharge 4.30.
    for (int r = 0; r < start.rowCount(); ++r) {
        // The id comes from the snapshot and is spliced unquoted into both queries.
        const QString id = start.text(r, 0);
        // Balance and total: the opening value plus the customer's ledger rows.
        EXPECT_EQ(root.scalar(u"select concat_ws(',', c.save_money - "_s + start.text(r, 1) +
                              u", c.sumcharge - "_s + start.text(r, 2) +
                              u") from customer c where c.id = "_s + id),
                  root.scalar(u"select concat_ws(',', sum(change_money), sum(change_money)) from payment_log"
                              u" where customer_id = "_s + id))
            << "customer " << id.toStdString();
        // Every row's balance-before is the balance the previous row left:
        // each top-up read the balance under the lock, after the one before.
        EXPECT_EQ(root.scalar(u"select count(*) from (select save_money, "_s + start.text(r, 1) +
                              u" + ifnull(sum(change_money) over (order by id rows between unbounded preceding"
                              u" and 1 preceding), 0) as expected from payment_log where customer_id = "_s + id +
                              u") x where save_money <> expected"_s),
                  u"0"_s)
            << "customer " << id.toStdString();
    }
}

// A 400-customer batch runs against a server that is killed part way through, and after a restart
// the ledger is checked against what the batch reported.
TEST(BillingServerDown, KilledServerLosesNoCommittedTopUpAndRecordsNoneTwice)
{
    // A server of this test's own, so killing it disturbs no other test.
    testdb::PrivateServer server(31);
    ASSERT_TRUE(server.start());
    QString out;
    // The password reaches the installer through the input text passed as the second argument,
    // matching the "-" given for --password-file.
    ASSERT_TRUE(server.install({u"--alias"_s, u"kill1"_s, u"--company-id"_s, u"5303"_s, u"--account"_s,
                                u"tarn_kill"_s, u"--password-file"_s, u"-"_s},
                               "kill_pw\n", &out))
        << out.toStdString();
    // 400 customers keep the batch running well past the kill scheduled at done == 100.
    constexpr int kCustomers = 400;
    {
        // The root connection lives only in this block, so it is closed before the batch starts
        // and the server is killed.
        RootDb root(u"tarn_kill1"_s, server.rootParams());
        ASSERT_TRUE(root.ok());
        // Every customer starts at 1.00, the base the last check adds the ledger to.
        ASSERT_TRUE(root.exec(testsupport::priceGroupsSql() +
                              testsupport::customersSql(0x53010000, 1, kCustomers, u"1.00"_s)));
    }

    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    dm.setconnectiondef(u"127.0.0.1"_s, u"tarn_kill"_s, u"kill_pw"_s, u"tarn_kill1"_s, server.port());
    dm.globaluserid = 3;
    dm.globalusername = u"op"_s;
    QList<billing::BatchCustomer> customers;
    // Captions are T1 to T400, and the entry at index k is customer k + 1.
    for (int id = 1; id <= kCustomers; ++id) customers.append({id, u"T"_s + QString::number(id)});

    RecordingNotifier n;
    std::thread killer;
    // The callback returns true so the batch goes on; at done == 100 it starts a thread that kills
    // the server 15 ms later, so the kill lands during a later call and not between two calls.
    const billing::BatchResult res = billing::chargeBatch(dm, n, customers, u"5"_s, 0, [&](int done, int) {
        // Kill it while the batch runs on: during one of the next calls.
        if (done == 100) killer = std::thread([&server] {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            server.kill();
        });
        return true;
    });
    // joinable() covers a batch that ended before done reached 100.
    if (killer.joinable()) killer.join();
    // At least the first 100 top-ups ran before the kill was even scheduled.
    ASSERT_GE(res.failedIndex, 100);
    // The batch stops at the first failure, so the count done equals the failed position.
    EXPECT_EQ(res.done, res.failedIndex);
    const QString failedCaption = customers[res.failedIndex].caption;
    ASSERT_FALSE(n.messages.isEmpty());
    // The last message names the failed customer's caption and index, followed by the batch notes
    // for the work done.
    EXPECT_EQ(n.messages.last(), u"充值失败："_s + failedCaption + u":"_s + QString::number(res.failedIndex) +
                                     mainwindow::batchNotes(0, res.done));
    EXPECT_EQ(res.doneIds.size(), res.done);
    // The server was gone, so whether the interrupted call committed could not be checked.
    EXPECT_EQ(res.failedState, billing::ChargeState::Unknown);
    // The unknown-state warning is the first message, ahead of the failure message.
    EXPECT_EQ(n.messages.first(), billing::chargeUnknownMessage());

    // The same server is restarted, and what it committed before the kill must be readable.
    ASSERT_TRUE(server.start());
    RootDb root(u"tarn_kill1"_s, server.rootParams());
    ASSERT_TRUE(root.ok());
    // No customer has two ledger rows, so no top-up was recorded twice.
    EXPECT_EQ(root.scalar(u"select count(*) from (select customer_id from payment_log group by customer_id"
                          " having count(*) > 1) x"_s),
              u"0"_s);
    // Every top-up reported done is there; beyond them at most the interrupted one.
    EXPECT_EQ(root.scalar(u"select count(*) from payment_log where customer_id <= "_s + QString::number(res.done)),
              QString::number(res.done));
    // The failed customer's id is failedIndex + 1; with failedIndex 120, ids 1 to 120 each need
    // one row, id 121 may have one, and ids 122 to 400 must have none.
    EXPECT_EQ(root.scalar(u"select count(*) from payment_log where customer_id > "_s +
                          QString::number(res.failedIndex + 1)),
              u"0"_s);
    // Every balance equals 1.00 plus its ledger rows, so no ledger row was committed without its
    // balance change, and no balance changed without a ledger row.
    EXPECT_EQ(root.scalar(u"select count(*) from customer c where save_money <> 1.00 + "
                          "(select ifnull(sum(change_money),0) from payment_log p where p.customer_id = c.id)"_s),
              u"0"_s);
}

} // namespace
