// Operators, groups and passwords against a real company schema, through the
// client account: permission texts as the manager writes them, new operators
// with hashed passwords that log in through the real login, memberships that
// never cross companies and never half-change, and the password change.
#include "admin/operators.h"
#include "admindb.h"
#include "shell/session.h"

using namespace Qt::StringLiterals;

namespace {

const QString kAlias = u"adminops"_s;
constexpr int kCompany = 3203;
// This company gets a group and an operator in the shared tables but no makeCompany call of its
// own. Its only role is to show that nothing of another company is reached.
constexpr int kForeignCompany = 3298;

TEST(Permissions, TextAndChecksFollowTheManagersRules)
{
    struct Case
    {
        QString auths;
        QString checks; // the 12 checks as '0'/'1'
    };
    // Position i is checked unless its character is '0'. Missing positions stay unchecked, and
    // anything past the 12th is dropped. For example, in "0x00000000a0" the 'x' at position 1 and
    // the 'a' at position 10 give 010000000010.
    const Case cases[] = {
        {u"010001000000"_s, u"010001000000"_s},
        {u"1"_s, u"100000000000"_s},                 // shorter: the rest unchecked
        {u""_s, u"000000000000"_s},
        {u"0000000000011111"_s, u"000000000001"_s},  // beyond the 12th: ignored
        {u"0x00000000a0"_s, u"010000000010"_s},      // any character but '0' checks
    };
    for (const Case& c : cases)
        EXPECT_EQ(admin::permissionText(admin::permissionsOf(c.auths)), c.checks) << c.auths.toStdString();
}

class OperatorsDb : public admintest::AdminDb
{
protected:
    static void SetUpTestSuite() { makeCompany(kAlias, kCompany); }
    void SetUp() override
    {
        openSession(kAlias);
        // Memberships are deleted first because that delete finds its rows through a join on
        // my_users. Once the operators are gone, those membership rows could no longer be matched.
        exec(u"delete gu from tarn.my_group_users gu join tarn.my_users u on u.id = gu.user_id"
             " where u.company_id in (%1,%2);"
             "delete from tarn.my_users where company_id in (%1,%2);"
             "delete from tarn.my_groups where company_id in (%1,%2);"_s.arg(kCompany)
                 .arg(kForeignCompany));
        // The manager is an administrator with flag 0 set. The clerk has only flag 1. Both get
        // fresh ids in every test.
        manager = addOperator(kCompany, u"manager"_s, u"mgr-pw"_s, u"100000000000"_s, 1);
        clerk = addOperator(kCompany, u"clerk"_s, u"clerk-pw"_s, u"010000000000"_s);
        // Group 抄表组 grants flag 3. The shorter text of 收费组 grants flag 5. The foreign company's
        // group grants all twelve flags.
        exec(u"insert into tarn.my_groups (groupname, company_id, auths) values ('抄表组', %1, '000100000000'),"
             " ('收费组', %1, '000001'), ('外司组', %2, '111111111111')"_s.arg(kCompany)
                 .arg(kForeignCompany));
        groupA = groupId(kCompany, u"抄表组"_s);
        groupB = groupId(kCompany, u"收费组"_s);
        foreignGroup = groupId(kForeignCompany, u"外司组"_s);
        foreignUser = addOperator(kForeignCompany, u"outsider"_s, u"x"_s, u"0"_s);
        // Every test starts out acting as the manager, with the administrator flag on.
        actAs(manager, 1);
    }
    // Other tests' demo companies have groups of the same names.
    int groupId(int company, const QString& name)
    {
        return scalar(u"select id from tarn.my_groups where company_id = %1 and groupname = '%2'"_s.arg(company).arg(
                          name))
            .toInt();
    }
    QString memberships()
    {
        // This gives user-group pairs for both companies, sorted by user and then group. ifnull
        // turns "no rows" into an empty string instead of NULL.
        return scalar(u"select ifnull(group_concat(concat(gu.user_id,'-',gu.group_id) order by gu.user_id,"
                      " gu.group_id),'') from tarn.my_group_users gu join tarn.my_users u on u.id = gu.user_id"
                      " where u.company_id in (%1,%2)"_s.arg(kCompany)
                          .arg(kForeignCompany));
    }
    // Logs in through the program's own login path.
    int login(const QString& user, const QString& password)
    {
        // A separate session on the same temporary directory, with the login library set, goes
        // through getpermisson. The tests read its result as 1 for accepted and 0 for refused.
        TDM_TWO session(dir.path());
        testdb::setLoginDll(session);
        return session.getpermisson(user, password, kAlias);
    }
    int manager = 0, clerk = 0, groupA = 0, groupB = 0, foreignGroup = 0, foreignUser = 0;
};

TEST_F(OperatorsDb, EntriesAreTheCompanysGroupsThenItsOperators)
{
    QList<admin::RightsEntry> entries;
    // The count of 4 covers this company's two groups followed by its two operators. The foreign
    // group and operator are left out.
    ASSERT_EQ(admin::loadRightsEntries(*dm, entries), 4);
    QStringList got;
    for (const admin::RightsEntry& e : entries) got << (e.isGroup ? u"G:"_s : u"U:"_s) + e.name;
    EXPECT_EQ(got.join(u' '), u"G:抄表组 G:收费组 U:manager U:clerk"_s);
    // An operator's items are its id, auths, login name and company, followed by two 1s that match
    // the manager's isadmin and isvalid, which are both 1. A group has four empty items in those
    // places.
    EXPECT_EQ(entries[2].subItems(),
              (QStringList{QString::number(manager), u"100000000000"_s, u"manager"_s, QString::number(kCompany),
                           u"1"_s, u"1"_s}));
    EXPECT_EQ(entries[0].subItems(), (QStringList{QString::number(groupA), u"000100000000"_s, {}, {}, {}, {}}));
}

TEST_F(OperatorsDb, ApplyWritesTwelveCharactersAndGroupsNeverTouchAdministrators)
{
    const auto clerkEntry = admin::loadRightsEntry(*dm, false, clerk);
    ASSERT_TRUE(clerkEntry);
    // The value-initialised Permissions start all unchecked. Setting flags 1 and 5 gives the text
    // 010001000000.
    admin::Permissions p{};
    p[1] = p[5] = true;
    // The true argument makes the clerk an administrator along with the new text. The call returns
    // the entry's id.
    EXPECT_EQ(admin::applyRights(*dm, *clerkEntry, p, true), clerk);
    EXPECT_EQ(scalar(u"select concat(auths,'|',isadmin) from tarn.my_users where id = %1"_s.arg(clerk)),
              u"010001000000|1"_s);

    // isadmin is captured over every operator so the next lines can show that applying rights to a
    // group changes no operator's flag.
    const QString admins = scalar(u"select group_concat(isadmin order by id) from tarn.my_users"_s);
    const auto group = admin::loadRightsEntry(*dm, true, groupB);
    ASSERT_TRUE(group);
    EXPECT_EQ(admin::applyRights(*dm, *group, p, true), groupB);
    EXPECT_EQ(scalar(u"select auths from tarn.my_groups where id = %1"_s.arg(groupB)), u"010001000000"_s);
    EXPECT_EQ(scalar(u"select group_concat(isadmin order by id) from tarn.my_users"_s), admins);

    // Another company's group is not reached, and an operator without flag 0 changes nothing.
    admin::RightsEntry forged = *group;
    forged.id = foreignGroup;
    // The forged entry carries the foreign group's id, so the call returns 0 and writes nothing.
    EXPECT_EQ(admin::applyRights(*dm, forged, p, false), 0);
    actAs(clerk);
    // The clerk lacks flag 0, so the call is expected to return -7. The foreign group's all-ones
    // text is still unchanged afterwards.
    EXPECT_EQ(admin::applyRights(*dm, *clerkEntry, admin::Permissions{}, false), -7);
    EXPECT_EQ(scalar(u"select auths from tarn.my_groups where id = %1"_s.arg(foreignGroup)), u"111111111111"_s);
}

TEST_F(OperatorsDb, AddOperatorRefusesBadInputAndStoresOnlyAHash)
{
    struct Case
    {
        admin::NewOperator op;
        QString message;
    };
    // The login and full names are trimmed before the blank check, and " clerk " is trimmed into a
    // clash with the existing clerk. Each refusal must give exactly one message and a zero id.
    const Case refused[] = {
        {{u"  "_s, u"新人"_s, u"p"_s, u"p"_s, false}, u"登录名不能为空"_s},
        {{u"new"_s, u" "_s, u"p"_s, u"p"_s, false}, u"全名不能为空"_s},
        {{u"new"_s, u"新人"_s, u"p1"_s, u"p2"_s, false}, u"密码不对"_s},
        {{u"new"_s, u"新人"_s, u""_s, u""_s, false}, u"密码不能为空！"_s},
        {{u" clerk "_s, u"新人"_s, u"p"_s, u"p"_s, false}, u"登录名已存在！"_s},
        {{QString(65, u'a'), u"新人"_s, u"p"_s, u"p"_s, false}, u"登录名不能超过64个字！"_s},
    };
    // The operator count taken here shows that none of the refused cases inserted a row.
    const QString before = scalar(u"select count(*) from tarn.my_users"_s);
    for (const Case& c : refused) {
        n.messages.clear();
        EXPECT_EQ(admin::addOperator(*dm, n, c.op), 0);
        EXPECT_EQ(n.messages, QStringList{c.message});
    }
    EXPECT_EQ(scalar(u"select count(*) from tarn.my_users"_s), before);

    // A login name the company has not got is free even when another company has it.
    const qint64 id = admin::addOperator(*dm, n, {u"  outsider "_s, u" 新 人 "_s, u"s3cret'pw"_s, u"s3cret'pw"_s, true});
    ASSERT_GT(id, 0) << n.messages.join(u'|').toStdString();
    EXPECT_EQ(scalar(u"select concat_ws('|',loginname,username,isadmin,isvalid,auths,company_id,"
                     "password like '$argon2id$%') from tarn.my_users where id = %1"_s.arg(id)),
              u"outsider|新 人|1|1|000000000000|%1|1"_s.arg(kCompany));
    // It logs in through the real login path, with its password only.
    EXPECT_EQ(login(u"outsider"_s, u"s3cret'pw"_s), 1);
    EXPECT_EQ(login(u"outsider"_s, u"x"_s), 0);
    // Its permissions are the database default, shown unchecked.
    const auto e = admin::loadRightsEntry(*dm, false, id);
    ASSERT_TRUE(e);
    EXPECT_EQ(admin::permissionText(admin::permissionsOf(e->auths)), u"000000000000"_s);

    // Only an operator with the manager's right adds one.
    actAs(clerk);
    // The clerk lacks the manager's flag 0, so the add is refused with a message and returns 0.
    EXPECT_EQ(admin::addOperator(*dm, n, {u"sneaky"_s, u"x"_s, u"p"_s, u"p"_s, true}), 0);
    EXPECT_EQ(n.messages.last(), u"没有权限管理的权限！"_s);
}

TEST_F(OperatorsDb, GroupNeedsANameAndIsAddedToTheCompany)
{
    EXPECT_EQ(admin::addGroup(*dm, n, u"  "_s), 0);
    EXPECT_EQ(n.messages.last(), u"组名不能为空！"_s);
    // The name is trimmed but its quotes are kept. The session's company becomes the group's
    // company.
    const qint64 id = admin::addGroup(*dm, n, u" 'quoted' 组 "_s);
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar(u"select concat(groupname,'|',company_id) from tarn.my_groups where id = %1"_s.arg(id)),
              u"'quoted' 组|%1"_s.arg(kCompany));
}

TEST_F(OperatorsDb, MembershipsStayInsideTheCompany)
{
    QList<admin::MemberItem> items;
    // Loading for the clerk lists the company's two groups, with a mark for each membership; there
    // are none yet.
    ASSERT_EQ(admin::loadMembers(*dm, false, clerk, items), 2);
    EXPECT_EQ(items[0].name, u"抄表组"_s);
    EXPECT_FALSE(items[0].checked);

    ASSERT_TRUE(admin::saveMembers(*dm, n, false, clerk, {groupA, groupB}));
    EXPECT_EQ(memberships(), u"%1-%2,%1-%3"_s.arg(clerk).arg(groupA).arg(groupB));
    // Loading by group lists the company's operators, manager first, and marks only the clerk.
    ASSERT_EQ(admin::loadMembers(*dm, true, groupA, items), 2);
    EXPECT_EQ(items[1].name, u"clerk"_s);
    EXPECT_TRUE(items[1].checked);
    EXPECT_FALSE(items[0].checked);

    // A forged id of another company writes nothing, and the old memberships stay.
    EXPECT_FALSE(admin::saveMembers(*dm, n, false, clerk, {groupA, foreignGroup}));
    EXPECT_EQ(n.messages.last(), u"保存失败！"_s);
    EXPECT_FALSE(admin::saveMembers(*dm, n, true, groupA, {clerk, foreignUser}));
    // An operator of another company is refused even when no memberships are given.
    EXPECT_FALSE(admin::saveMembers(*dm, n, false, foreignUser, {}));
    EXPECT_EQ(memberships(), u"%1-%2,%1-%3"_s.arg(clerk).arg(groupA).arg(groupB));

    // Unticking every group deletes all and inserts nothing.
    ASSERT_TRUE(admin::saveMembers(*dm, n, false, clerk, {}));
    EXPECT_EQ(memberships(), QString());
}

TEST_F(OperatorsDb, MembershipChangeThatFailsHalfwayKeepsTheOldOnes)
{
    // Group A starts with the manager and the clerk as members.
    ASSERT_TRUE(admin::saveMembers(*dm, n, true, groupA, {manager, clerk}));
    const QString before = memberships();
    // Only this group's rows fail: other tests may write memberships meanwhile.
    exec(u"drop trigger if exists tarn.admin_fail_member;"
         "create trigger tarn.admin_fail_member before insert on tarn.my_group_users for each row"
         " begin if new.group_id = %1 then signal sqlstate '45000' set message_text = 'forced'; end if; end"_s
             .arg(groupA));
    // Saving replaces the group's memberships, and each insert for group A fails. The unchanged
    // pairs afterwards show that the old rows were put back.
    EXPECT_FALSE(admin::saveMembers(*dm, n, true, groupA, {clerk}));
    // The trigger is dropped right away so that no later insert for this group id fails.
    exec(u"drop trigger tarn.admin_fail_member"_s);
    EXPECT_EQ(n.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(memberships(), before);
}

TEST_F(OperatorsDb, SessionFlagsAreTheCompanyLimitedUnion)
{
    ASSERT_TRUE(admin::saveMembers(*dm, n, false, clerk, {groupA, groupB}));
    // A membership of another company's group, made behind the client's back, lends nothing.
    exec(u"insert into tarn.my_group_users (user_id, group_id) values (%1, %2)"_s.arg(clerk).arg(foreignGroup));
    actAs(clerk);
    // parseauths is given an empty text before readauths runs, so the flags checked next come from
    // readauths reading the clerk and its groups.
    session::parseauths(dm->globalarryauths, u""_s, true);
    session::readauths(*dm, true);
    QString flags;
    for (int i = 0; i < 12; ++i) flags += dm->getauths(i) ? u'1' : u'0';
    // The clerk's own flag 1, group A's flag 3 and group B's flag 5 give 010101000000. The foreign
    // group's twelve 1s add nothing.
    EXPECT_EQ(flags, u"010101000000"_s);
    EXPECT_TRUE(dm->getauths(64));
}

TEST_F(OperatorsDb, PasswordChangeNeedsTheOldPassword)
{
    actAs(clerk);
    // The stored hash is captured so the refused changes can be shown to leave it as it was.
    const QString stored = scalar(u"select password from tarn.my_users where id = %1"_s.arg(clerk));
    struct Case
    {
        admin::PasswordChange c;
        QString message;
    };
    // The cases are a wrong old password, an empty old password, a confirmation that differs from
    // the new one, and an empty new password. Each is refused with one message.
    const Case refused[] = {
        {{u"wrong"_s, u"new-pw"_s, u"new-pw"_s}, u"原密码不正确！"_s},
        {{u""_s, u"new-pw"_s, u"new-pw"_s}, u"原密码不正确！"_s},
        {{u"clerk-pw"_s, u"new-pw"_s, u"new-pv"_s}, u"密码不一致"_s},
        {{u"clerk-pw"_s, u""_s, u""_s}, u"密码不能为空！"_s},
    };
    for (const Case& c : refused) {
        n.messages.clear();
        EXPECT_FALSE(admin::changeOwnPassword(*dm, n, c.c));
        EXPECT_EQ(n.messages, QStringList{c.message});
    }
    EXPECT_EQ(scalar(u"select password from tarn.my_users where id = %1"_s.arg(clerk)), stored);

    ASSERT_TRUE(admin::changeOwnPassword(*dm, n, {u"clerk-pw"_s, u"new-pw"_s, u"new-pw"_s}));
    // After the change, the old password fails and the new one logs in, while the manager's login
    // is unaffected.
    EXPECT_EQ(login(u"clerk"_s, u"clerk-pw"_s), 0);
    EXPECT_EQ(login(u"clerk"_s, u"new-pw"_s), 1);
    // Only the session's own row changed.
    EXPECT_EQ(login(u"manager"_s, u"mgr-pw"_s), 1);

    // A password still stored as typed (before the hashes) is checked too.
    exec(u"update tarn.my_users set password = 'legacy' where id = %1"_s.arg(clerk));
    // A plain stored password is still accepted as the old one, and the new one is written as an
    // argon2id hash.
    EXPECT_TRUE(admin::changeOwnPassword(*dm, n, {u"legacy"_s, u"newer"_s, u"newer"_s}));
    EXPECT_EQ(scalar(u"select password like '$argon2id$%' from tarn.my_users where id = %1"_s.arg(clerk)), u"1"_s);
}

} // namespace
