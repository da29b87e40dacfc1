#pragma once
// The session object: the program's single way to the database, the local
// log and the operator log, and the holder of the workstation settings and the
// operator and company state every window reads.
#include "db/pool.h"
#include "db/proccall.h"
#include "db/sql.h"
#include "shell/logfile.h"
#include "shell/schema.h"
#include "shell/settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

class SerialLink;

// A query's rows, kept after the connection has gone back to the pool.
class Query
{
public:
    int recordCount() const { return m_rs.rowCount(); }
    bool isOpen() const { return m_rs.isValid(); }
    bool eof() const { return !isOpen() || m_pos >= m_rs.rowCount(); }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    int recNo() const { return m_pos; }
    void moveTo(int row) { m_pos = row; }
    void close() { m_rs = db::ResultSet(); m_pos = 0; }

    bool hasField(QStringView name) const { return m_rs.columnIndex(name) >= 0; }
    QString value(QStringView field) const { return m_rs.text(m_pos, m_rs.columnIndex(field)); }
    qint64 intValue(QStringView field, qint64 def = 0) const
    {
        return m_rs.toInt64(m_pos, m_rs.columnIndex(field), def);
    }
    bool isNull(QStringView field) const { return m_rs.isNull(m_pos, m_rs.columnIndex(field)); }
    QString value(int col) const { return m_rs.text(m_pos, col); }
    const db::ResultSet& result() const { return m_rs; }
    db::ResultSet& result() { return m_rs; }

private:
    friend class TDM_TWO;
    db::ResultSet m_rs;
    int m_pos = 0;
};

// Arguments of a stored procedure by parameter name.
using ProcArgs = db::ProcArgs;

class TDM_TWO : public QObject
{
    Q_OBJECT
public:
    explicit TDM_TWO(const QString& programDir, QObject* parent = nullptr);
    ~TDM_TWO() override;

    QString programDir() const { return m_programDir; }

    // --- connection definition and database access
    // The definition every connection of the session uses. The database user
    // is the dedicated client account named in the installation, never root.
    void setconnectiondef(const QString& server, const QString& user, const QString& password,
                          const QString& database, const QString& port);
    db::ConnParams connectionParams() const;
    // Read time-outs (interactive and long runs) and the server's CA file
    // (TLS when not empty) of every connection; from install.cfg [database].
    void setDatabaseOptions(unsigned readTimeoutS, unsigned longReadTimeoutS, const QString& caFile);
    // A live connection of the pool, or an empty one (the failure is logged).
    db::PooledConnection getconnection();
    // The same for a long run (settlement, exports, large lists): a pool of
    // its own whose connections wait the long read time-out.
    db::PooledConnection getlongconnection();

    // Result codes of openRecord and executesql (and of db::Transaction).
    static constexpr int kFailed = -1;      // the statement failed (logged with its text)
    static constexpr int kUnreachable = -2; // the server could not be reached

    // Record count (> 0, positioned on the first row), 0 for none (closed),
    // kFailed, or kUnreachable.
    int openRecord(Query& q, const QString& strsql, bool logStatement = true);
    // Rows affected (rows matched); kFailed when the statement failed,
    // kUnreachable when the server could not be reached or the connection
    // broke before the answer came (the statement may then have been carried
    // out: look before reporting it as not done). Failures are logged.
    int executesql(const QString& strsql, bool isnewconnected = true, bool logStatement = true);
    // Calls a stored procedure by name with its arguments by parameter name,
    // in the order the procedure declares them (db/proccall.h). Returns
    // resval1 (1 when the procedure has none); schema::kProcCallFailed when
    // the call raised an error or the server is unreachable (logged).
    // `resvalIn` is the in-value of an INOUT resval1.
    int callproc(const QString& name, const ProcArgs& args, std::optional<qint64> resvalIn = {},
                 std::vector<db::ResultSet>* resultSets = nullptr);
    db::Pool& pool() { return *m_pool; }
    // Marks database activity: the unhandled-exception count waits for quiet.
    void touchActivity();

    // --- login (implemented with the login window's logic)
    // Connects to the company of `comalias` and checks the operator. 1 on
    // success (operator fields and permission flags set, login logged); 0 no
    // such operator or wrong password; -1 failed statement; -2 unreachable.
    int getpermisson(const QString& username, const QString& password, const QString& comalias);

    // --- logs
    void mylog(int level, const QString& logstr);
    // A failed statement in the log: its first 2 KB with identity-card and
    // mobile numbers masked (shell::loggableStatement), and the server's error.
    void logFailedStatement(const QString& statement, const QString& error, bool withStatement = true);
    void operatelog(int operateid, const QString& logstr);
    LogFile& logFile() { return m_log; }

    // --- permissions and settings
    bool getauths(int authsindex) const;
    bool getdefaultvalue(const QString& itemstr) const;
    void Setdefaultvalue(const QString& itemstr, bool value);
    QString ReadCommonContent(const QString& Section, const QString& Ident, const QString& Default);
    bool WriteCommonContent(const QString& Section, const QString& Ident, const QString& value);
    // Refreshes the exception label text (emits exceptLabelChanged).
    void displayNoDealedExceptcount();
    QString getnfcvendorno() const;
    // The serial link to the card writer (the session's Comm), with the
    // session's serial settings; its traces and errors go to the local log.
    SerialLink& comm();

    // --- fields read by every window (names kept from the original program).
    // Settings start from the defaults of their files (shell/settings.h) and
    // take the files' values at start-up (session::applyStartupSettings).
    QString ipaddr, loginuser, loginpassword, strport;
    QString company_alias, companydb_alias;
    int globaluserid = 0;
    QString globalusername;
    int globaluserisvalid = 0, globaluserisadmin = 0;
    std::array<bool, 65> globalarryauths{};
    int globalmaxreadcount = kBaseDefaults.globalmaxreadcount;
    int gareadiscontent = kBaseDefaults.gareadiscontent;
    int glocationtype = kBaseDefaults.glocationtype;
    QString gsystemtitle = kBaseDefaults.gsystemtitle;
    int gtotalcolor = kBaseDefaults.gtotalcolor;
    int gprintcount = kBaseDefaults.gprintcount;
    int gistitlecompany = kBaseDefaults.gistitlecompany;
    int gfontsize = kBaseDefaults.fontSize;
    int gdirectprintindex = kBaseDefaults.directPrintIndex;
    bool gIsDirectSendCmd = kBaseDefaults.gIsDirectSendCmd;
    bool gisimeswitch = kBaseDefaults.isImeSwitch;
    bool gdetaildisplay = kBaseDefaults.detailDisplay; // "DETAIL_DISPLAY", read once at start-up
    QString gcsvencoding = kBaseDefaults.csvEncoding;  // "CsvEncoding": see csvEncoding() in exchange
    int glargechargeyuan = kBaseDefaults.largeChargeYuan; // "LargeChargeYuan": top-ups above it are confirmed
    QString gnbiotdomain, gnbiotdir;
    bool gIsSupportSyncBalanceDate = false;
    QString gSupportUploadMiddleIPPORT;
    QString gcustominfostr = QString::fromUtf16(schema::kCustomerInfoCheck);
    QString gcustomcountstr = QString::fromUtf16(schema::kBuildingTreeCheck);
    int gisprepayment = 1, gcompanyid = 0, gVendorid = 0, guints = 0;
    int gisforward = 0, gforwardport = 0;
    QString gforwardaddr, gVendorCardkey;
    QString gnfcfiller = kInstallDefaults.nfcFiller;
    QString AepHost, AepPort, apiKey;
    QString mCommName = kSerialDefaults.mCommName, mBaudRate = kSerialDefaults.mBaudRate,
            mDataSize = kSerialDefaults.mDataSize, mStopBits = kSerialDefaults.mStopBits,
            mParity = kSerialDefaults.mParity;
    QString FNameIP;

Q_SIGNALS:
    // The text of the main window's exception label (empty clears it).
    void exceptLabelChanged(const QString& text);

private:
    void checkIdle();
    QString baseCfgPath() const;

    QString m_programDir;
    std::unique_ptr<db::Pool> m_pool;
    std::unique_ptr<db::Pool> m_longPool;
    db::ConnParams m_dbOptions; // time-outs and TLS; the rest comes from setconnectiondef
    LogFile m_log;
    SerialLink* m_comm = nullptr;
    QTimer m_idleTimer;
    std::atomic<qint64> m_lastActivityMs{0};
    QElapsedTimer m_clock;
    // Seconds of database quiet before the exception count is refreshed.
    static constexpr int kExceptRefreshS = 300;
};
