// The client's table of stored procedures against the procedures a freshly
// installed company schema defines: the client places arguments by position,
// so a parameter added, dropped, renamed or moved in the SQL must show here.
// And a transaction of the client only calls the procedures that join it.
#include "db/connection.h"
#include "db/transaction.h"
#include "shell/dmtwo.h"
#include "shell/schema.h"
#include "support/company.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {


// Procedures the client's table names that the database does not define yet;
// the work that needs each one brings its SQL. Listed, not failed on: a name
// missing from the SQL and from this list is a typo in the table.
const QSet<QString> kNotDefinedYet{
    u"import_init_data"_s,        u"Check_SynchroData"_s,
    u"IMPORT_CUSTOMERINFO"_s,     u"IMPORT_CUSTOMERINFO_MONEY"_s,
};

class ProcedureTable : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installCompany()); }
};

struct Param
{
    QString name;
    QString mode;
};

TEST_F(ProcedureTable, ParametersMatchTheInstalledProcedures)
{
    const db::ResultSet rs = company().rows(
        u"select r.routine_name, p.parameter_name, p.parameter_mode "
        u"from information_schema.routines r left join information_schema.parameters p "
        u"on p.specific_schema = r.routine_schema and p.specific_name = r.routine_name "
        u"and p.routine_type = r.routine_type and p.ordinal_position > 0 "
        u"where r.routine_schema = '"_s + company().schema() + u"' and r.routine_type = 'PROCEDURE' "
        u"order by r.routine_name, p.ordinal_position"_s);
    // Routine names compare without case, as the server resolves them.
    QHash<QString, QList<Param>> installed;
    for (int r = 0; r < rs.rowCount(); ++r) {
        QList<Param>& params = installed[rs.text(r, 0).toLower()];
        if (!rs.isNull(r, 1)) params.append({rs.text(r, 1), rs.text(r, 2)});
    }
    ASSERT_FALSE(installed.isEmpty());

    QStringList compared, notYet;
    for (const schema::Procedure& proc : schema::procedures()) {
        const auto it = installed.constFind(proc.name.toLower());
        if (it == installed.cend()) {
            EXPECT_TRUE(kNotDefinedYet.contains(proc.name))
                << proc.name.toStdString() << " is neither installed nor known to be still missing";
            notYet << proc.name;
            continue;
        }
        compared << proc.name;
        QStringList names;
        for (const Param& p : *it) names << p.name;
        EXPECT_EQ(names, proc.params) << proc.name.toStdString() << ": installed (" << names.join(u',').toStdString()
                                      << ")";
        if (proc.hasResval && !it->isEmpty() && names.contains(u"resval1"_s)) {
            EXPECT_EQ((*it)[int(names.indexOf(u"resval1"_s))].mode, u"INOUT"_s) << proc.name.toStdString();
        }
    }
    EXPECT_FALSE(compared.isEmpty());
    std::printf("procedures compared with the installed schema: %s\n", qPrintable(compared.join(u' ')));
    std::printf("procedures in the client's table not defined by the SQL yet: %s\n",
                qPrintable(notYet.join(u' ')));
}

TEST_F(ProcedureTable, TransactionCallsOnlyProceduresThatJoinIt)
{
    ASSERT_TRUE(schema::procedure(u"UPDATE_CUSTOMER"_s));
    EXPECT_TRUE(schema::procedure(u"UPDATE_CUSTOMER"_s)->joinsTransaction);

    {
        db::Transaction tx(dm());
        ASSERT_TRUE(tx.ok());
        EXPECT_EQ(tx.exec(u"insert into building(id,name) values (77,'区')"_s), 1);
        // CUSTOMER_CHARGE starts and commits its own transaction: inside this
        // one it would commit the building with it.
        EXPECT_EQ(tx.call(u"CUSTOMER_CHARGE"_s, {{u"workno1"_s, u"tx"_s}, {u"customer_id1"_s, 1}}, 0),
                  schema::kProcCallFailed);
        EXPECT_FALSE(tx.ok());
        EXPECT_EQ(tx.commit(), db::Transaction::CommitResult::Failed);
    }
    EXPECT_EQ(company().scalar(u"select count(*) from building where id = 77"_s), u"0"_s)
        << "the refused call must leave the transaction's work uncommitted";
}

} // namespace
