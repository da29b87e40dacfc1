// The company's settlement day: changed only by a valid administrator of
// the session's company, only in that company's row, and never directly by
// the client account.
#include "admin/params.h"
#include "admindb.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

const QString kAlias = u"adminparams"_s;
constexpr int kCompany = 3204;
// This second company gets its own schema so that days() can show its row is never touched.
constexpr int kOtherCompany = 3205;

class ParamsDb : public admintest::AdminDb
{
protected:
    static void SetUpTestSuite()
    {
        makeCompany(kAlias, kCompany);
        makeCompany(u"adminparams2"_s, kOtherCompany);
    }
    void SetUp() override
    {
        openSession(kAlias);
        // Each test resets both companies to day 0 and period 202401 and removes this company's
        // operators.
        exec(u"delete from tarn.my_users where company_id = %1;"
             "update tarn.company set balanceday = 0, balanceperiod = '202401' where id in (%1, %2)"_s.arg(kCompany)
                 .arg(kOtherCompany));
        // Boss is a valid administrator with no flags, former is a disabled administrator with
        // every flag, and clerk has every flag but is no administrator. The right to change the
        // day therefore follows isadmin and isvalid, not auths.
        boss = addOperator(kCompany, u"boss"_s, u"p"_s, u"000000000000"_s, 1);
        disabledAdmin = addOperator(kCompany, u"former"_s, u"p"_s, u"111111111111"_s, 1, 0);
        clerk = addOperator(kCompany, u"clerk"_s, u"p"_s, u"111111111111"_s, 0);
    }
    admin::ParamForm form(int day)
    {
        admin::ParamForm f = admin::readParams(dir.path(), u"127.0.0.1"_s);
        f.balanceDay = day;
        return f;
    }
    QString days()
    {
        // The result is both companies' days in id order, so "31,0" means only kCompany changed.
        return scalar(u"select group_concat(balanceday order by id) from tarn.company where id in (%1, %2)"_s.arg(
            kCompany)
                          .arg(kOtherCompany));
    }
    int boss = 0, disabledAdmin = 0, clerk = 0;
};

TEST_F(ParamsDb, OnlyAValidAdministratorChangesTheSettlementDay)
{
    admin::ParamForm f = form(0);
    ASSERT_TRUE(admin::readCompanyParams(*dm, f));
    EXPECT_EQ(f.balancePeriod, u"202401"_s);

    // A clerk saves the workstation settings; the day stays.
    actAs(clerk, 0);
    EXPECT_FALSE(admin::mayChangeBalanceDay(*dm));
    // The clerk's save still succeeds because the workstation settings are stored. Only the day is
    // skipped.
    EXPECT_TRUE(admin::saveParams(dm.get(), n, dir.path(), form(15)));
    EXPECT_EQ(days(), u"0,0"_s);
    // Even a forged call of the procedure is refused, also for a disabled administrator.
    EXPECT_EQ(dm->callproc(u"COMPANY_SET_BALANCEDAY"_s, {{u"actor1"_s, clerk}, {u"balanceday1"_s, 15}}), -7);
    EXPECT_EQ(dm->callproc(u"COMPANY_SET_BALANCEDAY"_s, {{u"actor1"_s, disabledAdmin}, {u"balanceday1"_s, 15}}), -7);
    EXPECT_EQ(days(), u"0,0"_s);

    actAs(boss, 1);
    n.messages.clear();
    EXPECT_TRUE(admin::saveParams(dm.get(), n, dir.path(), form(31)));
    EXPECT_EQ(n.messages, QStringList{u"生效要重启程序!"_s});
    EXPECT_EQ(days(), u"31,0"_s);
    // Days 32 and -1 both return -1 and leave 31 in place, so 31 is inside the accepted range.
    EXPECT_EQ(dm->callproc(u"COMPANY_SET_BALANCEDAY"_s, {{u"actor1"_s, boss}, {u"balanceday1"_s, 32}}), -1);
    EXPECT_EQ(dm->callproc(u"COMPANY_SET_BALANCEDAY"_s, {{u"actor1"_s, boss}, {u"balanceday1"_s, -1}}), -1);
    EXPECT_EQ(days(), u"31,0"_s);
}

TEST_F(ParamsDb, ClientAccountCannotWriteTheDayDirectly)
{
    // This connection uses the client account's own parameters, so the plain update must fail and
    // the days must stay at "0,0".
    db::Connection client;
    ASSERT_TRUE(client.open(testdb::clientParams(m_schema)));
    EXPECT_EQ(client.exec(u"update tarn.company set balanceday = 9 where id = %1"_s.arg(kCompany)),
              db::Status::Failed);
    EXPECT_EQ(days(), u"0,0"_s);
}

} // namespace
