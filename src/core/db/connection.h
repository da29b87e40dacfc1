#pragma once
// RAII over one MariaDB client connection. Opened with utf8mb4, found-rows
// semantics (affected rows are the rows matched, as the original driver
// reported them), multi-statements and multi-results, and a fixed sql_mode so
// that escaping in sql.h is always right for it.
#include "db/resultset.h"

#include <QString>
#include <vector>

typedef struct st_mysql MYSQL;

namespace db {

struct ConnParams
{
    QString host = QStringLiteral("127.0.0.1");
    unsigned port = 3306;
    QString user;
    QString password;
    QString database;       // default schema; empty for none
    QString unixSocket;     // used when host is "localhost"
    unsigned connectTimeoutS = 5;
    unsigned readTimeoutS = 600;
};

// Outcome of one statement, in the program's codes.
enum class Status { Ok, Failed, Unreachable };

class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(const ConnParams& p);
    void close();
    bool isOpen() const { return m_mysql != nullptr; }
    bool ping();

    // Runs one text (possibly several statements). The result sets of all of
    // them are read; the first one is returned in `first` when given.
    Status exec(const QString& sqlText, ResultSet* first = nullptr, qint64* affected = nullptr);
    // Like exec, returning every result set (used for procedure calls).
    Status execAll(const QString& sqlText, std::vector<ResultSet>* sets, qint64* affected = nullptr);

    // Streams one result set row by row without holding it all (large lists).
    // The callback gets the row's cells and their lengths; return false to stop.
    using RowFn = bool (*)(void* ctx, char** row, unsigned long* lengths, unsigned columns);
    Status stream(const QString& sqlText, void* ctx, RowFn fn, QStringList* columns = nullptr);

    QString lastError() const { return m_lastError; }
    unsigned lastErrno() const { return m_lastErrno; }
    MYSQL* handle() const { return m_mysql; }

    // Whether an error number means the server went away (not a statement fault).
    static bool isConnectionError(unsigned err);

private:
    Status fail();
    MYSQL* m_mysql = nullptr;
    QString m_lastError;
    unsigned m_lastErrno = 0;
};

} // namespace db
