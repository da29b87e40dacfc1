/*
 * Holds the program's shared database, logging and device access. Two connection pools, one for
 * ordinary statements and one built with forLongRuns, take their parameters from setconnectiondef,
 * which must be called before any statement runs. openRecord, executesql and callproc each borrow
 * a connection, record the time of activity, and discard the connection when the server is
 * unreachable so the pool does not reuse it. A one-second timer expires idle pooled connections
 * and, after a quiet spell with no database activity, refreshes the count of unhandled abnormal
 * readings. Settings flags live in base.cfg beside the program, and the serial link is created on
 * first use.
 */
#include "shell/dmtwo.h"

#include "shell/inifile.h"
#include "shell/schema.h"
#include "shell/seriallink.h"

#include <QDir>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QThread>

TDM_TWO::TDM_TWO(const QString& programDir, QObject* parent)
    : QObject(parent), m_programDir(programDir), m_pool(std::make_unique<db::Pool>(db::ConnParams{})),
      m_longPool(std::make_unique<db::Pool>(db::ConnParams{}.forLongRuns()))
{
    m_clock.start();
    // Starting at 0 means the first count refresh comes kExceptRefreshS seconds after start-up if
    // nothing else happens.
    m_lastActivityMs = 0;
    // The count of unhandled abnormal readings is refreshed only after a quiet
    // spell: every database call pushes the refresh back.
    m_idleTimer.setInterval(1000);
    connect(&m_idleTimer, &QTimer::timeout, this, &TDM_TWO::checkIdle);
    m_idleTimer.start();
    // The log file name is fixed from the date at construction.
    m_log.setFileName(LogFile::fileNameFor(m_programDir, QDate::currentDate()));
}

TDM_TWO::~TDM_TWO()
{
    // The timer is stopped first so checkIdle cannot run against pools that are being closed.
    m_idleTimer.stop();
    m_pool->closeIdle();
    m_longPool->closeIdle();
}

void TDM_TWO::setconnectiondef(const QString& server, const QString& user, const QString& password,
                               const QString& database, const QString& port)
{
    // Building on m_dbOptions keeps timeouts and the CA file set earlier by setDatabaseOptions. A
    // port that is empty or not a number falls back to 3306.
    db::ConnParams p = m_dbOptions;
    p.host = server.trimmed();
    bool ok = false;
    const unsigned portNo = port.trimmed().toUInt(&ok);
    p.port = ok ? portNo : 3306;
    p.user = user;
    p.password = password;
    p.database = database;
    m_pool->setParams(p);
    m_longPool->setParams(p.forLongRuns());
}

db::ConnParams TDM_TWO::connectionParams() const
{
    return m_pool->params();
}

void TDM_TWO::setDatabaseOptions(unsigned readTimeoutS, unsigned longReadTimeoutS, const QString& caFile)
{
    m_dbOptions.readTimeoutS = readTimeoutS;
    m_dbOptions.longReadTimeoutS = longReadTimeoutS;
    m_dbOptions.tlsCaFile = caFile;
    // The options go both into m_dbOptions, for later calls to setconnectiondef, and into the
    // current parameters, so the host and login stay unchanged.
    db::ConnParams p = m_pool->params();
    p.readTimeoutS = readTimeoutS;
    p.longReadTimeoutS = longReadTimeoutS;
    p.tlsCaFile = caFile;
    m_pool->setParams(p);
    m_longPool->setParams(p.forLongRuns());
}

void TDM_TWO::touchActivity()
{
    m_lastActivityMs = m_clock.elapsed();
}

db::PooledConnection TDM_TWO::getconnection()
{
    QString err;
    // A failed acquire gives an empty handle, and the error text is logged at level 2.
    db::PooledConnection c = m_pool->acquire(&err);
    if (!c) mylog(2, err + QStringLiteral("Connect Error"));
    return c;
}

db::PooledConnection TDM_TWO::getlongconnection()
{
    QString err;
    db::PooledConnection c = m_longPool->acquire(&err);
    if (!c) mylog(2, err + QStringLiteral("Connect Error"));
    return c;
}

int TDM_TWO::openRecord(Query& q, const QString& strsql, bool logStatement)
{
    // Closing q first means a failed call never leaves the previous result set readable.
    q.close();
    touchActivity();
    db::PooledConnection c = getconnection();
    if (!c) return kUnreachable;
    const db::Status st = c->exec(strsql, &q.m_rs);
    // Activity is recorded again after the call, so a slow query still counts as recent.
    touchActivity();
    if (st == db::Status::Unreachable) {
        c.discard();
        q.close();
        return kUnreachable;
    }
    if (st == db::Status::Failed) {
        logFailedStatement(strsql, c->lastError(), logStatement);
        q.close();
        return kFailed;
    }
    const int n = q.m_rs.rowCount();
    // With no rows q is closed and 0 is returned; otherwise the cursor starts at the first row and
    // the row count is returned.
    if (n <= 0) {
        q.close();
        return 0;
    }
    q.m_pos = 0;
    return n;
}

int TDM_TWO::executesql(const QString& strsql, bool isnewconnected, bool logStatement)
{
    Q_UNUSED(isnewconnected); // every statement runs on a connection of its own
    touchActivity();
    db::PooledConnection c = getconnection();
    if (!c) return kUnreachable;
    qint64 affected = 0;
    // On success the affected row count is returned.
    const db::Status st = c->exec(strsql, nullptr, &affected);
    touchActivity();
    if (st == db::Status::Unreachable) {
        // The statement may have been carried out before the answer was lost:
        // the caller looks before it says "not done".
        logFailedStatement(strsql, c->lastError(), logStatement);
        c.discard();
        return kUnreachable;
    }
    if (st != db::Status::Ok) {
        logFailedStatement(strsql, c->lastError(), logStatement);
        return kFailed;
    }
    return int(affected);
}

int TDM_TWO::callproc(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn,
                      std::vector<db::ResultSet>* resultSets)
{
    const db::ProcCall call = db::procCall(name, args, resvalIn);
    // A call that cannot be built is logged and fails without touching a connection.
    if (!call.isValid()) {
        mylog(2, call.error);
        return schema::kProcCallFailed;
    }
    touchActivity();
    db::PooledConnection c = getconnection();
    if (!c) return schema::kProcCallFailed;
    const db::ProcOutcome r = db::runProcCall(*c, call, resultSets);
    touchActivity();
    if (r.status != db::Status::Ok) {
        mylog(2, call.proc->name + QStringLiteral(": ") + r.error);
        if (r.status == db::Status::Unreachable) c.discard();
        return schema::kProcCallFailed;
    }
    return r.result;
}

void TDM_TWO::logFailedStatement(const QString& statement, const QString& error, bool withStatement)
{
    // The error text is always logged, while the statement itself appears only when withStatement
    // is set.
    mylog(2, (withStatement ? shell::loggableStatement(statement) : QStringLiteral("(statement withheld)")) +
                 QStringLiteral(" -- ") + error);
}

void TDM_TWO::mylog(int level, const QString& logstr)
{
    m_log.write(level, logstr);
}

void TDM_TWO::operatelog(int operateid, const QString& logstr)
{
    if (FNameIP.isEmpty()) {
        QString ip;
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                ip = a.toString();
                break;
            }
        }
        if (ip.isEmpty()) ip = QStringLiteral("127.0.0.1");
        FNameIP = QHostInfo::localHostName().left(15) + QLatin1Char(' ') + ip;
    }
    executesql(sql::format(u"insert into error_log(workno,errormemo,errorid,edittime) value(?,?,?,now())",
                           {globalusername, FNameIP + QLatin1Char(' ') + logstr, operateid}));
}

bool TDM_TWO::getauths(int authsindex) const
{
    // Any index outside the loaded rights gives false.
    if (authsindex < 0 || authsindex >= int(globalarryauths.size())) return false;
    return globalarryauths[size_t(authsindex)];
}

QString TDM_TWO::baseCfgPath() const
{
    return QDir(m_programDir).filePath(QStringLiteral("base.cfg"));
}

bool TDM_TWO::getdefaultvalue(const QString& itemstr) const
{
    IniFile ini(baseCfgPath());
    // A missing entry reads as true.
    return ini.boolValue(QStringLiteral("baserec"), itemstr, true);
}

void TDM_TWO::Setdefaultvalue(const QString& itemstr, bool value)
{
    IniFile ini(baseCfgPath());
    ini.setBool(QStringLiteral("baserec"), itemstr, value);
    // The file is reread, changed and saved whole, and a failed save is only logged.
    if (!ini.saveAs(baseCfgPath())) mylog(2, QStringLiteral("cannot write ") + baseCfgPath());
}

SerialLink& TDM_TWO::comm()
{
    if (!m_comm) {
        // The link is parented to this object and created once; its log lines go to the same log
        // through mylog.
        m_comm = new SerialLink(this);
        m_comm->setLogger([this](int level, const QString& text) { mylog(level, text); });
    }
    // The settings window may have changed the fields since the last use.
    m_comm->setSettings({mCommName, mBaudRate, mDataSize, mStopBits, mParity});
    return *m_comm;
}

QString TDM_TWO::ReadCommonContent(const QString& Section, const QString& Ident, const QString& Default)
{
    Q_UNUSED(Section);
    Q_UNUSED(Ident);
    Query q;
    // Section and Ident are ignored: the value always comes from the first selfparams row, and
    // Default is returned when there is no row or the query fails.
    if (openRecord(q, QStringLiteral("select lastchargeid from selfparams limit 1")) > 0) return q.value(u"lastchargeid");
    return Default;
}

bool TDM_TWO::WriteCommonContent(const QString& Section, const QString& Ident, const QString& value)
{
    Q_UNUSED(Section);
    Q_UNUSED(Ident);
    // Row id 1 is inserted or updated in place, and any result of at least 0 counts as success.
    return executesql(sql::format(u"insert into selfparams(id,lastchargeid) value(1,?) on duplicate key update "
                                  u"lastchargeid = values(lastchargeid)",
                                  {value})) >= 0;
}

void TDM_TWO::displayNoDealedExceptcount()
{
    Query q;
    const int n = openRecord(q, QStringLiteral("select count(*) as counts from except_log inner join customer on "
                                               "(customer.id = except_log.customer_id) where isdealed = 0"));
    // Only abnormal rows whose customer exists are counted. A failed query counts as 0 and clears
    // the label.
    const qint64 count = n > 0 ? q.intValue(u"counts") : 0;
    Q_EMIT exceptLabelChanged(count < 1 ? QString() : QStringLiteral("未处理异常数:") + QString::number(count));
}

QString TDM_TWO::getnfcvendorno() const
{
    // The company id is zero-padded to 4 digits (7 gives "0007"), and longer ids are kept whole.
    const QString id = QString::number(gcompanyid).rightJustified(4, QLatin1Char('0'));
    // The key part starts at the sixth character of gVendorCardkey; gnfcfiller is used when that
    // key is empty.
    const QString key = gVendorCardkey.isEmpty() ? gnfcfiller : gVendorCardkey.mid(5);
    return QStringLiteral("1") + id + key;
}

void TDM_TWO::checkIdle()
{
    // Only the ordinary pool expires idle connections here.
    m_pool->expireIdle();
    if (companydb_alias.isEmpty()) return; // not logged in yet
    if (m_clock.elapsed() - m_lastActivityMs >= qint64(kExceptRefreshS) * 1000) {
        displayNoDealedExceptcount();
        // Recording activity after the refresh makes the next one wait a full quiet spell instead
        // of firing every second.
        touchActivity();
    }
}
