// The database as the trust boundary, seen from the client account: money,
// ledgers and operators' rights cannot be written directly, only through the
// procedures, which run as a definer that cannot log in; the register stays
// writable as the windows need it.
#include "db/connection.h"
#include "shell/dmtwo.h"
#include "shell/login.h"
#include "shell/schema.h"
#include "support/company.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test opens two connections to the same company schema: root does the reading and the state
// checks, and client is the restricted account whose writes are probed. The procedure calls go
// through dm(), not through either connection.
class RightsDb : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        // Made after the test server made the client account: a company
        // created later gets the account's rights too.
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"20"_s}));
    }

    // A connection that fails to open stops the test and reports that connection's own error text,
    // so a missing account or a wrong schema shows before any probe runs.
    void SetUp() override
    {
        CompanyTest::SetUp();
        ASSERT_TRUE(root.open(testdb::rootParams(company().schema()))) << root.lastError().toStdString();
        ASSERT_TRUE(client.open(testdb::clientParams(company().schema()))) << client.lastError().toStdString();
    }

    // Reads the first column of the first row through root, so the result does not depend on what
    // the client may see. A failed exec records a non-fatal failure, and the empty result then
    // yields the "<no row>" text, which no compared value equals.
    QString scalar(const QString& sqlText)
    {
        db::ResultSet r;
        EXPECT_EQ(root.exec(sqlText, &r), db::Status::Ok) << root.lastError().toStdString();
        return r.rowCount() > 0 ? r.text(0, 0) : u"<no row>"_s;
    }
    // Looks an operator up by login name within this company only. If there is no such row, "<no
    // row>".toInt() gives 0, so a missing operator becomes id 0 rather than an error here.
    int operatorId(const QString& login)
    {
        return scalar(u"select id from tarn.my_users where company_id = %1 and loginname = '%2'"_s.arg(company().id()).arg(login))
            .toInt();
    }
    // The state a forged write would change: balances, ledgers, rights.
    QString moneyAndRights()
    {
        // Packs every value a forged write could move into one '|'-joined string, read as root:
        // the sum of the money columns, the row counts of the ledgers and backups, and the users'
        // admin flags, validity, permissions and password hashes. Comparing the strings before and
        // after a set of probes catches a change to any of these at once.
        return scalar(u"select concat_ws('|', (select sum(save_money + sumcharge + sum_charge_tons + curperiodmoney"
                      u" + curperiodcharge) from customer), (select count(*) from customer),"
                      u" (select concat(count(*), ':', sum(change_money)) from payment_log),"
                      u" (select count(*) from billing), (select count(*) from customer_bak),"
                      u" (select group_concat(concat(loginname, isadmin, isvalid, auths, password) order by id)"
                      u"  from tarn.my_users where company_id = get_company_id()),"
                      u" (select group_concat(concat(groupname, auths)) from tarn.my_groups"
                      u"  where company_id = get_company_id()),"
                      u" (select count(*) from tarn.my_group_users), (select count(*) from tarn.install_steps))"_s);
    }

    // Administrator connection, used for the reference reads that the client could not make.
    db::Connection root;
    // The account the windows use, whose missing rights are what these tests prove.
    db::Connection client;
};

TEST_F(RightsDb, ClientAccountCannotWriteMoneyLedgersOrRights)
{
    // The ids are kept as text so they can be spliced straight into the probe statements below.
    // The suite relies on the installed data having a charged customer, a payment row and an
    // operator named "operator".
    const QString customer = scalar(u"select min(id) from customer where charge_id <> ''"_s);
    const QString payment = scalar(u"select min(id) from payment_log"_s);
    const QString oper = QString::number(operatorId(u"operator"_s));
    // Snapshot taken before any probe, so the comparison after the loop covers all of them
    // together.
    const QString before = moneyAndRights();
    // Each statement targets one protected table or column. Several touch only one money column,
    // so that a grant on a single column would still be caught.
    const QString refused[] = {
        // A balance added without a ledger row, or any money column.
        u"update customer set save_money = save_money + 1000 where id = "_s + customer,
        u"update customer set sumcharge = 0 where id = "_s + customer,
        u"update customer set sum_charge_tons = 0, curperiodmoney = 0 where id = "_s + customer,
        u"update customer set curperiodcharge = 1 where id = "_s + customer,
        u"insert into customer (watermeter_mac, watermeter_logic, save_money) values (900001, 'DBBA1', 500)"_s,
        u"delete from customer where id = "_s + customer,
        // The ledgers.
        u"insert into payment_log (customer_id, change_money) values ("_s + customer + u", 1000)"_s,
        u"update payment_log set change_money = 0 where id = "_s + payment,
        u"delete from payment_log where id = "_s + payment,
        u"insert into billing (customer_id, period, billing_datetime) values ("_s + customer + u", '209901', now())"_s,
        u"delete from billing"_s,
        u"insert into customer_bak (id, watermeter_mac, watermeter_logic) values (1, 1, '1')"_s,
        // Operators, groups, memberships.
        u"update tarn.my_users set isadmin = 1, auths = repeat('1', 12) where id = "_s + oper,
        u"update tarn.my_users set password = '' where id = "_s + oper,
        u"insert into tarn.my_users (loginname, password, company_id, isadmin) values ('intruder', 'x', %1, 1)"_s.arg(company().id()),
        u"delete from tarn.my_users where id = "_s + oper,
        u"update tarn.my_groups set auths = repeat('1', 12)"_s,
        u"insert into tarn.my_groups (groupname, company_id, auths) values ('g', %1, '1')"_s.arg(company().id()),
        u"insert into tarn.my_group_users (user_id, group_id) select "_s + oper + u", id from tarn.my_groups"_s,
        u"delete from tarn.my_group_users"_s,
        u"delete from tarn.install_steps"_s,
    };
    for (const QString& s : refused) {
        EXPECT_EQ(client.exec(s), db::Status::Failed) << s.toStdString();
        // Requiring one of the two accepted error numbers means a statement that fails for another
        // reason, such as a syntax error or a missing column, does not pass as refused.
        EXPECT_TRUE(client.lastErrno() == 1142 || client.lastErrno() == 1143)
            << s.toStdString() << ": " << client.lastError().toStdString();
    }
    // Even with every statement refused, the state must be byte-for-byte the same as before.
    EXPECT_EQ(moneyAndRights(), before);

    // The register stays as the windows write it.
    const QString allowed[] = {
        u"update customer set name = '改名', mobile = '13800000000', building_id = building_id, charge_id = charge_id"
        u" where id = "_s + customer,
        u"insert into customer (watermeter_mac, watermeter_logic, rate, metertype, month_start_ton, payment_type)"
        u" values (900002, 'DBBA2', 100, 2, 0, 2)"_s,
        u"insert into customer_log (customer_id, ctrlinfo, ctrltype) values ("_s + customer + u", 'probe', 1)"_s,
        u"update paymentgroups set memo = 'probe' where id > 0"_s,
        u"insert into tarn.command (cmd, cmd_status, jizhongqi_id, watermeter_mac) values (16, 9, 0, 900002)"_s,
        u"delete from tarn.command where watermeter_mac = 900002 and cmd_status = 9"_s,
    };
    // These writes must succeed, so the restrictions above cannot be met by simply taking all
    // write rights from the client.
    for (const QString& s : allowed) EXPECT_EQ(client.exec(s), db::Status::Ok) << s.toStdString() << ": "
                                                                              << client.lastError().toStdString();
    // The new meter 900002 was inserted without money columns, and its balance and charge read as
    // 0.00 each. Allowed inserts therefore cannot carry money in.
    EXPECT_EQ(scalar(u"select concat_ws(',', save_money, sumcharge) from customer where watermeter_mac = 900002"_s),
              u"0.00,0.00"_s);
}

TEST_F(RightsDb, MoneyAndRightsProceduresRunAsADefinerThatCannotLogIn)
{
    // The lambda lets the result set be filled by exec and still be bound as const.
    const db::ResultSet r = [&] {
        db::ResultSet rs;
        // Only procedures declared to run with their definer's rights are listed. A procedure that
        // runs as its caller would get only the client's rights and could not write the protected
        // tables.
        EXPECT_EQ(root.exec(u"select routine_name, security_type, definer from information_schema.routines"
                            u" where routine_schema = '"_s + company().schema() + u"' and routine_type = 'PROCEDURE'"
                            u" and security_type = 'DEFINER' order by routine_name"_s,
                            &rs),
                  db::Status::Ok);
        return rs;
    }();
    QStringList names;
    for (int i = 0; i < r.rowCount(); ++i) {
        names << r.text(i, 0);
        // Every such procedure must belong to the one definer account, not to root or to the
        // client.
        EXPECT_EQ(r.text(i, 2), u"tarn_definer@localhost"_s) << r.text(i, 0).toStdString();
    }
    // The exact list, in the server's order of routine_name, which here ignores case (delete_pay
    // sorts between CUSTOMER_REFUNDS and exchange_meter). Adding a definer procedure, or switching
    // one to run as its caller, fails here until this list is updated.
    EXPECT_EQ(names, (QStringList{u"BUILDING_CHECK"_s, u"COMPANY_SET_BALANCEDAY"_s, u"CUSTOMER_CHARGE"_s,
                                  u"CUSTOMER_CHECK"_s, u"CUSTOMER_REFUNDS"_s, u"delete_pay"_s, u"exchange_meter"_s,
                                  u"exchange_meter_money"_s, u"GROUP_ADD"_s, u"GROUP_SET_AUTHS"_s,
                                  u"GROUP_SET_OPERATORS"_s, u"OPERATOR_ADD"_s, u"OPERATOR_HASH_PASSWORD"_s,
                                  u"OPERATOR_SET_AUTHS"_s, u"OPERATOR_SET_GROUPS"_s, u"OPERATOR_SET_PASSWORD"_s,
                                  u"PERIOD_BALANCE_ADD"_s, u"PERIOD_BALANCE_CUSTOMER"_s, u"PERIOD_BALANCE_EVENT"_s,
                                  u"PERIOD_BALANCE_SCHEDULE"_s, u"recalc_curperiodmoney"_s,
                                  u"return_meter_money"_s, u"return_vendor_meter"_s,
                                  u"UPDATE_CUSTOMER_LASTBILLING"_s}));

    // The definer holds the rights the client lacks, and cannot log in.
    db::ConnParams definer = testdb::rootParams();
    // Only the user is changed, first on root's parameters and then on the client's. Both logins
    // must fail, whichever of the two parameter sets is used.
    definer.user = u"tarn_definer"_s;
    db::Connection c;
    EXPECT_FALSE(c.open(definer));
    definer = testdb::clientParams();
    definer.user = u"tarn_definer"_s;
    EXPECT_FALSE(c.open(definer));

    // Through the procedures, as the client: a top-up writes its ledger row
    // and moves the balance; removing an account keeps it in customer_bak.
    const int customer = scalar(u"select min(id) from customer where charge_id <> ''"_s).toInt();
    // The balance is kept as text and subtracted in SQL, so the decimal result compares exactly.
    // For example, 100.00 before the top-up and 112.34 after gives "12.34".
    const QString balance = scalar(u"select save_money from customer where id = %1"_s.arg(customer));
    dm().globaluserid = operatorId(u"admin"_s);
    dm().globalusername = u"管理员"_s;
    // The amount is passed as a decimal value, not a double, so 12.34 reaches the column exact. A
    // positive return is the row the call produced.
    const int row = dm().callproc(u"CUSTOMER_CHARGE"_s,
                                 {{u"workno1"_s, u"CHRG-rights-1"_s}, {u"customer_id1"_s, customer},
                                  {u"value1"_s, sql::Value::decimal(u"12.34"_s)}, {u"username1"_s, u"管理员"_s},
                                  {u"userid1"_s, dm().globaluserid}},
                                 0);
    ASSERT_GT(row, 0);
    EXPECT_EQ(scalar(u"select save_money - %1 from customer where id = %2"_s.arg(balance).arg(customer)), u"12.34"_s);
    // Removing the meter must report 1. The check after it then expects exactly one customer_bak
    // row for this customer, holding the topped-up balance: old balance plus 12.34.
    EXPECT_EQ(dm().callproc(u"return_vendor_meter"_s,
                           {{u"customer_id1"_s, customer}, {u"username1"_s, u"管理员"_s},
                            {u"workno1"_s, u"RVWM-rights-1"_s}, {u"reserve1"_s, 1}, {u"reserve2"_s, u""_s}}),
              1);
    EXPECT_EQ(scalar(u"select concat_ws(',', count(*), max(save_money) - %1) from customer_bak where id = %2"_s
                         .arg(balance)
                         .arg(customer)),
              u"1,12.34"_s);
}

TEST_F(RightsDb, RightsChangeOnlyThroughProceduresAndOnlyByAManager)
{
    const int admin = operatorId(u"admin"_s);
    const int oper = operatorId(u"operator"_s);
    const QString group = scalar(u"select id from tarn.my_groups where company_id = %1 limit 1"_s.arg(company().id()));
    const QString hash = login::hashPassword(u"新密码 1"_s);
    // Every call below goes through dm(), the client's own path, with a workno as its first
    // argument.
    auto call = [this](const QString& proc, const ProcArgs& args) { return dm().callproc(proc, args); };

    // An operator without the permission manager's right changes nothing,
    // not even for itself.
    const QString before = moneyAndRights();
    // -7 is the refusal for an actor without the manager's right. It applies even when that actor
    // targets its own row.
    EXPECT_EQ(call(u"OPERATOR_SET_AUTHS"_s, {{u"workno1"_s, u"W1"_s}, {u"actor1"_s, oper}, {u"user_id1"_s, oper},
                                             {u"auths1"_s, u"111111111111"_s}, {u"isadmin1"_s, 1}}),
              -7);
    EXPECT_EQ(call(u"GROUP_SET_AUTHS"_s, {{u"workno1"_s, u"W2"_s}, {u"actor1"_s, oper}, {u"group_id1"_s, group},
                                          {u"auths1"_s, u"1"_s}}),
              -7);
    EXPECT_EQ(call(u"OPERATOR_ADD"_s, {{u"workno1"_s, u"W3"_s}, {u"actor1"_s, oper}, {u"loginname1"_s, u"x"_s},
                                       {u"password1"_s, hash}, {u"username1"_s, u"x"_s}, {u"isadmin1"_s, 1}}),
              -7);
    // Setting another operator's password is refused the same way; setting one's own is allowed at
    // the end of this test.
    EXPECT_EQ(call(u"OPERATOR_SET_PASSWORD"_s,
                   {{u"workno1"_s, u"W4"_s}, {u"actor1"_s, oper}, {u"user_id1"_s, admin}, {u"password1"_s, hash}}),
              -7);
    // Bad input: a password that is not a hash, a permission text that is
    // not one, a membership in another company's group.
    EXPECT_EQ(call(u"OPERATOR_ADD"_s, {{u"workno1"_s, u"W5"_s}, {u"actor1"_s, admin}, {u"loginname1"_s, u"x"_s},
                                       {u"password1"_s, u"clear text"_s}, {u"username1"_s, u"x"_s},
                                       {u"isadmin1"_s, 0}}),
              -1);
    // "0101x" is not accepted as a permission text and is refused with -1, even when the actor is
    // the manager.
    EXPECT_EQ(call(u"OPERATOR_SET_AUTHS"_s, {{u"workno1"_s, u"W6"_s}, {u"actor1"_s, admin}, {u"user_id1"_s, oper},
                                             {u"auths1"_s, u"0101x"_s}, {u"isadmin1"_s, 0}}),
              -1);
    // (A company id no company has, of this suite alone.)
    ASSERT_TRUE(testdb::rootExec(u"insert into tarn.my_groups (groupname, company_id, auths) values ('他公司组', %1, '1')"_s.arg(-company().id())));
    const QString foreign = scalar(u"select max(id) from tarn.my_groups where company_id = %1"_s.arg(-company().id()));
    // The list mixes the company's own group with the foreign one, and the whole call must fail.
    // The snapshot comparison that follows proves the valid membership was not added either.
    EXPECT_EQ(call(u"OPERATOR_SET_GROUPS"_s, {{u"workno1"_s, u"W7"_s}, {u"actor1"_s, admin}, {u"user_id1"_s, oper},
                                              {u"group_ids1"_s, group + u","_s + foreign}}),
              -1);
    // The foreign group is removed before the snapshot is compared, so the comparison sees only
    // the effects of the calls.
    ASSERT_TRUE(testdb::rootExec(u"delete from tarn.my_groups where company_id = %1"_s.arg(-company().id())));
    EXPECT_EQ(moneyAndRights(), before);

    // The manager: every change in one call, a repeated add finds its row.
    const ProcArgs add{{u"workno1"_s, u"OPAD-rights-1"_s}, {u"actor1"_s, admin}, {u"loginname1"_s, u"新人"_s},
                       {u"password1"_s, hash}, {u"username1"_s, u"新操作员"_s}, {u"isadmin1"_s, 0}};
    const int added = call(u"OPERATOR_ADD"_s, add);
    ASSERT_GT(added, 0);
    // The same workno repeated returns the id from the first call instead of adding a second
    // operator.
    EXPECT_EQ(call(u"OPERATOR_ADD"_s, add), added);
    ProcArgs again = add;
    again[0].second = u"OPAD-rights-2"_s;
    // A new workno with the same login name is refused with -6.
    EXPECT_EQ(call(u"OPERATOR_ADD"_s, again), -6); // the login name is taken
    // Success returns the target's id, here the operator that was just added.
    EXPECT_EQ(call(u"OPERATOR_SET_AUTHS"_s, {{u"workno1"_s, u"W8"_s}, {u"actor1"_s, admin}, {u"user_id1"_s, added},
                                             {u"auths1"_s, u"010001000000"_s}, {u"isadmin1"_s, 0}}),
              added);
    const int newGroup = call(u"GROUP_ADD"_s, {{u"workno1"_s, u"GRAD-rights-1"_s}, {u"actor1"_s, admin},
                                               {u"groupname1"_s, u"验收组"_s}});
    ASSERT_GT(newGroup, 0);
    EXPECT_EQ(call(u"GROUP_SET_AUTHS"_s, {{u"workno1"_s, u"W9"_s}, {u"actor1"_s, admin}, {u"group_id1"_s, newGroup},
                                          {u"auths1"_s, u"000000000100"_s}}),
              newGroup);
    EXPECT_EQ(call(u"OPERATOR_SET_GROUPS"_s, {{u"workno1"_s, u"W10"_s}, {u"actor1"_s, admin}, {u"user_id1"_s, added},
                                              {u"group_ids1"_s, group + u","_s + QString::number(newGroup)}}),
              added);
    // Two memberships: the existing group and newGroup.
    EXPECT_EQ(scalar(u"select count(*) from tarn.my_group_users where user_id = %1"_s.arg(added)), u"2"_s);
    // An empty list empties newGroup. That removes the new operator's membership in it and leaves
    // the one in the first group, so the count drops from 2 to 1.
    EXPECT_EQ(call(u"GROUP_SET_OPERATORS"_s, {{u"workno1"_s, u"W11"_s}, {u"actor1"_s, admin},
                                              {u"group_id1"_s, newGroup}, {u"user_ids1"_s, u""_s}}),
              newGroup);
    EXPECT_EQ(scalar(u"select count(*) from tarn.my_group_users where user_id = %1"_s.arg(added)), u"1"_s);

    // The new operator logs in with the password whose hash was given, and
    // may change its own password but no one else's.
    TDM_TWO fresh(programDir());
    testdb::setLoginDll(fresh);
    // The login must accept the clear password whose hash was stored through OPERATOR_ADD.
    ASSERT_EQ(fresh.getpermisson(u"新人"_s, u"新密码 1"_s, company().alias()), 1);
    EXPECT_TRUE(fresh.getauths(1));
    // Actor and target are the same operator, which is allowed without the manager's right.
    EXPECT_EQ(call(u"OPERATOR_SET_PASSWORD"_s, {{u"workno1"_s, u"W12"_s}, {u"actor1"_s, added},
                                                {u"user_id1"_s, added}, {u"password1"_s, login::hashPassword(u"另一个"_s)}}),
              added);
    // After the change the old password fails (0) and the new one succeeds (1).
    EXPECT_EQ(fresh.getpermisson(u"新人"_s, u"新密码 1"_s, company().alias()), 0);
    EXPECT_EQ(fresh.getpermisson(u"新人"_s, u"另一个"_s, company().alias()), 1);
}

// The client calls procedures by position in the order it knows
// (src/core/shell/schema.cpp): every procedure the company defines must
// declare its parameters in exactly that order.
TEST_F(RightsDb, ProceduresDeclareTheParametersInTheClientsOrder)
{
    int checked = 0;
    for (const schema::Procedure& p : schema::procedures()) {
        db::ResultSet rs;
        // Parameter names are joined in declared order into one text per procedure, so a moved or
        // renamed parameter changes the text.
        ASSERT_EQ(root.exec(u"select group_concat(parameter_name order by ordinal_position) from"
                            u" information_schema.parameters where specific_schema = '"_s + company().schema() + u"'"
                            u" and specific_name = '"_s + p.name + u"' and routine_type = 'PROCEDURE'"_s,
                            &rs),
                  db::Status::Ok);
        // A procedure not installed yet gives NULL and is skipped. So does one that declares no
        // parameters, because the join over no rows is also NULL.
        if (rs.isNull(0, 0)) continue; // not built yet
        EXPECT_EQ(rs.text(0, 0), p.params.join(u','))
            << p.name.toStdString();
        ++checked;
    }
    // At least 13 procedures must really be compared, so the test cannot pass by skipping them
    // all.
    EXPECT_GE(checked, 13);
}

} // namespace
