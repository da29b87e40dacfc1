/*
 * Gives tests the fixture server's location from the environment and builds its client and root
 * connection parameters on top of it. createCompany runs database/install under a shared lock,
 * rootExec runs root SQL, and the two session helpers point a TDM_TWO at the client account.
 */
#include "testdb.h"

#include "shell/dmtwo.h"
#include "testenv.h"

#include <QProcess>

#include <mysql.h>

namespace testdb {

QString serverDir() { return qEnvironmentVariable("TARN_TEST_DB_DIR"); }

// qEnvironmentVariableIntValue yields 0 when the variable is unset or not a number, so every
// parameter set built from it then carries port 0.
unsigned port() { return qEnvironmentVariableIntValue("TARN_TEST_PORT"); }

db::ConnParams clientParams(const QString& database)
{
    db::ConnParams p;
    // The client account goes over TCP to the loopback address, while root below names localhost
    // with a socket path, which the MariaDB client library takes as a socket connection.
    p.host = QStringLiteral("127.0.0.1");
    p.port = port();
    p.user = QStringLiteral("tarn_test");
    p.password = QStringLiteral("tarn_test_pw");
    p.database = database;
    return p;
}

db::ConnParams rootParams(const QString& database)
{
    db::ConnParams p;
    p.host = QStringLiteral("localhost");
    p.unixSocket = serverDir() + QStringLiteral("/sock");
    p.user = QStringLiteral("root");
    p.database = database;
    return p;
}

bool createCompany(const QString& alias, int companyId, const QStringList& extraArgs, QString* error)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    // A test's company is its own fixture: made anew on every run.
    QStringList args{QStringLiteral("--server"), serverDir(), QStringLiteral("--alias"), alias,
                     QStringLiteral("--company-id"), QString::number(companyId), QStringLiteral("--recreate")};
    args << extraArgs;
    // Installs touch the shared schema; tests running at once take turns.
    args.prepend(testenv::sourceDir() + QStringLiteral("/database/install"));
    // Prepending the lock file last puts it first, giving "flock <dir>.install.lock <install>
    // --server …", the order flock needs: lock file, then command and its arguments.
    args.prepend(serverDir() + QStringLiteral(".install.lock"));
    proc.start(QStringLiteral("flock"), args);
    // A run longer than 300000 ms (five minutes), a crash or a non-zero exit all fail; with merged
    // channels readAll holds both stdout and stderr of the installer.
    if (!proc.waitForFinished(300000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        if (error) *error = QString::fromUtf8(proc.readAll()) + proc.errorString();
        return false;
    }
    return true;
}

void allowScripts(db::Connection& c)
{
    // Without a handle, such as after a failed open, nothing is changed.
    if (c.handle()) mysql_set_server_option(c.handle(), MYSQL_OPTION_MULTI_STATEMENTS_ON);
}

bool rootExec(const QString& sqlText, QString* error, const QString& database)
{
    db::Connection c;
    if (!c.open(rootParams(database))) {
        if (error) *error = c.lastError();
        return false;
    }
    // Multi-statement mode must be switched on before exec, or a script with several statements
    // fails.
    allowScripts(c);
    if (c.exec(sqlText) != db::Status::Ok) {
        if (error) *error = c.lastError();
        return false;
    }
    return true;
}

void setLoginDll(TDM_TWO& dm)
{
    const db::ConnParams p = clientParams();
    dm.ipaddr = p.host;
    dm.loginuser = p.user;
    dm.loginpassword = p.password;
    dm.strport = QString::number(p.port);
}

void connectSession(TDM_TWO& dm, const QString& alias)
{
    const db::ConnParams p = clientParams();
    dm.company_alias = alias;
    dm.companydb_alias = QStringLiteral("tarn_") + alias;
    // The schema name is derived from the alias: "uiadmin" gives "tarn_uiadmin".
    dm.setconnectiondef(p.host, p.user, p.password, dm.companydb_alias, QString::number(p.port));
}

} // namespace testdb
