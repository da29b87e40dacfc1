#pragma once
// Login: checking an operator against the shared operator table, the
// password hashes, and the workstation's memory of operators ("login.cfg").
//
// Passwords are kept in the operator table as Argon2id hashes and checked in
// the client, so a password never enters an SQL text. Rows written before the
// hashes still hold the password as typed (database/install hashes them once
// per server; rows added past it by hand are caught here): they are compared
// in constant time and replaced by a hash at the first successful login,
// through a procedure, since the client account cannot write the operator
// table. An empty password, typed or stored, never logs in.
#include <QString>
#include <QStringList>

class TDM_TWO;

namespace login {

// ---- password hashes

// "$argon2id$..." of the password (UTF-8), or empty when hashing failed.
QString hashPassword(const QString& password);
// Whether a stored value is a hash rather than a password as typed.
bool isPasswordHash(const QString& stored);
// Checks a typed password against a stored value (hash or text as typed).
// *upgrade is set when it matched a stored text that should become a hash.
// False whenever either of them is empty.
bool verifyPassword(const QString& stored, const QString& typed, bool* upgrade = nullptr);

// ---- the check

// Result codes of getpermisson: 1 logged in, 0 wrong operator or password,
// -1 failed statement, -2 server or company schema unreachable.
inline constexpr int kLoggedIn = 1;
inline constexpr int kWrong = 0;
inline constexpr int kUnreachable = -2;

// Steps of the check that need no database: the day's log file, the company
// alias and schema, the connection definition (the installation's client
// account). False when the alias is not a plain name; nothing is changed then.
bool prepareSession(TDM_TWO& dm, const QString& comalias);

// The database part, for a session prepared as above: finds the operator,
// verifies the password, upgrades a stored clear text, sets the operator's
// fields and flags and writes the login to the operator log. Returns the
// code of getpermisson. The login window runs it on its worker thread while
// the window is modal, so nothing else reads the fields it writes.
int checkOperator(TDM_TWO& dm, const QString& username, const QString& password);

// What the login window shows for a failed check.
QString failureText(int code);

// ---- the workstation's memory: "login.cfg"

// base.cfg "autosavepass": odd remembers the operator, above 2 the password too.
struct AutoSave
{
    bool user = false;
    bool password = false;
};
AutoSave autosaveFlags(int autosavepass);
int readAutosavepass(const QString& programDir);

// One section per operator (the name as typed, trimmed) with the company
// alias under "Alias". Sections stay in the order they were last written,
// so the most recent operator is last. Passwords are not kept here.
class LoginMemory
{
public:
    explicit LoginMemory(const QString& programDir);
    QString path() const { return m_path; }

    // Operator names, most recently saved first.
    QStringList operatorsNewestFirst() const;
    QString aliasOf(const QString& name) const;
    bool contains(const QString& name) const;
    // Moves the operator to the end with its alias. False when the file cannot be written.
    bool remember(const QString& name, const QString& alias);
    bool forget(const QString& name);
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

// Key of an operator's remembered password in the desktop keychain.
QString keychainKey(const QString& name, const QString& alias);
inline constexpr char16_t kKeychainService[] = u"tarn-login";

} // namespace login
