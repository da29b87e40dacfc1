// 1,000 top-ups through the client's procedure path against 1,000
// "CALL CUSTOMER_CHARGE" sent by the mariadb command-line client in one
// session, on the same customers.
#include "benchsupport.h"
#include "billing/charging.h"
#include "shell/dmtwo.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globaluserid = 1;
    dm.globalusername = u"bench"_s;

    constexpr int kCalls = 1000;
    // Accounts whose price group has a scheme in force; when the company has
    // too few, one group with a scheme is made for the benchmark.
    const QString pick = u"select id from customer where charge_id <> '' and scheme_in_force(payments_id, now())"
                         u" is not null order by id limit "_s + QString::number(kCalls);
    Query q;
    if (dm.openRecord(q, pick) < kCalls) {
        const int ok = dm.executesql(
            u"insert into paymentgroups(name,in_using,editdate) values('基准方案',0,curdate());"
            "insert into payments(groupid,name,valid_step,ton_step1,rate_step1,ton_step2,rate_step2,rate_step3,"
            "startdate,enddate,in_using) select max(id),'基准方案',3,10,250,20,300,500,'2000-01-01',"
            "'2099-12-31 23:59:59',1 from paymentgroups where name = '基准方案';"
            "update customer set payments_id = (select max(id) from paymentgroups where name = '基准方案')"
            " where charge_id <> '' order by id limit 1000;"_s);
        if (ok < 0 || dm.openRecord(q, pick) < kCalls) {
            std::fprintf(stderr, "not enough accounts with a price scheme\n");
            return 1;
        }
    }
    QList<int> ids;
    for (q.first(); !q.eof(); q.next()) ids.append(int(q.intValue(u"id")));

    const billing::Money amount = billing::Money::fromYuan(5);
    int failed = 0;
    billing::callCustomerCharge(dm, billing::newChargeWorkno(), ids[0], amount, 0); // warm the pool
    QElapsedTimer t;
    t.start();
    for (int id : ids)
        if (!billing::callCustomerCharge(dm, billing::newChargeWorkno(), id, amount, 0).done()) ++failed;
    const double client = t.nsecsElapsed() / 1e9;

    QString script;
    const QString run = billing::newChargeWorkno();
    for (int id : ids) {
        // A work number per call, like the client's: a repeated one would be
        // answered from the ledger instead of charged.
        script += u"SET @resval1 = 0; CALL CUSTOMER_CHARGE('%1-%2', %2, 5.00, 'bench', 1, @resval1); "
                  u"SELECT @resval1;\n"_s.arg(run).arg(id);
    }
    const double cli = bench::cliSeconds(script);

    std::printf("BENCH charge client_s=%.3f cli_s=%.3f ratio=%.2f calls=%d failed=%d\n", client, cli, client / cli,
                kCalls, failed);
    return failed == 0 ? 0 : 1;
}
