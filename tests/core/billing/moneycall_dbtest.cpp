// Money calls under faults: a connection lost while the call waits on the
// row lock or after the server carried it out, a lock wait that times out,
// and a commit whose answer is lost. The client repeats the same request
// with the same work number until the answer is certain; nothing is lost or
// recorded twice, and a saved account is never reported as not saved.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/moneycall.h"
#include "shell/strings.h"
#include "support/fixtures.h"
#include "support/privateserver.h"
#include "support/recordingnotifier.h"
#include "support/rootdb.h"
#include "support/tcprelay.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <thread>

using namespace Qt::StringLiterals;
using testsupport::RootDb;

namespace {

const QString kSchema = u"tarn_money1"_s;
const QString kUser = u"tarn_money"_s;
const QString kPassword = u"money_pw"_s;

// A server of the suite's own: a lock wait gives up after one second here
// (the fixture server keeps the default), and the tests cut its connections.
class MoneyCall : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new testdb::PrivateServer(47);
        ASSERT_TRUE(server->start({u"--innodb-lock-wait-timeout=1"_s}));
        QString out;
        ASSERT_TRUE(server->install({u"--alias"_s, u"money1"_s, u"--company-id"_s, u"5347"_s, u"--account"_s,
                                     kUser, u"--password-file"_s, u"-"_s},
                                    kPassword.toUtf8() + '\n', &out))
            << out.toStdString();
        RootDb root(kSchema, server->rootParams());
        ASSERT_TRUE(root.exec(testsupport::priceGroupsSql() + testsupport::customersSql(0x53010000ULL, 1, 20, u"0"_s)));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(relay.start());
        dm.setconnectiondef(u"127.0.0.1"_s, kUser, kPassword, kSchema, QString::number(relay.port()));
        dm.globaluserid = 5;
        dm.globalusername = u"op"_s;
    }

    // Holds customer `id`'s row lock as root until release().
    struct RowLock
    {
        explicit RowLock(int id)
        {
            c.open(server->rootParams(kSchema));
            c.exec(u"start transaction"_s);
            ok = c.exec(u"select id from customer where id = "_s + QString::number(id) + u" for update"_s) ==
                 db::Status::Ok;
        }
        void release() { c.exec(u"commit"_s); }
        db::Connection c;
        bool ok = false;
    };

    // Waits until a call of the client account waits on a row lock.
    static bool callWaiting(int timeoutMs = 5000)
    {
        RootDb root(kSchema, server->rootParams());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // Inside a procedure the list shows the statement that waits,
            // under the procedure's definer.
            if (root.scalar(u"select count(*) from information_schema.processlist where user <> 'root' and "
                            u"info like '%for update%'"_s) != u"0"_s)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    QString ledger(const QString& workno)
    {
        RootDb root(kSchema, server->rootParams());
        return root.scalar(
            u"select concat_ws('|', count(*), sum(change_money)) from payment_log where workno = '"_s +
            workno + u"'"_s);
    }
    QString balance(int id)
    {
        RootDb root(kSchema, server->rootParams());
        return root.scalar(u"select save_money from customer where id = "_s + QString::number(id));
    }

    static testdb::PrivateServer* server;
    testsupport::TcpRelay relay{quint16(server ? server->port().toUShort() : 0)};
    QTemporaryDir dir;
    TDM_TWO dm{dir.path()};
    RecordingNotifier n;
};

testdb::PrivateServer* MoneyCall::server = nullptr;

TEST_F(MoneyCall, ConnectionCutWhileTheCallWaitsOnTheLockIsRepeatedAndCountedOnce)
{
    // The server goes on with the first call after the cut; the repeat waits
    // on the same lock and finds the first call's row.
    RowLock lock(1);
    ASSERT_TRUE(lock.ok);
    const QString before = balance(1);
    billing::ChargeResult r;
    std::jthread call([&] { r = billing::chargeCustomer(dm, n, 1, billing::Money::fromYuan(30), 0); });
    ASSERT_TRUE(callWaiting());
    EXPECT_GE(relay.cutAll(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    lock.release();
    call.join();
    EXPECT_EQ(r.state, billing::ChargeState::Done) << n.messages.join(u'\n').toStdString();
    EXPECT_GT(r.code, 0);
    EXPECT_TRUE(n.messages.isEmpty()) << n.messages.join(u'\n').toStdString();
    EXPECT_EQ(ledger(r.workno), u"1|30.00"_s);
    EXPECT_EQ(balance(1), QString::number(before.toDouble() + 30, 'f', 2));
}

TEST_F(MoneyCall, AnswerLostAfterTheServerCarriedTheCallOutGivesItsRow)
{
    relay.loseAnswerTo("CALL `CUSTOMER_CHARGE`");
    const billing::ChargeResult r = billing::chargeCustomer(dm, n, 2, billing::Money::fromYuan(12), 1);
    EXPECT_EQ(r.state, billing::ChargeState::Done) << n.messages.join(u'\n').toStdString();
    EXPECT_GE(relay.cuts(), 1);
    EXPECT_EQ(billing::ledgerRowOf(dm, r.workno), r.code);
    EXPECT_EQ(ledger(r.workno), u"1|12.00"_s);
}

TEST_F(MoneyCall, LockWaitTimeOutIsRepeatedNotShownAsAPriceSchemeFault)
{
    // The lock is held for longer than one lock wait: the first call times
    // out (1205) and is rolled back; the repeat gets through.
    RowLock lock(3);
    ASSERT_TRUE(lock.ok);
    std::jthread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lock.release();
    });
    const billing::ChargeResult r = billing::chargeCustomer(dm, n, 3, billing::Money::fromYuan(7), 0);
    releaser.join();
    EXPECT_EQ(r.state, billing::ChargeState::Done) << n.messages.join(u'\n').toStdString();
    EXPECT_TRUE(n.messages.isEmpty()) << n.messages.join(u'\n').toStdString();
    EXPECT_EQ(ledger(r.workno), u"1|7.00"_s);

    // A lock that never clears: certainly not done, and said so plainly.
    RowLock forever(4);
    ASSERT_TRUE(forever.ok);
    const billing::MoneyCall c = billing::callCustomerCharge(dm, billing::newChargeWorkno(), 4,
                                                             billing::Money::fromYuan(7), 0, {.attempts = 2});
    EXPECT_EQ(c.outcome, billing::MoneyCall::Outcome::Failed);
    EXPECT_EQ(c.attempts, 2);
    EXPECT_EQ(c.errorNumber, 1205u);
    EXPECT_EQ(billing::moneyFailureMessage(c), u"数据库繁忙，请稍后再试！"_s);
    forever.release();
}

TEST_F(MoneyCall, OnlyIdempotentCallsWithAWorkNumberAreRepeated)
{
    // A procedure without the mark, or a request without its number, is not
    // sent at all: a repeat could not be told from a new request.
    EXPECT_EQ(billing::callMoneyProc(dm, u"PERIOD_BALANCE_CUSTOMER"_s, {{u"workno1"_s, u"BLCM1"_s}}).outcome,
              billing::MoneyCall::Outcome::Failed);
    const billing::MoneyCall c = billing::callMoneyProc(
        dm, u"CUSTOMER_CHARGE"_s, {{u"workno1"_s, QString()}, {u"customer_id1"_s, 5}, {u"value1"_s, 1}}, 0);
    EXPECT_EQ(c.outcome, billing::MoneyCall::Outcome::Failed);
    EXPECT_EQ(c.attempts, 0);
    RootDb root(kSchema, server->rootParams());
    EXPECT_EQ(root.scalar(u"select count(*) from payment_log where customer_id = 5"_s), u"0"_s);
}

TEST_F(MoneyCall, AccountWhoseCommitAnswerWasLostIsReportedSaved)
{
    // The commit reached the server and the answer did not come back: the
    // account exists, so it is not reported as not saved.
    billing::CustomerForm f;
    f.meterAddress = u"100090000001"_s;
    f.chargeId = u"LOST-1"_s;
    f.name = u"丢包"_s;
    f.paymentKind = 2;
    f.priceGroupId = 1;
    dm.gcompanyid = 9;
    dm.gVendorid = 1;
    relay.loseAnswerTo(std::string("\x03") + "COMMIT");
    const auto id = billing::openCardAccount(dm, n, f, u"0"_s, false);
    ASSERT_TRUE(id) << n.messages.join(u'\n').toStdString();
    EXPECT_GE(relay.cuts(), 1);
    RootDb root(kSchema, server->rootParams());
    EXPECT_EQ(root.scalar(u"select id from customer where charge_id = 'LOST-1'"_s), QString::number(*id));

    // The commit never reached the server: nothing is there, said as a failure.
    f.meterAddress = u"100090000002"_s;
    f.chargeId = u"LOST-2"_s;
    relay.loseAnswerTo(std::string("\x03") + "CALL `UPDATE_CUSTOMER`");
    EXPECT_FALSE(billing::openCardAccount(dm, n, f, u"0"_s, false));
    EXPECT_EQ(n.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(root.scalar(u"select count(*) from customer where charge_id = 'LOST-2'"_s), u"0"_s);
}

TEST_F(MoneyCall, ExecutesqlSaysUnreachableAndAnUnreachableServerLeavesItUnknown)
{
    // A statement whose connection breaks is -2, not a failed statement.
    std::jthread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        relay.cutAll();
    });
    EXPECT_EQ(dm.executesql(u"do sleep(3)"_s), TDM_TWO::kUnreachable);
    cutter.join();
    relay.stop();
    EXPECT_EQ(dm.executesql(u"do 1"_s), TDM_TWO::kUnreachable);

    // With nothing sent the top-up is certainly not done; the first call
    // lost on the way leaves it unknown.
    const billing::MoneyCall never = billing::callCustomerCharge(
        dm, billing::newChargeWorkno(), 6, billing::Money::fromYuan(1), 0, {.attempts = 2});
    EXPECT_EQ(never.outcome, billing::MoneyCall::Outcome::Failed);
    EXPECT_EQ(billing::moneyFailureMessage(never), u"网络或数据库错误！"_s);

    testsupport::TcpRelay second(quint16(server->port().toUShort()));
    ASSERT_TRUE(second.start());
    dm.setconnectiondef(u"127.0.0.1"_s, kUser, kPassword, kSchema, QString::number(second.port()));
    second.loseAnswerTo("CALL `CUSTOMER_CHARGE`");
    std::jthread gone([&] {
        // The server vanishes for the client right after the lost answer.
        while (second.cuts() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        second.stop();
    });
    const QString w = billing::newChargeWorkno();
    const billing::MoneyCall lost =
        billing::callCustomerCharge(dm, w, 6, billing::Money::fromYuan(9), 0, {.attempts = 3});
    gone.join();
    EXPECT_EQ(lost.outcome, billing::MoneyCall::Outcome::Unknown);
    EXPECT_EQ(billing::moneyFailureMessage(lost), Str::text(Str::OutcomeUnknown));
    // Resolved afterwards by its work number: the server had carried it out.
    EXPECT_EQ(ledger(w), u"1|9.00"_s);
}

} // namespace
