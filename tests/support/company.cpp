#include "support/company.h"

#include "db/sql.h"
#include "shell/session.h"
#include "support/rootdb.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// Ids of fixture companies lie above every id a test or the demonstration
// data picks by hand.
constexpr int kFirstId = 100000;
constexpr int kIdSpan = 800000;

// The admin password of the demonstration data ("admin123"), hashed as the
// login stores it, so a test may also log in through the password check.
const QString kOperatorHash =
    u"$argon2id$v=19$m=65536,t=2,p=1$EU+O97GUTQv5prM3dHy6tw$eDNRrR2dTwPzabHgoU24hbFcePGlSnl8yUwvyawVsqI"_s;

db::ConnParams rootIn(const QString& schema)
{
    return testdb::rootParams(schema);
}

} // namespace

Company Company::ofCurrentSuite()
{
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    return Company(QCoreApplication::applicationName(), suite ? QString::fromUtf8(suite->name()) : u"nosuite"_s);
}

Company::Company(const QString& program, const QString& suite) : m_name(program + u'/' + suite)
{
    const QByteArray digest = QCryptographicHash::hash(m_name.toUtf8(), QCryptographicHash::Md5);
    quint32 h = 0;
    for (int i = 0; i < 4; ++i) h = (h << 8) | quint8(digest[i]);
    m_candidate = kFirstId + int(h % kIdSpan);
    QString stem;
    for (QChar c : suite.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) stem += c;
    m_alias = stem.left(24) + u'_' + QString::fromLatin1(digest.toHex().left(8));
}

int Company::id() const
{
    // Found by name: the reservation may have moved it off the hash's id.
    static QHash<QString, int> known;
    if (const int id = known.value(m_name)) return id;
    db::Connection c;
    db::ResultSet rs;
    if (!c.open(rootIn({})) ||
        c.exec(sql::format(u"select id from tarn.company where name = ?", {m_name}), &rs) != db::Status::Ok ||
        rs.rowCount() < 1)
        return 0;
    known.insert(m_name, rs.toInt(0, 0));
    return rs.toInt(0, 0);
}

bool Company::reserveId(QString* error) const
{
    db::Connection c;
    if (!c.open(rootIn({}))) {
        if (error) *error = c.lastError();
        return false;
    }
    // Suites install at the same time: one reservation after the other.
    db::ResultSet rs;
    if (c.exec(u"select get_lock('tarn_test_company_ids', 120)"_s, &rs) != db::Status::Ok || rs.toInt(0, 0) != 1) {
        if (error) *error = u"no lock for the company ids: "_s + c.lastError();
        return false;
    }
    bool ok = c.exec(sql::format(u"select id from tarn.company where name = ?", {m_name}), &rs) == db::Status::Ok;
    if (ok && rs.rowCount() == 0) {
        int id = m_candidate;
        // Another company's id, or its demonstration meters and collectors
        // (address ranges by the id modulo 1024) or hubs (by the id modulo
        // 1000): the next one.
        while (ok) {
            ok = c.exec(sql::format(u"select count(*) from tarn.company where id = ? or id % 1024 = ? or id % 1000 = ?",
                                    {id, id % 1024, id % 1000}),
                        &rs) == db::Status::Ok;
            if (!ok || rs.toInt(0, 0) == 0) break;
            id = id + 1 < kFirstId + kIdSpan ? id + 1 : kFirstId;
        }
        ok = ok && c.exec(sql::format(u"insert into tarn.company(id,name) values (?,?)", {id, m_name})) == db::Status::Ok;
    }
    if (!ok && error) *error = c.lastError();
    c.exec(u"do release_lock('tarn_test_company_ids')"_s);
    return ok;
}

quint64 Company::meterAddress(int n) const
{
    // Shared device tables hold every company's meters: the company id in the
    // upper half keeps the suites' addresses apart.
    return (quint64(0x53) << 40) + (quint64(id()) << 16) + quint64(n);
}

bool Company::install(const QStringList& installArgs, QString* error) const
{
    if (!reserveId(error)) return false;
    const int companyId = id();
    QStringList args = installArgs;
    args << u"--company-name"_s << m_name;
    if (!testdb::createCompany(m_alias, companyId, args, error)) return false;
    // Shared tables keep what an earlier run of the suite left: its devices
    // and readings go with the schema.
    const quint64 first = meterAddress(0), last = meterAddress(0xFFFF);
    return testdb::rootExec(
        sql::format(u"delete from tarn.watermeter_info where mac_addr between ? and ?;"
                    u"delete from tarn.meter_daylog where meter_macaddr between ? and ?;"
                    u"delete from tarn.my_users where company_id = ? and loginname = ?;"
                    u"insert into tarn.my_users(loginname,password,username,company_id,isvalid,isadmin,auths)"
                    u" values (?,?,?,?,1,1,repeat('1',65))",
                    {first, last, first, last, companyId, operatorLogin(), operatorLogin(), kOperatorHash,
                     operatorName(), companyId}),
        error);
}

bool Company::exec(const QString& sqlText) const
{
    return RootDb(schema()).exec(sqlText);
}

QString Company::scalar(const QString& sqlText) const
{
    return RootDb(schema()).scalar(sqlText);
}

db::ResultSet Company::rows(const QString& sqlText) const
{
    return RootDb(schema()).rows(sqlText);
}

Session::Session(const Company& company) : m_dm(std::make_unique<TDM_TWO>(m_dir.path()))
{
    TDM_TWO& dm = *m_dm;
    testdb::setLoginDll(dm);
    testdb::connectSession(dm, company.alias());
    Query q;
    const int n = dm.openRecord(q, sql::format(u"select * from tarn.my_users where loginname = ? and company_id = ?",
                                               {Company::operatorLogin(), company.id()}));
    if (n != 1) {
        ADD_FAILURE() << "no operator in " << company.schema().toStdString() << " (" << n << ")";
        return;
    }
    dm.globaluserid = int(q.intValue(u"id"));
    dm.globalusername = q.value(u"username");
    dm.globaluserisvalid = int(q.intValue(u"isvalid"));
    dm.globaluserisadmin = int(q.intValue(u"isadmin"));
    session::parseauths(dm.globalarryauths, q.value(u"auths"), true);
    session::readauths(dm, false);
    m_ok = session::loadcompanyinfo(dm).found;
    if (!m_ok) ADD_FAILURE() << "no company record for " << company.schema().toStdString();
}

int loginWithPassword(TDM_TWO& dm, const Company& company)
{
    testdb::setLoginDll(dm);
    return dm.getpermisson(Company::operatorLogin(), Company::operatorPassword(), company.alias());
}

::testing::AssertionResult CompanyTest::installCompany(const QStringList& installArgs)
{
    QString err;
    if (company().install(installArgs, &err)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "installing " << company().schema().toStdString() << ": "
                                         << err.toStdString();
}

void CompanyTest::SetUp()
{
    m_session = std::make_unique<Session>(company());
}

} // namespace testsupport
