#pragma once
// A company of the administration tests: its own schema, a session on it as
// the client account, and a root connection to arrange and read back rows.
#include "db/connection.h"
#include "shell/dmtwo.h"
#include "shell/login.h"
#include "support/recordingnotifier.h"
#include "support/testdb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace admintest {

using namespace Qt::StringLiterals;

// Meter addresses of these tests' devices (apart from other tests' in the shared tables).
inline quint64 meterAddress(int companyId, int customerId)
{
    return 0x5A000000ULL + quint64(companyId % 100) * 0x10000ULL + quint64(customerId);
}

class AdminDb : public ::testing::Test
{
protected:
    // Makes the company anew; call from SetUpTestSuite.
    static void makeCompany(const QString& alias, int companyId)
    {
        QString err;
        ASSERT_TRUE(testdb::createCompany(alias, companyId, {}, &err)) << err.toStdString();
        // Operators of an earlier run live on in the shared tables.
        ASSERT_TRUE(testdb::rootExec(
            u"delete gu from tarn.my_group_users gu join tarn.my_users u on u.id = gu.user_id where u.company_id = %1;"
            u"delete gu from tarn.my_group_users gu join tarn.my_groups g on g.id = gu.group_id"
            u" where g.company_id = %1;"
            u"delete from tarn.my_users where company_id = %1; delete from tarn.my_groups where company_id = %1;"
            u"delete from tarn.watermeter_info where mac_addr between %2 and %3;"_s.arg(companyId)
                .arg(meterAddress(companyId, 0))
                .arg(meterAddress(companyId, 0xFFFF)),
            &err, u"tarn_"_s + alias))
            << err.toStdString();
    }

    void openSession(const QString& alias)
    {
        m_schema = u"tarn_"_s + alias;
        ASSERT_TRUE(root.open(testdb::rootParams(m_schema))) << root.lastError().toStdString();
        testdb::allowScripts(root);
        dm = std::make_unique<TDM_TWO>(dir.path());
        testdb::connectSession(*dm, alias);
        dm->globalusername = u"测试员"_s;
        dm->globaluserisvalid = 1;
    }

    bool exec(const QString& sqlText)
    {
        const bool ok = root.exec(sqlText) == db::Status::Ok;
        if (!ok) ADD_FAILURE() << root.lastError().toStdString() << "\n" << sqlText.toStdString();
        return ok;
    }
    // First cell of the first row; "<none>" without a row, "NULL" for NULL.
    QString scalar(const QString& sqlText)
    {
        db::ResultSet rs;
        if (root.exec(sqlText, &rs) != db::Status::Ok) {
            ADD_FAILURE() << root.lastError().toStdString() << "\n" << sqlText.toStdString();
            return u"<error>"_s;
        }
        if (rs.rowCount() < 1) return u"<none>"_s;
        return rs.isNull(0, 0) ? u"NULL"_s : rs.text(0, 0);
    }

    // An operator of the company with a hashed password; its id.
    int addOperator(int companyId, const QString& login, const QString& password, const QString& auths,
                    int isadmin = 0, int isvalid = 1)
    {
        exec(u"insert into tarn.my_users (loginname, password, username, company_id, isvalid, isadmin, auths) "
             u"values ('%1', '%2', '%1', %3, %4, %5, '%6')"_s.arg(login, login::hashPassword(password))
                 .arg(companyId)
                 .arg(isvalid)
                 .arg(isadmin)
                 .arg(auths));
        return scalar(u"select id from tarn.my_users where company_id = %1 and loginname = '%2'"_s.arg(companyId)
                          .arg(login))
            .toInt();
    }
    // Acts as operator `id` (its flags as the session would hold them).
    void actAs(int id, int isadmin = 0)
    {
        dm->globaluserid = id;
        dm->globaluserisadmin = isadmin;
    }

    db::Connection root;
    QTemporaryDir dir;
    std::unique_ptr<TDM_TWO> dm;
    RecordingNotifier n;
    QString m_schema;
};

} // namespace admintest
