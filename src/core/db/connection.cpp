#include "db/connection.h"

#include <errmsg.h>
#include <mutex>
#include <mysql.h>
#include <sys/socket.h>

namespace db {

void initClientLibrary()
{
    // mysql_init would do this on first use, but not safely when two threads
    // open their first connections at once.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

Connection::~Connection() { close(); }

bool Connection::open(const ConnParams& p)
{
    close();
    initClientLibrary();
    m_mysql = mysql_init(nullptr);
    if (!m_mysql) {
        m_lastError = QStringLiteral("out of memory");
        return false;
    }
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &p.connectTimeoutS);
    const unsigned readTimeoutS = p.effectiveReadTimeoutS();
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeoutS);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &readTimeoutS);
    // Fixed for every connection: the escaping in sql.h depends on both. The
    // client's init commands run after the server's init_connect, which may
    // have set another character set (a GBK lead byte before an escaped
    // quote would swallow the backslash).
    mysql_options(m_mysql, MYSQL_INIT_COMMAND, "SET NAMES utf8mb4");
    mysql_options(m_mysql, MYSQL_INIT_COMMAND,
                  "SET SESSION sql_mode='STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'");
    const QByteArray ca = p.tlsCaFile.toLocal8Bit();
    if (!ca.isEmpty()) {
        const my_bool on = 1;
        mysql_options(m_mysql, MYSQL_OPT_SSL_CA, ca.constData());
        mysql_options(m_mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        mysql_options(m_mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    }
    const QByteArray host = p.host.toUtf8();
    const QByteArray user = p.user.toUtf8();
    const QByteArray pass = p.password.toUtf8();
    const QByteArray dbname = p.database.toUtf8();
    const QByteArray sock = p.unixSocket.toUtf8();
    // One statement per query: a text that smuggles in a second statement is
    // refused by the server. Several result sets stay allowed, as a CALL returns them.
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    if (!mysql_real_connect(m_mysql, host.constData(), user.constData(), pass.constData(),
                            dbname.isEmpty() ? nullptr : dbname.constData(), p.port,
                            sock.isEmpty() ? nullptr : sock.constData(), flags)) {
        m_lastErrno = mysql_errno(m_mysql);
        m_lastError = QString::fromUtf8(mysql_error(m_mysql));
        mysql_close(m_mysql);
        m_mysql = nullptr;
        return false;
    }
    m_lastErrno = 0;
    m_lastError.clear();
    if (!checkSession()) {
        const QString why = m_lastError;
        close();
        m_lastError = why;
        return false;
    }
    return true;
}

QString badSessionText() { return QStringLiteral("数据库字符集不正确"); }

QString Connection::sessionProblem(const QString& charsetClient, const QString& charsetConnection,
                                   const QString& charsetResults, const QString& sqlMode)
{
    const QString want = QStringLiteral("utf8mb4");
    if (charsetClient != want || charsetConnection != want || charsetResults != want)
        return QStringLiteral("character_set_client=%1, character_set_connection=%2, character_set_results=%3")
            .arg(charsetClient, charsetConnection, charsetResults);
    // Without backslash escapes a backslash in a value would end up verbatim
    // and a quote after it would close the literal.
    if (sqlMode.split(QLatin1Char(',')).contains(QStringLiteral("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive))
        return QStringLiteral("sql_mode=") + sqlMode;
    return {};
}

bool Connection::checkSession()
{
    ResultSet rs;
    if (exec(QStringLiteral("SELECT @@character_set_client, @@character_set_connection, @@character_set_results, "
                            "@@sql_mode"),
             &rs) != Status::Ok)
        return false;
    const QString problem = rs.rowCount() < 1 ? QStringLiteral("no session values")
                                              : sessionProblem(rs.text(0, 0), rs.text(0, 1), rs.text(0, 2), rs.text(0, 3));
    if (problem.isEmpty()) return true;
    m_lastErrno = 0;
    m_lastError = badSessionText() + QStringLiteral(" (") + problem + QLatin1Char(')');
    return false;
}

void Connection::close()
{
    if (m_mysql) mysql_close(m_mysql);
    m_mysql = nullptr;
}

unsigned long Connection::serverThreadId() const
{
    return m_mysql ? mysql_thread_id(m_mysql) : 0;
}

void Connection::abortFromOtherThread()
{
    if (m_mysql) ::shutdown(int(mysql_get_socket(m_mysql)), SHUT_RDWR);
}

bool Connection::ping()
{
    return m_mysql && mysql_ping(m_mysql) == 0;
}

bool Connection::isConnectionError(unsigned err)
{
    switch (err) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_COMMANDS_OUT_OF_SYNC:
    case 1927: // ER_CONNECTION_KILLED
    case 1053: // ER_SERVER_SHUTDOWN
        return true;
    default:
        return false;
    }
}

bool Connection::isLockConflict(unsigned err)
{
    return err == 1213 /* ER_LOCK_DEADLOCK */ || err == 1205 /* ER_LOCK_WAIT_TIMEOUT */;
}

Status Connection::refuseEmpty()
{
    // sql::format gives an empty text when values and placeholders differ.
    m_lastErrno = 0;
    m_lastError = QStringLiteral("empty statement (values and placeholders did not match)");
    return Status::Failed;
}

Status Connection::fail()
{
    m_lastErrno = m_mysql ? mysql_errno(m_mysql) : CR_SERVER_GONE_ERROR;
    m_lastError = m_mysql ? QString::fromUtf8(mysql_error(m_mysql)) : QStringLiteral("not connected");
    return isConnectionError(m_lastErrno) ? Status::Unreachable : Status::Failed;
}

Status Connection::exec(const QString& sqlText, ResultSet* first, qint64* affected)
{
    std::vector<ResultSet> sets;
    const Status s = execAll(sqlText, first ? &sets : nullptr, affected);
    if (first) *first = sets.empty() ? ResultSet() : std::move(sets.front());
    return s;
}

Status Connection::execAll(const QString& sqlText, std::vector<ResultSet>* sets, qint64* affected)
{
    if (!m_mysql) return fail();
    if (sqlText.isEmpty()) return refuseEmpty();
    const QByteArray q = sqlText.toUtf8();
    if (mysql_real_query(m_mysql, q.constData(), static_cast<unsigned long>(q.size())) != 0) return fail();
    qint64 rows = 0;
    bool failed = false;
    Status st = Status::Ok;
    for (;;) {
        MYSQL_RES* res = mysql_store_result(m_mysql);
        if (res) {
            if (sets) sets->emplace_back(res);
            else mysql_free_result(res);
        } else if (mysql_field_count(m_mysql) == 0) {
            const my_ulonglong n = mysql_affected_rows(m_mysql);
            if (n != static_cast<my_ulonglong>(-1)) rows += qint64(n);
        } else {
            st = fail();
            failed = true;
            break;
        }
        const int more = mysql_next_result(m_mysql);
        if (more == -1) break;
        if (more > 0) {
            // The procedure failed after its first result; the rest is skipped by the server.
            st = fail();
            failed = true;
            break;
        }
    }
    if (affected) *affected = rows;
    return failed ? st : Status::Ok;
}

Status Connection::stream(const QString& sqlText, void* ctx, RowFn fn, QStringList* columns)
{
    if (!m_mysql) return fail();
    if (sqlText.isEmpty()) return refuseEmpty();
    const QByteArray q = sqlText.toUtf8();
    if (mysql_real_query(m_mysql, q.constData(), static_cast<unsigned long>(q.size())) != 0) return fail();
    MYSQL_RES* res = mysql_use_result(m_mysql);
    if (!res) return mysql_field_count(m_mysql) == 0 ? Status::Ok : fail();
    const unsigned n = mysql_num_fields(res);
    if (columns) {
        columns->clear();
        MYSQL_FIELD* f = mysql_fetch_fields(res);
        for (unsigned i = 0; i < n; ++i) *columns << QString::fromUtf8(f[i].name, f[i].name_length);
    }
    bool stopped = false;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        if (!fn(ctx, row, mysql_fetch_lengths(res), n)) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        // Reading the rest would cost as long as the whole list; freeing the
        // result would read it too. The socket goes first, so neither waits.
        ::shutdown(int(mysql_get_socket(m_mysql)), SHUT_RDWR);
        mysql_free_result(res);
        close();
        return Status::Ok;
    }
    Status st = Status::Ok;
    if (mysql_errno(m_mysql) != 0) st = fail();
    mysql_free_result(res);
    while (mysql_next_result(m_mysql) == 0) {
        if (MYSQL_RES* r = mysql_store_result(m_mysql)) mysql_free_result(r);
    }
    return st;
}

} // namespace db
