#pragma once
// The company fixture of the database and window tests.
//
// Every test suite gets a company schema of its own: its id and alias are
// derived from the test program and the suite's name, so suites running at
// once on the shared test server never meet, and nobody picks ids by hand.
// A test gets a session of the company's operator (logged in the way the
// main window completes a login: operator, permissions, company record) and
// a recording notifier.
//
//   class Reports : public testsupport::CompanyTest
//   {
//   protected:
//       static void SetUpTestSuite()
//       {
//           ASSERT_TRUE(installCompany({u"--demo"_s}));      // database/install arguments
//           ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
//       }
//   };
//   TEST_F(Reports, X) { dm().…; notifier.messages…; company().scalar(u"select …"_s); }
#include "db/connection.h"
#include "db/resultset.h"
#include "shell/dmtwo.h"
#include "support/recordingnotifier.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// A company schema on the test server, named after a test suite. Its alias
// comes from the name; its id is reserved when it is first installed (from a
// hash of the name, moved on when another company has it or shares its
// demonstration address ranges, which follow the id modulo 1024 and 1000)
// and found again by the name afterwards.
class Company
{
public:
    // The company of the suite that is running (valid in SetUpTestSuite and in tests).
    static Company ofCurrentSuite();
    // The company of a suite of a test program (or a second company of a
    // suite: `suite` + "/other").
    Company(const QString& program, const QString& suite);

    // 0 before the company was installed.
    int id() const;
    QString alias() const { return m_alias; }
    QString schema() const { return QStringLiteral("tarn_") + m_alias; }
    QString name() const { return m_name; }

    // Drops and creates the schema (database/install with `installArgs`, for
    // instance "--demo", "--customers", "30", "--units", "3", "--prepaid", "0")
    // and adds the operator of the sessions. False with the reason in `error`.
    bool install(const QStringList& installArgs = {}, QString* error = nullptr) const;

    // Statements as root in the company schema (fixture data, reading results
    // back). exec and rows report a failure to the running test.
    bool exec(const QString& sqlText) const;
    // First cell of the first row: "<none>" without a row, "NULL" for NULL, "<error>" on failure.
    QString scalar(const QString& sqlText) const;
    db::ResultSet rows(const QString& sqlText) const;

    // Meter addresses of this company: base + n, apart from every other suite's.
    quint64 meterAddress(int n) const;

    // The operator the sessions log in as (every permission, administrator).
    static QString operatorLogin() { return QStringLiteral("tester"); }
    static QString operatorPassword() { return QStringLiteral("admin123"); }
    static QString operatorName() { return QStringLiteral("测试员"); }

private:
    bool reserveId(QString* error) const;

    int m_candidate = 0; // the hash's id
    QString m_alias;
    QString m_name;
};

// A session of the company's operator, as the main window has it after
// login: connection, operator fields and flags, customer views and the
// company record (id, units, prepaid mode). Settings files go to a
// temporary program directory of its own.
class Session
{
public:
    explicit Session(const Company& company);
    TDM_TWO& dm() { return *m_dm; }
    QString programDir() const { return m_dir.path(); }
    // False (the reason in the test's failures) when the operator could not be read.
    bool ok() const { return m_ok; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TDM_TWO> m_dm;
    bool m_ok = false;
};

// Logs the session in the way the login window does (password check included).
int loginWithPassword(TDM_TWO& dm, const Company& company);

// The gtest fixture: the suite's company, and per test a session and a notifier.
class CompanyTest : public ::testing::Test
{
protected:
    static Company company() { return Company::ofCurrentSuite(); }
    // For SetUpTestSuite: installs the suite's company (see Company::install).
    static ::testing::AssertionResult installCompany(const QStringList& installArgs = {});

    void SetUp() override;
    TDM_TWO& dm() { return m_session->dm(); }
    QString programDir() const { return m_session->programDir(); }

    RecordingNotifier notifier;

private:
    std::unique_ptr<Session> m_session;
};

} // namespace testsupport
