#pragma once
// Access to the throwaway MariaDB that the test fixture starts.
#include "db/connection.h"

#include <QString>
#include <QStringList>

class TDM_TWO;

namespace testdb {

QString serverDir();
unsigned port();
// The client account the fixture creates (loopback TCP, like the program).
db::ConnParams clientParams(const QString& database = {});
// The server's root over its socket, for setting up fixtures only.
db::ConnParams rootParams(const QString& database = {});
// Runs database/install for a fresh company schema tarn_<alias>.
bool createCompany(const QString& alias, int companyId, const QStringList& extraArgs = {},
                   QString* error = nullptr);
// Lets a fixture connection run scripts of several statements. The program's
// own connections never can: one statement per query is their rule.
void allowScripts(db::Connection& c);
// Runs SQL as root (fixture set-up, several statements allowed); false with
// the error text on failure.
bool rootExec(const QString& sqlText, QString* error = nullptr, const QString& database = {});
// Gives a session what login.dll names: this server and the client account,
// so that getpermisson can log in.
void setLoginDll(TDM_TWO& dm);
// Points a session at the company's schema through the client account.
void connectSession(TDM_TWO& dm, const QString& alias);

} // namespace testdb
