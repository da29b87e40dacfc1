#pragma once
// RAII over one MariaDB client connection. Opened with utf8mb4, found-rows
// semantics (affected rows are the rows matched, as the original driver
// reported them), one statement per query (a procedure's several result sets
// are still read), and a fixed sql_mode so that escaping in sql.h is always
// right for it. The session's character set and sql_mode are set after the
// server's own start-up command (init_connect) and then read back: a
// connection whose session would make that escaping wrong is refused
// ("数据库字符集不正确") instead of used.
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
    // An interactive statement gives up after this long without an answer,
    // so a server that stops answering does not hold a window for minutes.
    unsigned readTimeoutS = 30;
    // Long runs (settlement, exports, large lists) wait this long instead.
    unsigned longReadTimeoutS = 600;
    bool longRun = false;
    // CA certificate (PEM) of the server: when set, the connection uses TLS
    // and the server's certificate and name are verified against it.
    QString tlsCaFile;

    unsigned effectiveReadTimeoutS() const { return longRun ? longReadTimeoutS : readTimeoutS; }
    ConnParams forLongRuns() const
    {
        ConnParams p = *this;
        p.longRun = true;
        return p;
    }
};

// The text of a refused session (character set or sql_mode wrong for the escaping).
QString badSessionText();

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
    // The callback gets the row's cells and their lengths; return false to
    // stop. A stopped stream does not read the rest of the rows: the
    // connection is closed instead (the server ends the query when it next
    // writes), so the caller gets it back closed and the pool drops it.
    using RowFn = bool (*)(void* ctx, char** row, unsigned long* lengths, unsigned columns);
    Status stream(const QString& sqlText, void* ctx, RowFn fn, QStringList* columns = nullptr);

    // Reads the session's character sets and sql_mode and checks them
    // against what sql.h relies on; false (lastError() says why) when they
    // differ. open() does this once for every connection.
    bool checkSession();
    // What is wrong with these session values for the escaping; empty when nothing.
    static QString sessionProblem(const QString& charsetClient, const QString& charsetConnection,
                                  const QString& charsetResults, const QString& sqlMode);

    // The server's id of this connection (for KILL QUERY from another one).
    unsigned long serverThreadId() const;
    // Breaks the connection's socket from another thread: a statement that
    // waits for the server on it returns at once with a lost connection. The
    // owning thread still closes the connection.
    void abortFromOtherThread();

    QString lastError() const { return m_lastError; }
    unsigned lastErrno() const { return m_lastErrno; }
    MYSQL* handle() const { return m_mysql; }

    // Whether an error number means the server went away (not a statement fault).
    static bool isConnectionError(unsigned err);
    // A deadlock (1213) or a lock wait that timed out (1205): the statement's
    // transaction was rolled back and the same statement may simply be sent
    // again.
    static bool isLockConflict(unsigned err);

private:
    Status fail();
    Status refuseEmpty();
    MYSQL* m_mysql = nullptr;
    QString m_lastError;
    unsigned m_lastErrno = 0;
};

} // namespace db
