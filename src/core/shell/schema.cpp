/*
 * Builds the client's table of stored procedures once and answers lookups into it. It also forms
 * company schema names, makes work numbers and converts meter addresses between numbers and
 * hexadecimal text. The procedure list is created on the first call to procedures() and kept until
 * the program exits, so pointers returned by procedure() stay valid. Each entry records its
 * parameter names in call order and whether it joins a caller's transaction or is idempotent by
 * work number. The other functions do not use the list and keep no state.
 */
#include "shell/schema.h"

#include "db/sql.h"

#include <QRandomGenerator>

namespace schema {

QString companySchema(const QString& alias)
{
    // The alias is trimmed before both checks, so surrounding blanks are accepted. A
    // non-identifier, or an alias longer than 59 characters, gives an empty string; with the
    // five-character prefix the longest result is 64 characters, e.g. " north " gives
    // "tarn_north".
    const QString a = alias.trimmed();
    if (!sql::isIdentifier(a) || a.size() > 59) return {};
    return QString::fromUtf16(kCompanyPrefix) + a;
}

static QList<Procedure> makeProcedures()
{
    // Builds one entry on the Procedure defaults, so hasResval stays true and idempotent false.
    // Parameter names are read as Latin-1 and kept in the order given, which is the order the
    // entry declares.
    auto p = [](const char* name, std::initializer_list<const char*> params, bool joins = false) {
        Procedure pr;
        pr.name = QString::fromLatin1(name);
        for (const char* s : params) pr.params << QString::fromLatin1(s);
        pr.joinsTransaction = joins;
        return pr;
    };
    // Idempotent by its work number (a repeat returns the first call's row).
    auto money = [&p](const char* name, std::initializer_list<const char*> params) {
        Procedure pr = p(name, params);
        pr.idempotent = true;
        return pr;
    };
    const bool joins = true;
    // procedure() matches names case-insensitively and returns the first hit, so an entry with the
    // same name as an earlier one would never be found.
    return {
        money("CUSTOMER_CHARGE", {"workno1", "customer_id1", "value1", "username1", "userid1", "resval1"}),
        money("CUSTOMER_REFUNDS",
          {"workno1", "customer_id1", "value1", "username1", "reason1", "userid1", "resval1"}),
        p("CUSTOMER_SEND_CMD",
          {"customer_id1", "cmd1", "username1", "value1", "reserve1", "reason1", "resval1"}),
        p("UPDATE_CUSTOMER", {"workno3",         "username3",         "id3",
                              "watermeter_mac3", "watermeter_logic3", "meter_reader_no3",
                              "name3",           "cardnumber3",       "mobile3",
                              "phone3",          "address3",          "charge_id3",
                              "building_id3",    "house_id3",         "memo3",
                              "buildtime3",      "install_position3", "payment_type3",
                              "payments_id3",    "reserve3",          "resval1"},
          joins),
        p("UPDATE_PRICEMODE",
          {"workno1",     "operate1",       "name1",       "an_money1",   "overdraft_money1",
           "in_using1",   "settle_period1", "username1",   "valid_step1", "ton_step11",
           "rate_step11", "ton_step21",     "rate_step21", "ton_step31",  "rate_step31",
           "ton_step41",  "rate_step41",    "ton_step51",  "rate_step51", "groupid1",
           "startdate1",  "enddate1",       "reserve11",   "reserve31",   "resval1"}),
        money("UPDATE_CUSTOMER_LASTBILLING",
          {"workno1", "username1", "id1", "period1", "MonthStartTon1", "Ton1", "OtherMoney1", "resval1"}),
        p("PERIOD_BALANCE_ADD", {"settle_period1", "period1", "username1", "workno1", "perioddate1", "resval1"}),
        p("PERIOD_BALANCE_CUSTOMER", {"customer_id1", "chargevalue1", "username1", "workno1", "resval1"}),
        p("recalc_curperiodmoney", {"customerid1", "resval1"}),
        money("delete_pay", {"workno1", "customer_id1", "payid1", "username1", "userid1", "resval1"}),
        money("exchange_meter", {"workno1", "logic1", "logic2", "change_memo1", "change_info1", "ctrluser1",
                             "style1", "switchdate1", "initdata1", "reserve1", "resval1"}),
        money("exchange_meter_money", {"workno1", "logic1", "logic2", "change_memo1", "change_info1", "ctrluser1",
                                   "style1", "switchdate1", "initdata1", "reserve1", "resval1"}),
        money("return_meter_money",
          {"workno1", "change_info1", "ctrluser1", "customerid1", "initmoney1", "initdata1", "change_memo1",
           "resval1"}),
        p("return_vendor_meter",
          {"customer_id1", "enddate1", "username1", "workno1", "reserve1", "reserve2", "resval1"}, joins),
        p("IMPORT_COMPANYWATERINFO1",
          {"workno1", "watermeter_logic1", "watermeter_mac1", "basetable_id1", "metertype1", "caliber1",
           "has_switch1", "model1", "rate1", "month_start_ton1", "last_ton_date1", "operator1", "resval1"},
          joins),
        // The customer import: the file's columns in their order (the custom
        // number only finds a missing address and is not sent); prepaid
        // companies add the price group and the payment type.
        p("IMPORT_CUSTOMERINFO",
          {"workno1", "ctrluser1", "reserve1", "charge_id1", "watermeter_logic1", "name1", "building_id1",
           "house_id1", "address1", "mobile1", "phone1", "buildtime1", "checktime1", "install_position1",
           "inserttime1", "caliber1", "meter_reader_no1", "is_check1", "checkman1", "cardnumber1", "save_money1",
           "flowlimitalarm1", "resval1"}),
        p("IMPORT_CUSTOMERINFO_MONEY",
          {"workno1", "ctrluser1", "reserve1", "charge_id1", "watermeter_logic1", "name1", "building_id1",
           "house_id1", "address1", "mobile1", "phone1", "buildtime1", "checktime1", "install_position1",
           "inserttime1", "caliber1", "meter_reader_no1", "is_check1", "checkman1", "cardnumber1", "save_money1",
           "flowlimitalarm1", "payments_id1", "payment_type1", "resval1"}),
        p("IMPORT_JZQCUSTOMERINFO_1",
          {"workno1", "jizhongqi_id1", "alias1", "install_pos1", "install_date1", "phonenumber1", "charge_start1",
           "charge_end1", "memo1", "resval1"},
          joins),
        p("import_init_data",
          {"workno1", "last_ton1", "id1", "ctrluser1", "reserve1", "resval1", "charge_id1", "watermeter_logic1",
           "ton1", "usedate1", "memo1", "metertype1"}),
        p("init_period_data", {"customer_id1", "ton1", "memo1", "ctrluser1", "reserve1", "resval1"}, joins),
        p("Check_SynchroData", {"id1", "mac_addr1", "meterreaddata1", "ton1", "username1", "resval1"}),
        p("del_meter_log",
          {"customer_id1", "enddate1", "username1", "workno1", "reserve1", "reserve2", "resval1"}),
        p("sendsms_count", {"workno1", "errormemo1", "smscounts", "resval1"}),
        // Operators, groups and passwords (the client account cannot write them).
        money("OPERATOR_ADD",
              {"workno1", "actor1", "loginname1", "password1", "username1", "isadmin1", "resval1"}),
        money("OPERATOR_SET_AUTHS", {"workno1", "actor1", "user_id1", "auths1", "isadmin1", "resval1"}),
        money("OPERATOR_SET_PASSWORD", {"workno1", "actor1", "user_id1", "password1", "resval1"}),
        p("OPERATOR_HASH_PASSWORD", {"user_id1", "typed_sha1", "password1", "resval1"}),
        money("OPERATOR_SET_GROUPS", {"workno1", "actor1", "user_id1", "group_ids1", "resval1"}),
        money("GROUP_ADD", {"workno1", "actor1", "groupname1", "resval1"}),
        money("GROUP_SET_AUTHS", {"workno1", "actor1", "group_id1", "auths1", "resval1"}),
        money("GROUP_SET_OPERATORS", {"workno1", "actor1", "group_id1", "user_ids1", "resval1"}),
        // Acceptance and the company's settlement day (the client cannot write balances or that day).
        p("BUILDING_CHECK",
          {"actor1", "building_id1", "house_id1", "checkman1", "checktime1", "recalc1", "resval1"}),
        p("CUSTOMER_CHECK",
          {"actor1", "customer_id1", "is_check1", "checkman1", "checktime1", "recalc1", "resval1"}),
        p("COMPANY_SET_BALANCEDAY", {"actor1", "balanceday1", "resval1"}),
    };
}

const QList<Procedure>& procedures()
{
    // A function-local static is initialized once, on the first call, and thread-safely under
    // C++11 rules. It lives until program exit, which is what lets procedure() hand out pointers
    // into it.
    static const QList<Procedure> all = makeProcedures();
    return all;
}

const Procedure* procedure(const QString& name)
{
    // A linear, case-insensitive scan, so "customer_charge" finds "CUSTOMER_CHARGE". The first
    // match wins, and an unknown or empty name gives nullptr.
    for (const Procedure& p : procedures()) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    }
    return nullptr;
}

QString workno(const QString& prefix, const QDateTime& at, bool longYear)
{
    // The system generator draws from the operating system's source, so separate processes do not
    // share a sequence.
    const quint32 r = QRandomGenerator::system()->generate();
    // A 32-bit value has at most eight hexadecimal digits and is zero-padded to exactly
    // kWorknoSuffixLength, e.g. 0x1A2B becomes "00001A2B". Only this suffix is upper-cased. The
    // result is the prefix's length plus 20, or plus 22 with longYear.
    return prefix + at.toString(longYear ? QStringLiteral("yyyyMMddHHmmss") : QStringLiteral("yyMMddHHmmss")) +
           QStringLiteral("%1").arg(r, kWorknoSuffixLength, 16, QLatin1Char('0')).toUpper();
}

QString addrToHex(quint64 addr)
{
    // Upper-case hexadecimal without leading zeros, e.g. 255 gives "FF" and 0 gives "0"; hexToAddr
    // reads it back to the same value.
    return QString::number(addr, 16).toUpper();
}

std::optional<quint64> hexToAddr(const QString& hex)
{
    // Blank text and text over 16 characters are rejected before parsing, since 16 hexadecimal
    // digits already fill 64 bits. Text that toULongLong cannot read in base 16, such as "G1",
    // also gives nullopt, while lower case such as "ff" gives 255.
    const QString t = hex.trimmed();
    if (t.isEmpty() || t.size() > 16) return std::nullopt;
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace schema
