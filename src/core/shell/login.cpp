#include "shell/login.h"

#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/inifile.h"
#include "shell/logfile.h"
#include "shell/schema.h"
#include "shell/session.h"
#include "shell/settings.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sodium.h>

using namespace Qt::StringLiterals;

namespace login {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Equal-length digests, so the comparison takes the same time whatever the
// lengths and contents of the two texts.
bool sameTextConstantTime(const QByteArray& a, const QByteArray& b)
{
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.constData()), size_t(a.size()),
                       nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()),
                       nullptr, 0);
    const bool same = sodium_memcmp(da, db, sizeof da) == 0;
    sodium_memzero(da, sizeof da);
    sodium_memzero(db, sizeof db);
    return same;
}

const QString kAliasKey = u"Alias"_s;

// Replaces a password stored as typed by its hash. The client account cannot
// write the operator table; the procedure changes the row only while it
// still holds the text whose SHA-256 is given, so the password itself never
// enters an SQL text.
void upgradeStoredPassword(TDM_TWO& dm, qint64 id, const QString& password)
{
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) return;
    QByteArray pw = password.toUtf8();
    const QString typedSha = QString::fromLatin1(QCryptographicHash::hash(pw, QCryptographicHash::Sha256).toHex());
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (dm.callproc(u"OPERATOR_HASH_PASSWORD"_s,
                    {{u"user_id1"_s, id}, {u"typed_sha1"_s, typedSha}, {u"password1"_s, hash}}) <= 0)
        dm.mylog(2, u"password of operator %1 could not be stored as a hash"_s.arg(id));
}

// Section names cannot hold brackets or line breaks without breaking the file.
bool isStorableName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        if (c == u'[' || c == u']' || c == u'\r' || c == u'\n') return false;
    }
    return true;
}

} // namespace

QString hashPassword(const QString& password)
{
    if (!sodiumReady()) return {};
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0) return {};
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(u"$argon2"_s);
}

bool verifyPassword(const QString& stored, const QString& typed, bool* upgrade)
{
    if (upgrade) *upgrade = false;
    // An empty password is no password: it never opens an account, whatever
    // the row holds.
    if (stored.isEmpty() || typed.isEmpty()) return false;
    if (!sodiumReady()) return false;
    QByteArray pw = typed.toUtf8();
    bool ok = false;
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        ok = crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
    } else {
        ok = sameTextConstantTime(stored.toUtf8(), pw);
        if (ok && upgrade) *upgrade = true;
    }
    sodium_memzero(pw.data(), size_t(pw.size()));
    return ok;
}

bool prepareSession(TDM_TWO& dm, const QString& comalias)
{
    const QString schemaName = schema::companySchema(comalias);
    if (schemaName.isEmpty()) return false;
    dm.logFile().setFileName(LogFile::fileNameFor(dm.programDir(), QDate::currentDate()));
    dm.company_alias = comalias.trimmed();
    dm.companydb_alias = schemaName;
    // The installation's own client account; its password never leaves the session.
    dm.setconnectiondef(dm.ipaddr, dm.loginuser, dm.loginpassword, dm.companydb_alias, dm.strport);
    return true;
}

int checkOperator(TDM_TWO& dm, const QString& username, const QString& password)
{
    if (!sql::isIdentifier(dm.companydb_alias)) return kWrong;
    // Refused before anything is read: no row can match an empty password.
    if (password.isEmpty()) return kWrong;
    // Without a server from login.dll the client library would try a local
    // server of its own choosing; report the server as unreachable instead.
    if (dm.ipaddr.trimmed().isEmpty()) return kUnreachable;
    Query q;
    const QString text =
        sql::format(u"select id, password, username, isvalid, isadmin, auths from tarn.my_users where loginname = ? "
                    u"and company_id = "_s +
                        dm.companydb_alias + u".get_company_id()"_s,
                    {username});
    const int n = dm.openRecord(q, text);
    if (n <= 0) return n;

    // The login name should be unique in a company; if it is not, the first
    // row whose password matches is the operator.
    for (q.first(); !q.eof(); q.next()) {
        // A NULL password never matched anything typed.
        if (q.isNull(u"password")) continue;
        bool upgrade = false;
        if (!verifyPassword(q.value(u"password"), password, &upgrade)) continue;
        const qint64 id = q.intValue(u"id");
        if (upgrade) upgradeStoredPassword(dm, id, password);
        dm.globalusername = q.value(u"username");
        dm.globaluserid = int(id);
        dm.globaluserisvalid = int(q.intValue(u"isvalid"));
        dm.globaluserisadmin = int(q.intValue(u"isadmin"));
        session::parseauths(dm.globalarryauths, q.value(u"auths"), true);
        q.close();
        dm.operatelog(999, u"登录"_s);
        return kLoggedIn;
    }
    return kWrong;
}

QString failureText(int code)
{
    if (code == kUnreachable) return u"服务器连接不上，请确认网络正常！"_s;
    return u"用户或密码输入不正确！"_s;
}

AutoSave autosaveFlags(int autosavepass)
{
    AutoSave a;
    a.user = (autosavepass % 2) != 0;
    a.password = autosavepass > 2;
    return a;
}

int readAutosavepass(const QString& programDir)
{
    const IniFile ini(QDir(programDir).filePath(kBaseCfg));
    return ini.intValue(kBaseSection, u"autosavepass"_s, 0);
}

QString keychainKey(const QString& name, const QString& alias)
{
    return name.trimmed() + u'@' + alias.trimmed();
}

LoginMemory::LoginMemory(const QString& programDir) : m_path(QDir(programDir).filePath(u"login.cfg"_s)) {}

QStringList LoginMemory::operatorsNewestFirst() const
{
    const IniFile ini(m_path);
    QStringList names = ini.sections();
    std::reverse(names.begin(), names.end());
    names.removeAll(QString());
    return names;
}

QString LoginMemory::aliasOf(const QString& name) const
{
    const IniFile ini(m_path);
    return ini.value(name.trimmed(), kAliasKey);
}

bool LoginMemory::contains(const QString& name) const
{
    const IniFile ini(m_path);
    return ini.hasSection(name.trimmed());
}

bool LoginMemory::remember(const QString& name, const QString& alias)
{
    const QString n = name.trimmed();
    if (!isStorableName(n)) {
        m_error = u"用户名不能保存"_s;
        return false;
    }
    IniFile ini(m_path);
    // Erasing first moves the operator to the end of the file: the newest.
    // Passwords that older versions kept in this file go with it.
    ini.eraseSection(n);
    ini.setValue(n, kAliasKey, alias);
    if (!ini.saveAs(m_path)) {
        m_error = ini.errorString();
        return false;
    }
    return true;
}

bool LoginMemory::forget(const QString& name)
{
    IniFile ini(m_path);
    if (!ini.hasSection(name.trimmed())) return true;
    ini.eraseSection(name.trimmed());
    if (!ini.saveAs(m_path)) {
        m_error = ini.errorString();
        return false;
    }
    return true;
}

} // namespace login

int TDM_TWO::getpermisson(const QString& username, const QString& password, const QString& comalias)
{
    if (!login::prepareSession(*this, comalias)) return login::kWrong;
    return login::checkOperator(*this, username, password);
}
