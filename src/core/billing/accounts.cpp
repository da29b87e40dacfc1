/*
 * Customer-account work on the billing side: lookup lists, loading a customer form, checking meter
 * addresses and payment numbers, saving through UPDATE_CUSTOMER, batch removal, clearing payment
 * numbers and opening card accounts. Each operation checks its input, talks to the database
 * through TDM_TWO or a db::Transaction and tells the operator the outcome through Notifier. A card
 * account is made in three calls in order: proposeCardMeterAddress offers an address,
 * openCardAccount creates the device, customer and account in one transaction, then
 * afterCardAccountOpened may charge and write the card. Batch operations remove duplicate ids
 * first and return a BatchOutcome listing done ids and failed captions.
 */
#include "billing/accounts.h"

#include "billing/charging.h"
#include "db/sql.h"
#include "db/transaction.h"
#include "mainwindow/selection.h"
#include "shell/columns.h"
#include "shell/dmtwo.h"
#include "shell/fieldlength.h"
#include "shell/notifier.h"
#include "shell/schema.h"
#include "shell/strings.h"

using namespace Qt::StringLiterals;

namespace billing {

namespace {

QString dbError() { return u"网络或数据库错误！"_s; }
// The %1 is filled with the address as the operator typed or normalised it.
QString addressTaken() { return u"地址 %1 的设备不存在或已经被其他用户使用！"_s; }

// `ok` reports only whether the query ran; a failure gives an empty list with ok false. The flag
// is set only when withFlag is on and in_using is exactly 1.
QList<IdName> loadIdNames(TDM_TWO& dm, const QString& text, bool* ok, bool withFlag)
{
    QList<IdName> out;
    Query q;
    const int r = dm.openRecord(q, text);
    if (ok) *ok = r >= 0;
    for (; r > 0 && !q.eof(); q.next())
        out.append({int(q.intValue(u"id")), q.value(u"name"), withFlag && q.intValue(u"in_using") == 1});
    return out;
}

CustomerForm formFromQuery(const Query& q)
{
    CustomerForm f;
    f.id = int(q.intValue(u"id"));
    f.name = q.value(u"name");
    f.mobile = q.value(u"mobile");
    f.phone = q.value(u"phone");
    f.chargeId = q.value(u"charge_id");
    f.meterAddress = q.value(u"watermeter_logic");
    f.cardNumber = q.value(u"cardnumber");
    f.address = q.value(u"address");
    f.meterReaderNo = q.value(u"meter_reader_no");
    f.installPosition = q.value(u"install_position");
    f.memo = q.value(u"memo");
    // Both times must match this exact format. Any other text gives an invalid QDateTime, which
    // updateCustomerArgs replaces with the current time for buildtime.
    f.buildTime = QDateTime::fromString(q.value(u"buildtime"), u"yyyy-MM-dd HH:mm:ss"_s);
    f.insertTime = QDateTime::fromString(q.value(u"inserttime"), u"yyyy-MM-dd HH:mm:ss"_s);
    f.flowLimitAlarm = q.value(u"flowlimitalarm");
    f.persons = q.value(u"persons");
    f.paymentKind = int(q.intValue(u"payment_type"));
    f.otherType = int(q.intValue(u"reserve1"));
    f.priceGroupId = int(q.intValue(u"payments_id"));
    f.areaId = int(q.intValue(u"building_id"));
    f.blockId = int(q.intValue(u"house_id"));
    f.ton = q.value(u"ton");
    f.caliber = q.value(u"caliber");
    f.battery = q.value(u"battery");
    f.basetableId = q.value(u"basetable_id");
    f.nodeUpdateTime = q.value(u"node_updatetime");
    f.hasSwitch = int(q.intValue(u"has_switch"));
    f.switchStatus = int(q.intValue(u"switch_status"));
    return f;
}

// Builds UPDATE_CUSTOMER's arguments. A new customer is sent id 0, and every negative area, block
// or price-group id collapses to -1. The meter address and payment number are trimmed. The payment
// type is combined from the kind and other type by paymentType3.
db::ProcArgs updateCustomerArgs(TDM_TWO& dm, const CustomerForm& f, bool isNew)
{
    // toInt gives 0 for a non-numeric alarm text, so such text is sent as 0.
    const auto alarm = f.flowLimitAlarm.trimmed().toInt();
    return {
        {u"workno3"_s, schema::workno(u"UDCM"_s, QDateTime::currentDateTime(), true)},
        {u"username3"_s, dm.globalusername},
        {u"id3"_s, isNew ? 0 : f.id},
        {u"watermeter_mac3"_s, 0},
        {u"watermeter_logic3"_s, f.meterAddress.trimmed()},
        {u"meter_reader_no3"_s, f.meterReaderNo},
        {u"name3"_s, f.name},
        {u"cardnumber3"_s, f.cardNumber},
        {u"mobile3"_s, f.mobile},
        {u"phone3"_s, f.phone},
        {u"address3"_s, f.address},
        {u"charge_id3"_s, f.chargeId.trimmed()},
        {u"building_id3"_s, f.areaId < 0 ? -1 : f.areaId},
        {u"house_id3"_s, f.blockId < 0 ? -1 : f.blockId},
        {u"memo3"_s, f.memo},
        {u"buildtime3"_s, (f.buildTime.isValid() ? f.buildTime : QDateTime::currentDateTime())
                              .toString(u"yyyy-MM-dd HH:mm:ss"_s)},
        {u"install_position3"_s, f.installPosition},
        {u"payment_type3"_s, paymentType3(f.paymentKind, f.otherType)},
        {u"payments_id3"_s, f.priceGroupId < 0 ? -1 : f.priceGroupId},
        {u"reserve3"_s, alarm},
    };
}

// The texts UPDATE_CUSTOMER writes, against their columns (10_register.sql).
bool checkCustomerLengths(Notifier& n, const CustomerForm& f)
{
    // The payment number and meter address are measured trimmed because that is how
    // updateCustomerArgs sends them.
    return shell::checkFieldLengths(n, {{u"联系人"_s, f.name, 64},
                                        {u"手机号码"_s, f.mobile, 32},
                                        {u"固定电话"_s, f.phone, 32},
                                        {u"缴费编号"_s, f.chargeId.trimmed(), 32},
                                        {u"水表地址码"_s, f.meterAddress.trimmed(), 20},
                                        {u"身份证号码"_s, f.cardNumber, 32},
                                        {u"用户地址"_s, f.address, 255},
                                        {u"抄表序号"_s, f.meterReaderNo, 32},
                                        {u"安装位置"_s, f.installPosition, 64},
                                        {u"备注"_s, f.memo, 255}});
}

// A persons text that is not a whole number counts as 1: "3" gives 3, while "" or "x" gives 1. The
// value goes to callproc alongside the arguments.
qint64 personsOf(const CustomerForm& f)
{
    bool ok = false;
    const int p = f.persons.trimmed().toInt(&ok);
    return ok ? p : 1;
}

// Names at most five failed captions and appends " 等" when there are more; with 7 failures the
// text says 7 and lists the first five.
QString failureSummary(const QString& head, const QStringList& failed)
{
    QStringList first = failed.mid(0, 5);
    QString s = head + u"共 %1 个用户未处理："_s.arg(failed.size()) + first.join(u"，"_s);
    if (failed.size() > first.size()) s += u" 等"_s;
    return s;
}

} // namespace

// Only price groups carry the in-use flag that defaultGroupIndex reads.
QList<IdName> loadPriceGroups(TDM_TWO& dm, bool* ok)
{
    return loadIdNames(dm, u"select id,name,in_using from paymentgroups order by id"_s, ok, true);
}
QList<IdName> loadAreas(TDM_TWO& dm, bool* ok)
{
    return loadIdNames(dm, u"select id,name from building order by id"_s, ok, false);
}
QList<IdName> loadBlocks(TDM_TWO& dm, int areaId, bool* ok)
{
    return loadIdNames(dm, sql::format(u"select id,name from house where building_id = ? order by id", {areaId}), ok,
                       false);
}

// Scans from the end, so the last flagged group wins: flags [F, T, F, T] give 3, and no flag gives
// -1.
int defaultGroupIndex(const QList<IdName>& groups)
{
    for (int i = int(groups.size()) - 1; i >= 0; --i)
        if (groups[i].flag) return i;
    return -1;
}

QStringList paymentKindTexts() { return shell::codetexts(4); }
QStringList otherTypeTexts() { return shell::codetexts(9); }

// The view name passes through sql::identifier, and an empty result stops before any query.
// Exactly one matching row is required.
std::optional<CustomerForm> loadCustomerForm(TDM_TWO& dm, const QString& view, int id)
{
    const QString name = sql::identifier(view);
    if (name.isEmpty()) return std::nullopt;
    Query q;
    if (dm.openRecord(q, sql::format(u"select * from "_s + name + u" where id = ?"_s, {id})) != 1) return std::nullopt;
    return formFromQuery(q);
}

// The address is trimmed and upper-cased before matching, and limit 1 takes a single row when
// several match.
std::optional<CustomerForm> loadCustomerFormByAddress(TDM_TWO& dm, const QString& view, const QString& address)
{
    const QString name = sql::identifier(view);
    if (name.isEmpty()) return std::nullopt;
    Query q;
    if (dm.openRecord(q, sql::format(u"select * from "_s + name + u" where watermeter_logic = ? limit 1"_s,
                                     {address.trimmed().toUpper()})) != 1)
        return std::nullopt;
    return formFromQuery(q);
}

// nextPaymentNumber derives the proposal from the stored last number in section "system", key
// "lastchargeid", with an empty text when none is stored.
QString proposePaymentNumber(TDM_TWO& dm)
{
    return nextPaymentNumber(dm.ReadCommonContent(u"system"_s, u"lastchargeid"_s, QString()));
}

bool savePaymentNumberAsLast(TDM_TWO& dm, const QString& number)
{
    return dm.WriteCommonContent(u"system"_s, u"lastchargeid"_s, number.trimmed());
}

// The address must parse through hexToAddr and match a customer row whose charge_id is null or
// empty. No such row (an unknown device or one already in use) gives the taken message, while a
// failed query gives the database message. sayValid adds a confirmation on success.
bool checkMeterAddress(TDM_TWO& dm, Notifier& n, const QString& address, bool sayValid)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) {
        n.showmsg(u"地址不能为空！"_s);
        return false;
    }
    const auto mac = schema::hexToAddr(a);
    if (!mac) {
        n.showmsg(u"%1 是非正常地址！"_s.arg(a));
        return false;
    }
    Query q;
    const int r = dm.openRecord(q, sql::format(u"SELECT watermeter_mac FROM customer where (charge_id is null or "
                                               u"charge_id = '') and watermeter_mac = ? limit 1",
                                               {*mac}));
    if (r < 0) {
        // A look-up that failed says nothing about the address.
        n.showmsg(dbError());
        return false;
    }
    if (r == 0) {
        n.showmsg(addressTaken().arg(a));
        return false;
    }
    if (sayValid) n.showmsg(a + u"此地址合法"_s);
    return true;
}

bool checkPaymentNumber(TDM_TWO& dm, Notifier& n, const QString& number, int ownId)
{
    const QString c = number.trimmed();
    if (c.isEmpty()) {
        n.showmsg(u"计费编码不能为空！"_s);
        return false;
    }
    Query q;
    // With a positive ownId, the customer's own row is excluded, so saving a customer again with
    // its unchanged number passes.
    const int r = ownId > 0
                      ? dm.openRecord(q, sql::format(u"select charge_id from customer where charge_id = ? and id <> ? "
                                                     u"limit 1",
                                                     {c, ownId}))
                      : dm.openRecord(q, sql::format(u"select charge_id from customer where charge_id = ? limit 1", {c}));
    // Any non-zero result, a failed look-up included, is reported with the same taken message.
    if (r != 0) {
        n.showmsg(u"缴费编号 %1 已经被其他用户使用！"_s.arg(c));
        return false;
    }
    return true;
}

// Checks run in order: field lengths, the meter address (new customers only), then the payment
// number. A conflict from the procedure means another workstation took the number meanwhile. The
// stored last number is updated only after a successful save.
std::optional<int> saveCustomer(TDM_TWO& dm, Notifier& n, const CustomerForm& f, bool isNew, bool saveAsLast)
{
    if (!checkCustomerLengths(n, f)) return std::nullopt;
    if (isNew && !checkMeterAddress(dm, n, f.meterAddress)) return std::nullopt;
    if (!checkPaymentNumber(dm, n, f.chargeId, isNew ? 0 : f.id)) return std::nullopt;
    ProcArgs args;
    for (const auto& a : updateCustomerArgs(dm, f, isNew)) args.append(a);
    const int r = dm.callproc(u"UPDATE_CUSTOMER"_s, args, personsOf(f));
    if (r < 1) {
        n.showmsg(r == schema::kProcConflict ? u"缴费编号 %1 已经被其他用户使用！"_s.arg(f.chargeId.trimmed()) : u"保存失败！"_s);
        return std::nullopt;
    }
    if (saveAsLast && !f.chargeId.trimmed().isEmpty()) savePaymentNumberAsLast(dm, f.chargeId);
    n.showmsg(u"保存成功！"_s);
    return r;
}

// Removal with reserve1 set to 1 and the delete wording; removeCustomers does all the work.
BatchOutcome deleteCustomers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& chosen, bool multi)
{
    return removeCustomers(dm, n, chosen, multi, 1,
                           {u"确定要删除用户吗?"_s, u"确定要删除选择的所有用户吗?"_s, u"删除用户成功！"_s,
                            u"删除用户失败！"_s, u"；已删除 %1 个用户。"_s});
}

// Returns at once on an empty selection or a declined question. Duplicate ids are dropped keeping
// the first, and each customer goes through return_vendor_meter with today's ISO date, where any
// result of 0 or more counts as done. Whether the messages go per call or as a summary depends on
// `multi`.
BatchOutcome removeCustomers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& chosen, bool multi,
                             int reserve1, const RemoveTexts& texts)
{
    BatchOutcome out;
    if (chosen.isEmpty()) {
        n.showmsg(Str::text(Str::NoCustomerChosen));
        return out;
    }
    if (!n.ask(multi ? texts.askMulti : texts.askSingle)) return out;
    QList<CustomerRef> customers = chosen;
    const int duplicates = mainwindow::keepFirstOfEach(customers, [](const CustomerRef& c) { return c.id; });
    // The server's date in ISO form, whatever the workstation's locale writes.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Walks from the last customer to the first, so when the connection breaks the customers not
    // yet tried are exactly those at lower indices.
    for (int i = int(customers.size()) - 1; i >= 0; --i) {
        const CustomerRef& c = customers[i];
        const int r = dm.callproc(u"return_vendor_meter"_s,
                                  {{u"customer_id1"_s, c.id},
                                   {u"enddate1"_s, today},
                                   {u"username1"_s, dm.globalusername},
                                   {u"workno1"_s, schema::workno(u"RVWM"_s)},
                                   {u"reserve1"_s, reserve1},
                                   {u"reserve2"_s, QString()}});
        if (r >= 0) {
            out.doneIds.append(c.id);
            continue;
        }
        out.failedCaptions.append(c.caption);
        if (r == schema::kProcCallFailed) {
            // The rest would fail the same way; they are counted as not done.
            out.stopped = true;
            for (int j = i - 1; j >= 0; --j) out.failedCaptions.append(customers[j].caption);
            break;
        }
    }
    // Deleted rows leave the list, so nothing is left ticked to repeat.
    const QString notes = mainwindow::batchNotes(duplicates, 0);
    // No failures shows the success text; one customer shows the plain failure text; several show
    // the summary, the done count and a note when the run stopped.
    if (out.failedCaptions.isEmpty()) {
        n.showmsg(texts.succeeded + notes);
    } else if (!multi) {
        n.showmsg(texts.failed);
    } else {
        QString s = failureSummary(texts.failed, out.failedCaptions);
        if (!out.doneIds.isEmpty()) s += texts.doneCount.arg(out.doneIds.size());
        if (out.stopped) s += u"（数据库连接中断）"_s;
        n.showmsg(s + notes);
    }
    return out;
}

// Moves each customer's payment number into basetable_id behind a "-" and empties charge_id: base
// "B1" with number "C9" becomes "B1-C9", and a NULL base becomes "-C9". In single mode each result
// is shown at once; in multi mode the first failure stops the run.
BatchOutcome clearPaymentNumbers(TDM_TWO& dm, Notifier& n, const QList<CustomerRef>& chosen, bool multi)
{
    BatchOutcome out;
    if (chosen.isEmpty()) {
        n.showmsg(Str::text(Str::NoCustomerChosen));
        return out;
    }
    if (!n.ask(u"确定要清除缴费编号用户吗?"_s)) return out;
    QList<CustomerRef> customers = chosen;
    const int duplicates = mainwindow::keepFirstOfEach(customers, [](const CustomerRef& c) { return c.id; });
    for (const CustomerRef& c : customers) {
        // Only a customer that still has a number: clearing twice must not
        // append a second "-" to the kept number. ifnull: concat with a NULL
        // base-meter number would lose the old number.
        int r =
            dm.executesql(sql::format(u"update customer set basetable_id = concat(ifnull(basetable_id,''),"
                                      u"'-',charge_id),charge_id = '' where id = ? and charge_id <> ''",
                                      {c.id}));
        if (r == 0 || r == TDM_TWO::kUnreachable) {
            // Nothing matched (already cleared, or gone), or the answer was
            // lost: the row itself says whether it has a number.
            Query q;
            const int found = dm.openRecord(
                q,
                sql::format(u"select ifnull(charge_id,'') as charge_id from customer where id = ?", {c.id}));
            // Done only when the row still exists and its number is now empty; a missing row or a
            // failed read counts as a failure.
            r = found > 0 && q.value(u"charge_id").isEmpty() ? 1 : -1;
        }
        if (r > 0) {
            out.doneIds.append(c.id);
            if (!multi) n.showmsg(u"成功清除缴费编号用户："_s + c.caption);
            continue;
        }
        out.failedCaptions.append(c.caption);
        if (!multi) {
            n.showmsg(u"失败清除缴费编号用户："_s + c.caption);
            return out;
        }
        n.showmsg(u"清除缴费编号失败："_s + c.caption);
        out.stopped = true;
        break;
    }
    // Single mode has already shown its one message.
    if (!multi) return out;
    if (out.failedCaptions.isEmpty()) {
        n.showmsg(u"清除缴费编号："_s + u"所有选择的用户"_s + mainwindow::batchNotes(duplicates, 0));
    } else {
        // With 5 customers and 2 done, the text reports 2 cleared and 3 not processed, and the
        // notes are given the done count.
        n.showmsg(u"清除缴费编号：已清除 %1 个用户，%2 个用户未处理。"_s.arg(out.doneIds.size())
                      .arg(customers.size() - out.doneIds.size()) +
                  mainwindow::batchNotes(duplicates, int(out.doneIds.size())));
    }
    return out;
}

// The prefix is "1" plus the company id padded to four digits, so company 12 gives "10012". The
// range runs from the address of "100120000000" up to, but not including, that of "100129999999".
// The largest existing address whose hex text is all decimal digits is read as a decimal number
// and increased by one: "100120000041" gives "100120000042", and no address gives "100120000001".
QString proposeCardMeterAddress(TDM_TWO& dm, Notifier& n)
{
    const QString prefix = u"1"_s + QString::number(dm.gcompanyid).rightJustified(4, u'0');
    const auto lo = schema::hexToAddr(prefix + u"0000000"_s);
    const auto hi = schema::hexToAddr(prefix + u"9999999"_s);
    if (!lo || !hi) {
        n.showmsg(dbError());
        return {};
    }
    // Only addresses written with decimal digits continue the series; one
    // typed by hand with letters is skipped instead of breaking the count.
    Query q;
    const int r = dm.openRecord(q, sql::format(u"select max(mac_addr) as maxmac_addr from tarn.watermeter_info "
                                               u"where mac_addr >= ? and mac_addr < ? "
                                               u"and conv(mac_addr,10,16) regexp '^[0-9]+$'",
                                               {*lo, *hi}));
    if (r < 0) {
        n.showmsg(dbError());
        return {};
    }
    QString digits = prefix + u"0000000"_s;
    if (r > 0 && !q.isNull(u"maxmac_addr")) {
        const quint64 max = quint64(q.value(u"maxmac_addr").toULongLong());
        // A maximum of 0 keeps the series start.
        if (max != 0) digits = schema::addrToHex(max);
    }
    bool ok = false;
    const qulonglong next = digits.toULongLong(&ok) + 1;
    const QString text = QString::number(next);
    // The result must keep the same length and prefix: "100129999999" + 1 = "100130000000" loses
    // the prefix and reports the series as used up.
    if (!ok || text.size() != prefix.size() + 7 || !text.startsWith(prefix)) {
        n.showmsg(u"本公司的系统开户地址已用完！"_s);
        return {};
    }
    return text;
}

// The amount is only checked here (an empty text or "0" skips the check) and is charged later by
// afterCardAccountOpened. The address is trimmed and upper-cased and must parse, and the payment
// number is checked as for a new customer. The device row, customer row and UPDATE_CUSTOMER call
// share one transaction, so a failure at any step leaves none of them.
std::optional<int> openCardAccount(TDM_TWO& dm, Notifier& n, CustomerForm f, const QString& amountText,
                                   bool saveAsLast)
{
    const QString amount = amountText.trimmed();
    if (!amount.isEmpty() && amount != u"0") {
        const AmountCheck a = checkAmount(amount, true);
        if (!a.ok()) {
            n.showmsg(amountMessage(a.error));
            return std::nullopt;
        }
    }
    const QString address = f.meterAddress.trimmed().toUpper();
    const auto mac = schema::hexToAddr(address);
    if (address.isEmpty() || !mac) {
        n.showmsg(u"%1 是非正常地址！"_s.arg(address));
        return std::nullopt;
    }
    f.meterAddress = address;
    if (!checkCustomerLengths(n, f) || !checkPaymentNumber(dm, n, f.chargeId, 0)) return std::nullopt;

    db::Transaction tx(dm);
    db::ResultSet rs;
    // The device's primary key keeps two workstations from opening the same
    // address at once; this look-up only gives the operator the plain reason.
    const int found = tx.open(rs, sql::format(u"select mac_addr from tarn.watermeter_info where mac_addr = ?", {*mac}));
    if (found < 0) {
        n.showmsg(dbError());
        return std::nullopt;
    }
    if (found > 0) {
        n.showmsg(addressTaken().arg(address));
        return std::nullopt;
    }
    // Both inserts run before a single tx.ok() check, which reports a failure of either one.
    tx.exec(sql::format(u"insert into tarn.watermeter_info(mac_addr,ton,switch_status,pin_status,addtime,devicetype,"
                        u"vendor_id,company_id) value(?,0,1,0,now(),51,?,?)",
                        {*mac, dm.gVendorid, dm.gcompanyid}));
    tx.exec(sql::format(u"insert into customer(watermeter_mac,watermeter_logic,rate,metertype,month_start_ton,"
                        u"payment_type) value(?,?,100,2,0,2)",
                        {*mac, address}));
    if (!tx.ok()) {
        n.showmsg(u"watermeter_info:"_s + u"更新失败"_s);
        return std::nullopt;
    }
    // r is the procedure's result and is replaced by the re-read customer id when the commit
    // outcome has to be resolved.
    int r = tx.call(u"UPDATE_CUSTOMER"_s, updateCustomerArgs(dm, f, true), personsOf(f));
    if (r < 1) {
        n.showmsg(r == schema::kProcConflict ? u"缴费编号 %1 已经被其他用户使用！"_s.arg(f.chargeId.trimmed()) : u"保存失败！"_s);
        return std::nullopt;
    }
    // The connection may break with the commit on its way: the account is
    // saved when its meter row carries the new payment number.
    const auto committed = db::resolveCommit(tx.commit(), [&] {
        Query q;
        const int found =
            dm.openRecord(q, sql::format(u"select id from customer where watermeter_mac = ? and "
                                         u"charge_id = ?",
                                         {*mac, f.chargeId.trimmed()}));
        if (found > 0) r = int(q.intValue(u"id"));
        return found;
    });
    // An unknown outcome gets its own message because the account may exist; any result other than
    // Committed returns nothing.
    if (committed != db::Transaction::CommitResult::Committed) {
        n.showmsg(committed == db::Transaction::CommitResult::Unknown ? Str::text(Str::OutcomeUnknown)
                                                                      : u"保存失败！"_s);
        return std::nullopt;
    }
    // Stored as the last number only once the commit is confirmed.
    if (saveAsLast && !f.chargeId.trimmed().isEmpty()) savePaymentNumberAsLast(dm, f.chargeId);
    return r;
}

QString noChargeRightText() { return u"没有充值权限，未充值！"_s; }

QString noCardWriterMessage() { return u"开户成功，但未连接写卡器，设备未写入！"_s; }

// Finds the new customer by its address (exactly one row, or 0 is returned after the database
// message). It may then charge the amount and finally offers to write the card. Every later path
// returns the id, because the account stays open whatever happens to the charge or the card.
int afterCardAccountOpened(TDM_TWO& dm, Notifier& n, const QString& address, const QString& amountText,
                           const std::function<void(int, bool)>& writeCard)
{
    Query q;
    if (dm.openRecord(q, sql::format(u"select id from customer where watermeter_logic = ?",
                                     {address.trimmed().toUpper()})) != 1) {
        n.showmsg(dbError());
        return 0;
    }
    const int id = int(q.intValue(u"id"));
    const QString amount = amountText.trimmed();
    bool withCharge = !amount.isEmpty() && amount != u"0";
    // Without the charge right the money is skipped but the card step still follows, now without a
    // charge.
    if (withCharge && !dm.getauths(kChargeRight)) {
        // The account is open; only the money waits for someone allowed to take it.
        n.showmsg(noChargeRightText());
        withCharge = false;
    }
    if (withCharge) {
        const AmountCheck a = checkAmount(amount, true);
        if (!a.ok()) {
            n.showmsg(amountMessage(a.error));
            return id;
        }
        // A declined large amount or a failed charge returns before the card step, so the device
        // is not written with a charge that did not happen.
        if (!confirmLargeAmount(dm, n, a.amount) ||
            !chargeCustomer(dm, n, id, a.amount, kPayStyleSecondOther).ok())
            return id;
    }
    if (!writeCard) {
        // Without a card writer there is nothing to ask: the account is open,
        // the device is not written, and the operator must know it.
        n.showmsg(noCardWriterMessage());
        return id;
    }
    // The question depends on whether a charge was made, and writeCard receives the same choice
    // along with the id.
    if (n.ask(withCharge ? u"确定要开户充值下发设备吗？"_s : u"确定要开户下发设备吗？"_s)) writeCard(id, withCharge);
    return id;
}

} // namespace billing
