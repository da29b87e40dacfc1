#pragma once
// RAII over one MariaDB client connection. Opened with utf8mb4, found-rows
// semantics (affected rows are the rows matched, as the original driver
// reported them), one statement per query (a procedure's several result sets
// are still read), and a fixed sql_mode so that escaping in sql.h is always
// right for it.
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

// Initialises the client library once for the process; every connection
// calls it before it opens, so no thread ever races another doing it.
void initClientLibrary();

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

    // Runs one statement. Every result set it returns is read; the first one
    // is returned in `first` when given.
    Status exec(const QString& sqlText, ResultSet* first = nullptr, qint64* affected = nullptr);
    // Like exec, returning every result set (a CALL returns one per select
    // of the procedure).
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
