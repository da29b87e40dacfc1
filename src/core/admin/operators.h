#pragma once
// Operators, groups and their permissions within the session's company:
// the permission manager's entries, the 12 permission flags, adding
// operators and groups, memberships and the operator's own password.
//
// The client account cannot write the operator tables: every change is one
// call of the operator procedures (database/company/procedures/50_operators.sql),
// which check the acting operator (the session's), keep to the company and
// store password hashes only. Passwords are hashed here
// (login::hashPassword) and never enter an SQL text, the log or a file.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class TDM_TWO;
class Notifier;

namespace admin {

inline constexpr char16_t kLoginEmpty[] = u"登录名不能为空";
inline constexpr char16_t kFullNameEmpty[] = u"全名不能为空";
inline constexpr char16_t kPasswordsDiffer[] = u"密码不对";
inline constexpr char16_t kPasswordEmpty[] = u"密码不能为空！";
inline constexpr char16_t kLoginTaken[] = u"登录名已存在！";
inline constexpr char16_t kGroupNameEmpty[] = u"组名不能为空！";
inline constexpr char16_t kNewPasswordsDiffer[] = u"密码不一致";
inline constexpr char16_t kOldPasswordWrong[] = u"原密码不正确！";
inline constexpr char16_t kNotAllowed[] = u"没有权限管理的权限！";
inline constexpr char16_t kMembershipFailed[] = u"保存失败！";

// Permissions the manager shows and writes: flags 0..11.
inline constexpr int kPermissionCount = 12;
using Permissions = std::array<bool, kPermissionCount>;

// The checks of a permission text: character i checks item i (any
// character but '0'); characters beyond the 12th are ignored, a shorter
// text leaves the rest unchecked.
Permissions permissionsOf(QStringView auths);
// The 12-character '0'/'1' text of the checks.
QString permissionText(const Permissions& p);

// One entry of the manager's list: a group or an operator of the company.
struct RightsEntry
{
    bool isGroup = false;
    qint64 id = 0;
    QString name;      // group name, or the operator's full name
    QString auths;     // trimmed permission text
    QString loginname; // operators only
    qint64 companyId = 0;
    int isvalid = 0;
    int isadmin = 0;   // operators only; "管理员" is checked when exactly 1

    // The sub-items the manager keeps: id, permission text, login name,
    // company id, isvalid, isadmin (groups: id, text and four empty).
    QStringList subItems() const;
};

// The company's groups, then its operators, each in id order. Returns the
// number of entries, or a negative openRecord code.
int loadRightsEntries(TDM_TWO& dm, QList<RightsEntry>& out);
// One group or operator of the company by id; nothing when not found.
std::optional<RightsEntry> loadRightsEntry(TDM_TWO& dm, bool isGroup, qint64 id);

// "应用": writes the entry's permission text (and for an operator its
// administrator flag). The procedure's result: the entry id on success.
int applyRights(TDM_TWO& dm, const RightsEntry& e, const Permissions& p, bool admin);

// ---- adding

struct NewOperator
{
    QString login, fullName, password, password2;
    bool admin = false;
};
// Checks in the dialog's order ("登录名不能为空", "全名不能为空", "密码不对"),
// refuses an empty password, a text longer than its column and a login name
// the company already has ("登录名已存在！"), then adds the operator with
// the trimmed names and the password's hash. The new id, or 0 after telling
// the operator why not.
qint64 addOperator(TDM_TWO& dm, Notifier& n, const NewOperator& op);
// "用户组": adds a group by its trimmed name; the new id or 0 (told why).
qint64 addGroup(TDM_TWO& dm, Notifier& n, const QString& name);

// ---- memberships ("权限组选择")

struct MemberItem
{
    qint64 id = 0;
    QString name;
    bool checked = false;
};
// For an operator (ofGroup false): the company's groups, checked when the
// operator is a member; for a group: the company's operators, checked when
// members. The count, or a negative openRecord code.
int loadMembers(TDM_TWO& dm, bool ofGroup, qint64 id, QList<MemberItem>& out);
// Replaces the memberships of the operator or group by the ticked ids, as
// one transaction in the database (a pair outside the company writes
// nothing). True on success; otherwise the operator was told ("保存失败！").
bool saveMembers(TDM_TWO& dm, Notifier& n, bool ofGroup, qint64 id, const QList<qint64>& ticked);

// ---- the operator's own password ("密码修改")

struct PasswordChange
{
    QString oldPassword, password, password2;
};
// Checks the old password against the stored one ("原密码不正确！"), the two
// new texts ("密码不一致") and refuses an empty one, then stores the new
// hash for the session's operator in its company. True on success.
bool changeOwnPassword(TDM_TWO& dm, Notifier& n, const PasswordChange& c);

} // namespace admin
