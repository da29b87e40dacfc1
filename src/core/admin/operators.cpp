/*
 * Reads and changes the session company's operators, groups, their permission texts and
 * memberships, and the session operator's own password. Reads go through openRecord with SQL that
 * always filters on get_company_id(). Each write is a single callproc of a named procedure that is
 * given a workno, the acting operator (dm.globaluserid) and the target. permissionsOf and
 * permissionText convert between a stored permission text and the 12 flags the manager shows. The
 * add, save and password functions check their input first and report any refusal through
 * Notifier::showmsg before returning 0 or false.
 */
#include "admin/operators.h"

#include "admin/areas.h"
#include "db/sql.h"
#include "shell/dmtwo.h"
#include "shell/login.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/session.h"

using namespace Qt::StringLiterals;

namespace admin {

namespace {

// Column sizes of tarn.my_users and tarn.my_groups.
constexpr int kLoginMax = 64;
// Bounds the trimmed full name in addOperator; like kLoginMax, it is passed to firstTooLong along
// with a field caption.
constexpr int kUserNameMax = 64;
// Compared against QString::size() in addGroup, so it counts UTF-16 code units, not bytes.
constexpr int kGroupNameMax = 64;

// Turns one of the header's char16_t message arrays into the QString that showmsg takes.
QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// Builds an entry from the query's current row. The name column depends on isGroup, and the
// operator-only fields stay at their defaults for a group (empty loginname, isvalid 0, isadmin 0).
RightsEntry entryOf(const Query& q, bool isGroup)
{
    RightsEntry e;
    e.isGroup = isGroup;
    e.id = q.intValue(u"id");
    e.name = q.value(isGroup ? u"groupname" : u"username");
    // Stored trimmed, so subItems and permissionsOf see the text without surrounding whitespace.
    e.auths = q.value(u"auths").trimmed();
    e.companyId = q.intValue(u"company_id");
    if (!isGroup) {
        e.loginname = q.value(u"loginname");
        e.isvalid = int(q.intValue(u"isvalid"));
        e.isadmin = int(q.intValue(u"isadmin"));
    }
    return e;
}

// The columns the manager reads: never the password.
QString entrySql(bool isGroup)
{
    // Both texts already end in a where clause, so callers append " and …" or " order by …"
    // directly without adding their own where.
    return isGroup ? u"select id, groupname, company_id, auths from tarn.my_groups where company_id = get_company_id()"_s
                   : u"select id, loginname, username, company_id, isvalid, isadmin, auths from tarn.my_users "
                     u"where company_id = get_company_id()"_s;
}

// What a refused or failed rights call tells the operator.
QString failureText(int code)
{
    // Only a procedure refusal (kProcNotAllowed) gets its own message. Every other code, a
    // conflict included, reads as a failed save, so a caller that wants a conflict message must
    // test for it first, as addOperator does.
    return code == schema::kProcNotAllowed ? text(kNotAllowed) : text(kSaveFailed);
}

} // namespace

// Fills a 64-flag array through session::parseauths and copies out only the first kPermissionCount
// flags. Any flags past the twelfth are dropped here and never written back by applyRights.
Permissions permissionsOf(QStringView auths)
{
    // The manager's own array of 64 flags (63 + the one always set) of
    // which it shows the first 12.
    std::array<bool, 64> flags{};
    session::parseauths(flags.data(), 63, auths, true);
    Permissions p{};
    for (int i = 0; i < kPermissionCount; ++i) p[size_t(i)] = flags[size_t(i)];
    return p;
}

// Writes one character per flag in index order, so the result is always 12 characters; flags on at
// 0 and 2 only give "101000000000".
QString permissionText(const Permissions& p)
{
    QString t;
    for (bool on : p) t += on ? u'1' : u'0';
    return t;
}

// Returns exactly six strings for both kinds, so group rows line up with operator rows. Operator 7
// gives {"7", auths, loginname, companyId, isvalid, isadmin}; a group gives its id, its text and
// four empty strings.
QStringList RightsEntry::subItems() const
{
    if (isGroup) return {QString::number(id), auths, {}, {}, {}, {}};
    return {QString::number(id), auths, loginname, QString::number(companyId), QString::number(isvalid),
            QString::number(isadmin)};
}

// Runs the group query first and then the operator query, each ordered by id, and appends into the
// cleared list. The return value is the combined count.
int loadRightsEntries(TDM_TWO& dm, QList<RightsEntry>& out)
{
    out.clear();
    for (bool isGroup : {true, false}) {
        Query q;
        const int n = dm.openRecord(q, entrySql(isGroup) + u" order by id"_s);
        // When the operator query fails, out still holds the groups that were already read, so
        // callers must check the sign of the return value and not the list.
        if (n < 0) return n;
        for (q.first(); !q.eof(); q.next()) out << entryOf(q, isGroup);
    }
    return int(out.size());
}

// Because entrySql limits rows to the session's company, an id from another company yields nullopt
// just like a missing id. A failed query (negative) also yields nullopt.
std::optional<RightsEntry> loadRightsEntry(TDM_TWO& dm, bool isGroup, qint64 id)
{
    Query q;
    if (dm.openRecord(q, entrySql(isGroup) + sql::format(u" and id = ?", {id})) <= 0) return std::nullopt;
    return entryOf(q, isGroup);
}

// The workno comes from the "AUTH" series. For a group, the `admin` argument is ignored because
// GROUP_SET_AUTHS gets no such argument. The procedure's result is returned as it is, so the
// caller interprets failure codes.
int applyRights(TDM_TWO& dm, const RightsEntry& e, const Permissions& p, bool admin)
{
    const QString workno = schema::workno(u"AUTH"_s);
    if (e.isGroup)
        return dm.callproc(u"GROUP_SET_AUTHS"_s, {{u"workno1"_s, workno},
                                                  {u"actor1"_s, dm.globaluserid},
                                                  {u"group_id1"_s, e.id},
                                                  {u"auths1"_s, permissionText(p)}});
    return dm.callproc(u"OPERATOR_SET_AUTHS"_s, {{u"workno1"_s, workno},
                                                 {u"actor1"_s, dm.globaluserid},
                                                 {u"user_id1"_s, e.id},
                                                 {u"auths1"_s, permissionText(p)},
                                                 {u"isadmin1"_s, admin ? 1 : 0}});
}

// Each check that fails shows one message and returns 0 at once. Names are trimmed before they are
// checked and stored. The password is not trimmed, so leading and trailing spaces are part of it.
qint64 addOperator(TDM_TWO& dm, Notifier& n, const NewOperator& op)
{
    const QString login = op.login.trimmed();
    const QString fullName = op.fullName.trimmed();
    if (login.isEmpty()) {
        n.showmsg(text(kLoginEmpty));
        return 0;
    }
    if (fullName.isEmpty()) {
        n.showmsg(text(kFullNameEmpty));
        return 0;
    }
    // Equality is tested before emptiness, so two empty fields pass this check and are caught by
    // the next one.
    if (op.password != op.password2) {
        n.showmsg(text(kPasswordsDiffer));
        return 0;
    }
    // An empty password never logs in: an operator made with one could not either.
    if (op.password.isEmpty()) {
        n.showmsg(text(kPasswordEmpty));
        return 0;
    }
    // firstTooLong returns the message for the first over-long field in list order, or an empty
    // text when every field fits.
    const QString tooLong = firstTooLong({{u"登录名"_s, login, kLoginMax}, {u"全名"_s, fullName, kUserNameMax}});
    if (!tooLong.isEmpty()) {
        n.showmsg(tooLong);
        return 0;
    }
    Query q;
    const int found = dm.openRecord(
        q, sql::format(u"select id from tarn.my_users where company_id = get_company_id() and loginname = ?", {login}));
    // A positive count means the login is already used in this company. A failed look-up is shown
    // as a failed save instead of a taken name, because it proves nothing about the name.
    if (found != 0) {
        n.showmsg(found > 0 ? text(kLoginTaken) : text(kSaveFailed));
        return 0;
    }
    // The hash is made only after every check has passed. An empty hash stops the add, so the
    // procedure never receives an unhashed value.
    const QString hash = login::hashPassword(op.password);
    if (hash.isEmpty()) {
        n.showmsg(text(kSaveFailed));
        return 0;
    }
    const int r = dm.callproc(u"OPERATOR_ADD"_s, {{u"workno1"_s, schema::workno(u"OPAD"_s)},
                                                  {u"actor1"_s, dm.globaluserid},
                                                  {u"loginname1"_s, login},
                                                  {u"password1"_s, hash},
                                                  {u"username1"_s, fullName},
                                                  {u"isadmin1"_s, op.admin ? 1 : 0}});
    // A positive result is the new operator's id, which is returned to the caller.
    if (r > 0) return r;
    // The unique key still refuses a name another workstation took meanwhile.
    n.showmsg(r == schema::kProcConflict ? text(kLoginTaken) : failureText(r));
    return 0;
}

// No look-up for an existing group name is done here; any refusal comes from GROUP_ADD and is
// reported through failureText.
qint64 addGroup(TDM_TWO& dm, Notifier& n, const QString& name)
{
    const QString g = name.trimmed();
    if (g.isEmpty()) {
        n.showmsg(text(kGroupNameEmpty));
        return 0;
    }
    // Counts UTF-16 units: 64 Chinese characters fit, while 65 are refused with the caption "组名".
    if (g.size() > kGroupNameMax) {
        n.showmsg(tooLongText(u"组名"_s, kGroupNameMax));
        return 0;
    }
    const int r = dm.callproc(u"GROUP_ADD"_s, {{u"workno1"_s, schema::workno(u"GRAD"_s)},
                                               {u"actor1"_s, dm.globaluserid},
                                               {u"groupname1"_s, g}});
    if (r > 0) return r;
    n.showmsg(failureText(r));
    return 0;
}

// The left join keeps every row of the company, and the member column is non-null only where a
// membership row pairs the item with `id`. Loading the groups of operator 5: group 3 with a row
// (3,5) is checked, and group 4 without one is unchecked.
int loadMembers(TDM_TWO& dm, bool ofGroup, qint64 id, QList<MemberItem>& out)
{
    out.clear();
    // Only the company's own: another company's groups or operators are
    // neither shown nor offered.
    const QString sqlText =
        ofGroup ? sql::format(u"select u.id, u.username as name, m.group_id as member from tarn.my_users u "
                              u"left join tarn.my_group_users m on (m.user_id = u.id and m.group_id = ?) "
                              u"where u.company_id = get_company_id() order by u.id",
                              {id})
                : sql::format(u"select g.id, g.groupname as name, m.user_id as member from tarn.my_groups g "
                              u"left join tarn.my_group_users m on (m.group_id = g.id and m.user_id = ?) "
                              u"where g.company_id = get_company_id() order by g.id",
                              {id});
    Query q;
    const int n = dm.openRecord(q, sqlText);
    if (n < 0) return n;
    // The id, the name and whether the join found a membership row; q.isNull on the member column
    // decides the tick.
    for (q.first(); !q.eof(); q.next()) out.append({q.intValue(u"id"), q.value(u"name"), !q.isNull(u"member")});
    return int(out.size());
}

// Drops non-positive ids and joins the rest with commas: {3, 0, 7} is sent as "3,7". An empty or
// all-non-positive list sends an empty text. Either direction is a single procedure call.
bool saveMembers(TDM_TWO& dm, Notifier& n, bool ofGroup, qint64 id, const QList<qint64>& ticked)
{
    QStringList ids;
    for (qint64 t : ticked)
        if (t > 0) ids << QString::number(t);
    // Each direction uses its own workno series, "GRMB" for a group's operators and "OPMB" for an
    // operator's groups.
    const QString workno = schema::workno(ofGroup ? u"GRMB"_s : u"OPMB"_s);
    const int r = ofGroup ? dm.callproc(u"GROUP_SET_OPERATORS"_s, {{u"workno1"_s, workno},
                                                                   {u"actor1"_s, dm.globaluserid},
                                                                   {u"group_id1"_s, id},
                                                                   {u"user_ids1"_s, ids.join(u',')}})
                          : dm.callproc(u"OPERATOR_SET_GROUPS"_s, {{u"workno1"_s, workno},
                                                                   {u"actor1"_s, dm.globaluserid},
                                                                   {u"user_id1"_s, id},
                                                                   {u"group_ids1"_s, ids.join(u',')}});
    if (r > 0) return true;
    // Only a refusal gets the not-allowed message; any other non-positive result shows
    // kMembershipFailed.
    n.showmsg(r == schema::kProcNotAllowed ? text(kNotAllowed) : text(kMembershipFailed));
    return false;
}

// Reads the stored hash for dm.globaluserid in the session's company and verifies the old
// password. It then checks that the two new texts match and are not empty, hashes the new one and
// calls OPERATOR_SET_PASSWORD. Because the old password is checked first, a wrong old password is
// reported even when the new texts also differ.
bool changeOwnPassword(TDM_TWO& dm, Notifier& n, const PasswordChange& c)
{
    Query q;
    // The session's operator in the session's company only.
    const int found = dm.openRecord(
        q, sql::format(u"select password from tarn.my_users where id = ? and company_id = get_company_id()",
                       {dm.globaluserid}));
    if (found < 0) {
        n.showmsg(text(kSaveFailed));
        return false;
    }
    // When no row matches, an empty stored value is passed on to verifyPassword.
    const QString stored = found > 0 ? q.value(u"password") : QString();
    // Closed once the stored value has been copied out, before any further call on dm.
    q.close();
    if (!login::verifyPassword(stored, c.oldPassword)) {
        n.showmsg(text(kOldPasswordWrong));
        return false;
    }
    if (c.password != c.password2) {
        n.showmsg(text(kNewPasswordsDiffer));
        return false;
    }
    if (c.password.isEmpty()) {
        n.showmsg(text(kPasswordEmpty));
        return false;
    }
    const QString hash = login::hashPassword(c.password);
    // A failed hash is mapped to kProcCallFailed so it takes the same path as a failed call, and
    // failureText turns it into the save-failed message.
    const int r = hash.isEmpty() ? schema::kProcCallFailed
                                       : dm.callproc(u"OPERATOR_SET_PASSWORD"_s,
                                                     {{u"workno1"_s, schema::workno(u"OPPW"_s)},
                                                      {u"actor1"_s, dm.globaluserid},
                                                      {u"user_id1"_s, dm.globaluserid},
                                                      {u"password1"_s, hash}});
    if (r > 0) return true;
    n.showmsg(failureText(r));
    return false;
}

} // namespace admin
