#pragma once
// A MariaDB server of one test's own (scripts/dbserver in a temporary
// directory), for tests that kill the server or start it with options the
// shared fixture server must not have.
#include "db/connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testdb {

class PrivateServer
{
public:
    // `portOffset` above the fixture's port: a number no other test uses.
    explicit PrivateServer(int portOffset);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts (the first time: creates) the server; `options` go to mariadbd.
    bool start(const QStringList& options = {});
    // Runs database/install against it with `input` on standard input;
    // false (with the output in *output) when it failed.
    bool install(const QStringList& args, const QByteArray& input = {}, QString* output = nullptr);
    // The server process dies at once, as in a crash or a power cut of the host.
    void kill();

    QString dir() const { return m_dir.path(); }
    QString port() const { return m_port; }
    db::ConnParams rootParams(const QString& database = {}) const;
    // Loopback TCP as `user`, like the program.
    db::ConnParams clientParams(const QString& user, const QString& password, const QString& database = {}) const;

private:
    bool run(const QStringList& args);
    QTemporaryDir m_dir;
    QString m_port;
};

} // namespace testdb
