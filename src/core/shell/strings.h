#pragma once
// The string table: every numbered text of the program and the caption of
// every main-window command. Windows set their captions from here when they
// are created, so a text is changed in one place only.
#include <QString>
#include <QStringView>

namespace Str {

// Numbered texts.
enum Id : int {
    Ok = 1001,               // "确定"
    Cancel = 1002,           // "取消"
    SystemPrompt = 1020,     // "系统提示"
    AlreadyRunning = 1031,   // "程序已经在运行..."
    NoCustomerChosen = 1038, // "未选择用户!"

    AuthFirst = 9100, // 9100..9111: names of the permission flags 0..11
    AuthLast = 9111,

    LoginUser = 10100,         // "用户："
    LoginPassword = 10101,     // "密码："
    LoginCompany = 10102,      // "公司："
    LoginSaveUser = 10103,     // "保存用户名"
    LoginSavePassword = 10104, // "保存密码"
    LoginCaption = 10105,      // "登录窗口"

    AllMasterMeters = 20205, // "所有总表"
    LitreFirst = 20206,      // 20206..20213: column titles of litre companies
    LitreLast = 20213,

    ChargeNameLabel = 20300, // 20300..20304: customer captions of the top-up dialog

    // Texts many windows show that have no number in the resources (ours, from 90000).
    NoRowSelected = 90001,      // "未选择用户": no selected row in single mode
    DataError = 90002,          // "数据错误": typed input that is not what the field takes
    NoneChosenInWindow = 90003, // "未选择用户！": the selection window's "确定" with nothing chosen

    // Failures and batch notes of the money and batch paths (90301 on).
    DbError = 90301,           // "网络或数据库错误！"
    OutcomeUnknown = 90302,    // the connection broke and what happened could not be checked
    DuplicatesSkipped = 90303, // %1: customers listed more than once, acted on once
    DoneUnticked = 90304,      // %1: rows done by a batch that stopped part-way, unticked
    LargeAmount = 90305,       // %1 amount in words, %2 in yuan: the question before a large top-up
    FieldTooLong = 90306,      // %1 field, %2 column length, %3 characters given
    DbBusy = 90307,            // "数据库繁忙，请稍后再试！": lock waits that did not clear
};

// The text of a numbered entry; empty for an unknown number.
QString text(int id);
// Name of permission flag 0..11 ("权限管理" … "退表"); empty outside.
QString authName(int index);

// Caption of a main-window command by its name ("ActCharge" → "购水充值");
// empty for a name the table does not hold.
QString action(QStringView actName);
// Every command name the table holds, in table order.
QStringList actionNames();

} // namespace Str
