/*
 * Manages a database server of its own for a test through scripts/dbserver, run with start or stop
 * and the server's directory; the destructor always stops it. install runs database/install
 * against that directory, and kill ends the process named in its pid file. Root connects over the
 * directory's socket, clients over TCP on the server's port.
 */
#include "privateserver.h"

#include "testdb.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <csignal>

namespace testdb {

// The offset keeps this server's port apart from the port testdb::port() gives.
PrivateServer::PrivateServer(int portOffset) : m_port(QString::number(testdb::port() + unsigned(portOffset))) {}

PrivateServer::~PrivateServer() { run({QStringLiteral("stop"), m_dir.path()}); }

bool PrivateServer::start(const QStringList& options)
{
    return run(QStringList{QStringLiteral("start"), m_dir.path(), m_port} + options);
}

bool PrivateServer::install(const QStringList& args, const QByteArray& input, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(testenv::sourceDir() + QStringLiteral("/database/install"),
            QStringList{QStringLiteral("--server"), m_dir.path()} + args);
    // The input goes to the installer's standard input, which is then closed so the installer
    // reads to its end.
    p.write(input);
    p.closeWriteChannel();
    // Waits up to five minutes; output is read once the process has finished.
    const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromUtf8(p.readAll());
    return ok;
}

void PrivateServer::kill()
{
    QFile f(m_dir.path() + QStringLiteral("/pid"));
    if (f.open(QIODevice::ReadOnly)) {
        const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
        // The pid > 0 check matters: kill with 0 would signal this process's own group.
        if (pid > 0) ::kill(pid, SIGKILL);
    }
}

db::ConnParams PrivateServer::rootParams(const QString& database) const
{
    db::ConnParams p;
    p.host = QStringLiteral("localhost");
    p.unixSocket = m_dir.path() + QStringLiteral("/sock");
    p.user = QStringLiteral("root");
    p.database = database;
    return p;
}

db::ConnParams PrivateServer::clientParams(const QString& user, const QString& password,
                                           const QString& database) const
{
    db::ConnParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_port.toUInt();
    p.user = user;
    p.password = password;
    p.database = database;
    return p;
}

bool PrivateServer::run(const QStringList& args)
{
    QProcess p;
    p.start(testenv::sourceDir() + QStringLiteral("/scripts/dbserver"), args);
    // False on a two-minute timeout or a non-zero exit code.
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

} // namespace testdb
