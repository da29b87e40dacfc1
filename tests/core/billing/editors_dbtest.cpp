// The logic behind the price, account and top-up windows against a real
// company schema: transactions, refusals and the messages the operator gets.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/pricescheme.h"
#include "shell/schema.h"
#include "support/company.h"
#include "support/fixtures.h"

using namespace Qt::StringLiterals;
using namespace billing;

namespace {

// SetUpTestSuite runs once for the whole suite, so every test shares one company schema and its
// price groups. A test that changes shared rows, such as which group is the default, must put them
// back for the others.
class BillingEditors : public testsupport::CompanyTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany());
        ASSERT_TRUE(company().exec(testsupport::priceGroupsSql()));
    }
};

TEST_F(BillingEditors, DefaultGroupMovesInOneTransaction)
{
    PriceGroup g;
    g.name = u"新默认"_s;
    g.isDefault = true;
    g.settlePeriod = 4;
    g.memo = u"it's \\ ok"_s;
    g.startDate = QDate(2026, 1, 1);
    // The date is taken before the save, so editdate can be checked as lying between that day and
    // the current day, even if midnight passes during the test.
    const QString dayBefore = company().scalar(u"select curdate()"_s);
    ASSERT_TRUE(savePriceGroup(dm(), notifier, g, false));
    EXPECT_EQ(company().scalar(u"select group_concat(name order by id) from paymentgroups where in_using = 1"_s), u"新默认"_s);
    const QString id = company().scalar(u"select id from paymentgroups where name = '新默认'"_s);
    // Checks, in order, the memo, settle period 4, the start date, the operator's name as
    // username, and 1 for editdate lying in the expected range.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',memo,settle_period,startdate,username,editdate between '"_s +
                          dayBefore + u"' and curdate()) from paymentgroups where id = "_s + id),
              u"it's \\ ok|4|2026-01-01|%1|1"_s.arg(testsupport::Company::operatorName()));

    // A name longer than its column is refused naming the field, before
    // anything is written.
    PriceGroup bad;
    // 65 characters against the name column's limit of 64: the save is refused by a length check,
    // and the message names the field and both counts.
    bad.name = QString(65, u'长');
    bad.isDefault = true;
    EXPECT_FALSE(savePriceGroup(dm(), notifier, bad, false));
    EXPECT_EQ(notifier.messages.last(), u"“方案名称”太长：最多 64 个字符，现在有 65 个字符！"_s);
    // A failing save leaves the old default in place (the reset is undone).
    bad.name = u"组"_s;
    bad.daySumLimit = u"99999999999"_s; // beyond the column: the statement fails
    EXPECT_FALSE(savePriceGroup(dm(), notifier, bad, false));
    EXPECT_EQ(notifier.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(company().scalar(u"select group_concat(name) from paymentgroups where in_using = 1"_s), u"新默认"_s);
    // A fractional limit is refused by validation as not a whole number.
    bad.daySumLimit = u"1.5"_s;
    EXPECT_FALSE(savePriceGroup(dm(), notifier, bad, false));
    EXPECT_EQ(notifier.messages.last(), u"“1.5”不是有效的整数！"_s);
    // Give the default back to group 1 for the other tests.
    ASSERT_TRUE(company().exec(u"update paymentgroups set in_using = (id = 1) where id > 0"_s));
}

// Deletion is refused, each with its own message, for: a group used by a customer, a scheme in
// effect for a customer, a scheme with detail rows, a group that still has schemes, and a scheme
// used in a billing record.
TEST_F(BillingEditors, GroupsAndSchemesInUseAreNotDeleted)
{
    // Group 50 gets scheme 50, valid until 2099, and scheme 51, which ended in 2001 and has one
    // detail row; customer 501 is bound to group 50 through the last argument.
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (50,'删除测试'),(51,'空组');"
                          "insert into payments(id,groupid,valid_step,rate_step1,startdate,enddate) values"
                          " (50,50,1,100,'2020-01-01','2099-12-31'),(51,50,1,100,'2000-01-01','2001-12-31');"
                          "insert into paymentsdetail(payments_id,subindex,subname,step1price) values (51,0,'水费',100);"_s +
                          testsupport::customersSql(company(), 501, 501, u"0"_s, 50)));
    // Every confirmation is answered yes, so each refusal below comes from a check and not from
    // the operator.
    notifier.defaultAnswer = true;
    EXPECT_FALSE(deletePriceGroup(dm(), notifier, 50));
    EXPECT_EQ(notifier.messages.last(), u"该方案组正被 1 个用户使用，不能删除！"_s);
    // Scheme 50 is the one whose dates cover today, so it counts as in effect for the group's one
    // customer.
    EXPECT_FALSE(deleteScheme(dm(), notifier, 50, 50));
    EXPECT_EQ(notifier.messages.last(), u"该方案正在对 1 个用户生效，不能删除！"_s);
    // Scheme 51 has expired, so it passes the in-use check, but its detail row blocks it.
    EXPECT_FALSE(deleteScheme(dm(), notifier, 51, 50));
    EXPECT_EQ(notifier.messages.last(), u"该方案有价格明细，请先删除明细！"_s);

    // The customer moves to group 51, so group 50 has no users; the refusal is now its two
    // schemes, and scheme 50 can go.
    ASSERT_TRUE(company().exec(u"update customer set payments_id = 51 where id = 501"_s));
    EXPECT_FALSE(deletePriceGroup(dm(), notifier, 50));
    EXPECT_EQ(notifier.messages.last(), u"该方案组下还有 2 个计价方案，请先删除方案！"_s);
    EXPECT_TRUE(deleteScheme(dm(), notifier, 50, 50));
    EXPECT_EQ(notifier.messages.last(), u"删除完成!"_s);
    // The billing row points at scheme 51 and its detail row is removed, so the billing record is
    // the only thing still blocking the delete.
    ASSERT_TRUE(company().exec(u"insert into billing(customer_id,period,billing_datetime,payments_id,paymentitem_id)"
                          " values (501,'202001',now(),51,51);delete from paymentsdetail where payments_id = 51"_s));
    EXPECT_FALSE(deleteScheme(dm(), notifier, 51, 50));
    EXPECT_EQ(notifier.messages.last(), u"该方案已用于结算记录，不能删除！"_s);

    // Group 51 now has the customer, so it is refused as in use; moving the customer back to group
    // 1 clears that.
    EXPECT_FALSE(deletePriceGroup(dm(), notifier, 51));
    EXPECT_EQ(notifier.messages.last(), u"该方案组正被 1 个用户使用，不能删除！"_s);
    ASSERT_TRUE(company().exec(u"update customer set payments_id = 1 where id = 501"_s));
    // With the answer no, the delete returns false and leaves the group in place.
    notifier.defaultAnswer = false;
    EXPECT_FALSE(deletePriceGroup(dm(), notifier, 51)) << "the operator said no";
    notifier.defaultAnswer = true;
    EXPECT_TRUE(deletePriceGroup(dm(), notifier, 51));
    EXPECT_EQ(company().scalar(u"select count(*) from paymentgroups where id = 51"_s), u"0"_s);
}

TEST_F(BillingEditors, SubItemsAreReplacedWhollyOrNotAtAll)
{
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (60,'明细');"
                          "insert into payments(id,groupid,valid_step,ton_step1,rate_step1,rate_step2,startdate,enddate)"
                          " values (60,60,2,10,200,300,'2020-01-01','2020-12-31');"
                          "insert into paymentsdetail(payments_id,subindex,subname,step1price,step2price) values"
                          " (60,0,'旧',200,300);"_s));
    // Builds a sub-item with prices for steps 1 and 2; steps 3 to 5 are zero.
    auto item = [](const QString& name, int p1, int p2) {
        SubItem s;
        s.name = name;
        s.prices = {QString::number(p1), QString::number(p2), u"0"_s, u"0"_s, u"0"_s};
        return s;
    };
    // Scheme 60 charges 200 at step 1 and 300 at step 2. The sub-items give 150+40=190 at step 1,
    // so the save is refused with a message naming step 1, 190 and 200; step 2 (250+50=300) would
    // match.
    EXPECT_FALSE(saveSubItems(dm(), notifier, 60, {item(u"水费"_s, 150, 250), item(u"污水"_s, 40, 50)}));
    EXPECT_EQ(notifier.messages.last(), u"阶段1 和190 总数 200 对不上"_s);
    // A name too long for the column fails the second insert: the old rows stay.
    EXPECT_FALSE(saveSubItems(dm(), notifier, 60, {item(u"水费"_s, 150, 250), item(QString(100, u'x'), 50, 50)}));
    EXPECT_EQ(company().scalar(u"select group_concat(subname) from paymentsdetail where payments_id = 60"_s), u"旧"_s);
    EXPECT_TRUE(saveSubItems(dm(), notifier, 60, {item(u"水费"_s, 150, 250), item(u"污水'"_s, 50, 50)}));
    EXPECT_EQ(notifier.messages.last(), u"保存成功"_s);
    const QList<SubItem> back = loadSubItems(dm(), 60);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].name, u"污水'"_s);
    // subindex is renumbered from 0 in list order.
    EXPECT_EQ(company().scalar(u"select group_concat(subindex order by subindex) from paymentsdetail where payments_id = 60"_s),
              u"0,1"_s);
    // Scheme 999 does not exist; with an empty list the save is refused with a reading error
    // message.
    EXPECT_FALSE(saveSubItems(dm(), notifier, 999, {}));
    EXPECT_EQ(notifier.messages.last(), u"读数不正常!"_s);
}

TEST_F(BillingEditors, SchemeSaveWarnsOfOverlapAndReportsSuccess)
{
    ASSERT_TRUE(company().exec(u"insert into paymentgroups(id,name) values (70,'方案')"_s));
    SchemeForm f;
    f.steps = u"1"_s;
    // A one-step scheme with the unused rates left empty passes validateScheme, which returns an
    // empty string when there is nothing to report.
    f.rates = {u"250"_s, u""_s, u""_s, u""_s, u""_s};
    f.notifyMoney = u"10"_s;
    f.stopMoney = u"0"_s;
    f.start = QDate(2030, 1, 1);
    f.end = QDate(2035, 12, 31);
    ASSERT_EQ(validateScheme(f), QString());
    EXPECT_TRUE(saveScheme(dm(), notifier, SchemeMode::New, 0, 70, u"方案"_s, f));
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    EXPECT_TRUE(notifier.questions.isEmpty());
    // The same dates again: the operator is warned of the overlap and may keep it.
    EXPECT_TRUE(saveScheme(dm(), notifier, SchemeMode::New, 0, 70, u"方案"_s, f));
    EXPECT_EQ(notifier.questions.size(), 1);
    EXPECT_EQ(company().scalar(u"select group_concat(concat_ws('|',name,rate_step1,other_money)) from payments "
                          "where groupid = 70"_s),
              u"方案|250|0.00,方案|250|0.00"_s);
}

TEST_F(BillingEditors, CustomerSaveBindsAndRemembersTheNumber)
{
    // Row 80 is a free meter (empty charge_id at address 53010150), row 81 is an account holding
    // KH-0099, and selfparams records KH-0099 as the last number issued.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values"
                          " (80,'',1392574800,'53010150'),(81,'KH-0099',1392574801,'53010151');"
                          "insert into selfparams(id,lastchargeid) values (1,'KH-0099')"
                          " on duplicate key update lastchargeid = values(lastchargeid)"_s));
    // The proposal adds one to the number part and keeps its width and prefix: KH-0099 becomes
    // KH-0100.
    EXPECT_EQ(proposePaymentNumber(dm()), u"KH-0100"_s);
    CustomerForm f;
    f.meterAddress = u"53010151"_s;
    f.chargeId = u"KH-0100"_s;
    f.name = u"王五"_s;
    f.paymentKind = 1;
    f.otherType = 1;
    f.priceGroupId = 1;
    // 53010151 belongs to account 81, so a new account cannot take it.
    EXPECT_FALSE(saveCustomer(dm(), notifier, f, true, true));
    EXPECT_EQ(notifier.messages.last(), u"地址 53010151 的设备不存在或已经被其他用户使用！"_s);
    // "zz" is refused as an address before any look-up.
    f.meterAddress = u"zz"_s;
    EXPECT_FALSE(saveCustomer(dm(), notifier, f, true, true));
    EXPECT_EQ(notifier.messages.last(), u"zz 是非正常地址！"_s);
    f.meterAddress = u"53010150"_s;
    // KH-0099 is held by customer 81, so it is refused as a duplicate.
    f.chargeId = u"KH-0099"_s;
    EXPECT_FALSE(saveCustomer(dm(), notifier, f, true, true));
    EXPECT_EQ(notifier.messages.last(), u"缴费编号 KH-0099 已经被其他用户使用！"_s);
    f.chargeId = u"KH-0100"_s;
    // The result is 80, the id of the free meter's row: the new account takes over that row rather
    // than adding one.
    EXPECT_EQ(saveCustomer(dm(), notifier, f, true, true), 80);
    EXPECT_EQ(notifier.messages.last(), u"保存成功！"_s);
    // paymentKind is stored as payment_type, otherType as reserve1 and priceGroupId as
    // payments_id.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',charge_id,name,payment_type,reserve1,payments_id) from customer"
                          " where id = 80"_s),
              u"KH-0100|王五|1|1|1"_s);
    // The proposal moves on to KH-0101, so a successful save also records the number used.
    EXPECT_EQ(proposePaymentNumber(dm()), u"KH-0101"_s);
    // Editing keeps its own number.
    auto loaded = loadCustomerForm(dm(), dm().gcustominfostr, 80);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->chargeId, u"KH-0100"_s);
    loaded->name = u"王五二"_s;
    EXPECT_EQ(saveCustomer(dm(), notifier, *loaded, false, false), 80);
}

TEST_F(BillingEditors, MultiDeleteAndClearReportEveryFailure)
{
    // Customers 90..93 are created from the shared fixture; 93's basetable_id is set to NULL to
    // test clearing a number with no value kept.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 90, 93) +
                          u"update customer set basetable_id = null where id = 93;"_s));
    notifier.defaultAnswer = true;
    // A bad id is refused by the procedure; the rows around it still go.
    const QList<CustomerRef> rows{{90, u"T90"_s}, {-5, u"坏行"_s}, {91, u"T91"_s}};
    BatchOutcome out = deleteCustomers(dm(), notifier, rows, true);
    // The done ids are expected as 91 then 90, the reverse of the list order, and the failure does
    // not stop the other rows.
    EXPECT_EQ(out.doneIds, (QList<int>{91, 90}));
    EXPECT_EQ(out.failedCaptions, QStringList{u"坏行"_s});
    // The summary gives the failure count and captions, then the number deleted.
    EXPECT_EQ(notifier.messages.last(), u"删除用户失败！共 1 个用户未处理：坏行；已删除 2 个用户。"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from customer where id in (90,91)"_s), u"0"_s);

    // Clearing empties charge_id and keeps the old number in basetable_id as "-" plus the number;
    // 93's NULL becomes -T93 in the same way.
    out = clearPaymentNumbers(dm(), notifier, {{92, u"T92"_s}, {93, u"T93"_s}}, true);
    EXPECT_EQ(out.doneIds.size(), 2);
    EXPECT_EQ(notifier.messages.last(), u"清除缴费编号：所有选择的用户"_s);
    EXPECT_EQ(company().scalar(u"select group_concat(concat(ifnull(basetable_id,'NULL'),'/',charge_id) order by id)"
                          " from customer where id in (92,93)"_s),
              u"-T92/,-T93/"_s);

    // Cleared again (the list still shows the rows, one of them twice): the
    // kept number gets no second "-", and each customer is handled once.
    out = clearPaymentNumbers(dm(), notifier, {{92, u"T92"_s}, {93, u"T93"_s}, {92, u"T92"_s}}, true);
    // The repeated 92 is handled once and the ids come back in list order; the message adds a line
    // counting the one duplicate.
    EXPECT_EQ(out.doneIds, (QList<int>{92, 93}));
    EXPECT_EQ(notifier.messages.last(), u"清除缴费编号：所有选择的用户\n列表中重复出现的 1 个用户只处理了一次。"_s);
    EXPECT_EQ(
        company().scalar(u"select group_concat(concat(ifnull(basetable_id,'NULL'),'/',charge_id) order by id)"
                    " from customer where id in (92,93)"_s),
        u"-T92/,-T93/"_s);
}

TEST_F(BillingEditors, ChecksSayNoWhenTheLookUpFailsAndLongTextIsRefusedByName)
{
    // A server that cannot be reached: the address check cannot say the
    // address is free.
    TDM_TWO away(programDir());
    // The definition points at credentials that cannot connect, so the address check returns false
    // with the network error message instead of calling the address free.
    away.setconnectiondef(u"127.0.0.1"_s, u"nobody"_s, u"x"_s, company().schema(), u"1"_s);
    EXPECT_FALSE(checkMeterAddress(away, notifier, u"53010150"_s, true));
    EXPECT_EQ(notifier.messages.last(), u"网络或数据库错误！"_s);

    // Customer 85 is an account whose meter address comes from the company's address range.
    ASSERT_TRUE(company().exec(u"insert into customer(id,charge_id,watermeter_mac,watermeter_logic) values"
                          " (85,'LEN-1',%1,'53010155')"_s.arg(company().meterAddress(85))));
    auto f = loadCustomerForm(dm(), dm().gcustominfostr, 85);
    ASSERT_TRUE(f);
    // Characters, not UTF-16 units: 32 four-byte characters fit a varchar(32).
    f->mobile = QString(32, u'1');
    f->cardNumber = QString::fromUcs4(std::u32string(32, U'\U0001F600').data(), 32);
    f->address = QString(256, u'路');
    EXPECT_FALSE(saveCustomer(dm(), notifier, *f, false, false));
    EXPECT_EQ(notifier.messages.last(), u"“用户地址”太长：最多 255 个字符，现在有 256 个字符！"_s);
    f->address = QString(255, u'路');
    EXPECT_EQ(saveCustomer(dm(), notifier, *f, false, false), 85);
    EXPECT_EQ(company().scalar(u"select char_length(address) from customer where id = 85"_s), u"255"_s);
}

TEST_F(BillingEditors, CardAccountOpeningIsAllOrNothing)
{
    // The company's card addresses: "1", the company id and seven digits, read as hexadecimal.
    const QString prefix = u"1"_s + QString::number(company().id()).rightJustified(4, u'0');
    auto card = [&prefix](const char16_t* tail) { return prefix + QString::fromUtf16(tail); };
    // Converts an address's hex text to the number stored in mac_addr.
    auto mac = [&card](const char16_t* tail) { return QString::number(*schema::hexToAddr(card(tail))); };
    // Removes every device in this company's card range, so the proposal starts from an empty
    // range.
    ASSERT_TRUE(company().exec(u"delete from tarn.watermeter_info where mac_addr between %1 and %2"_s.arg(
        mac(u"0000000"), mac(u"9999999"))));
    // With no device in the range, the first proposal is tail 0000001.
    EXPECT_EQ(proposeCardMeterAddress(dm(), notifier), card(u"0000001"));
    ASSERT_TRUE(company().exec(u"insert into tarn.watermeter_info(mac_addr,company_id) values (%1,%3),(%2,%3)"_s.arg(
        mac(u"0000009"), mac(u"00000A0"), QString::number(company().id()))));
    // The address with letters is skipped; the series continues in decimal digits.
    const QString address = card(u"0000010");
    // The highest usable tail is 0000009 (00000A0 is skipped), and the next one in decimal digits
    // is 0000010.
    EXPECT_EQ(proposeCardMeterAddress(dm(), notifier), address);

    CustomerForm f;
    f.meterAddress = address;
    f.chargeId = u"C-0001"_s;
    f.name = u"newC-0001"_s;
    f.paymentKind = 2;
    f.priceGroupId = 999; // no such group: the binding fails
    EXPECT_FALSE(openCardAccount(dm(), notifier, f, u"0"_s, true));
    EXPECT_EQ(notifier.messages.last(), u"保存失败！"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from tarn.watermeter_info where mac_addr = "_s + mac(u"0000010")), u"0"_s);
    EXPECT_EQ(company().scalar(u"select count(*) from customer where watermeter_logic = '%1'"_s.arg(address)), u"0"_s);
    // A negative opening amount is refused with its own message.
    EXPECT_FALSE(openCardAccount(dm(), notifier, f, u"-3"_s, true));
    EXPECT_EQ(notifier.messages.last(), u"金额不能为负数！"_s);

    f.priceGroupId = 1;
    const auto id = openCardAccount(dm(), notifier, f, u"30"_s, true);
    ASSERT_TRUE(id);
    // The new device is stored with devicetype 51, vendor 1 and the company id; the account gets
    // rate 100, metertype 2, and payment_type 2 from paymentKind.
    EXPECT_EQ(company().scalar(u"select concat_ws('|',w.devicetype,w.vendor_id,w.company_id,c.rate,c.metertype,c.payment_type,"
                          "c.charge_id,c.name) from customer c join tarn.watermeter_info w on w.mac_addr = c.watermeter_mac"
                          " where c.id = "_s + QString::number(*id)),
              u"51|1|%1|100|2|2|C-0001|newC-0001"_s.arg(company().id()));
    // The same form again is refused for its payment number; with a new number, it is refused
    // because the address is now taken.
    EXPECT_FALSE(openCardAccount(dm(), notifier, f, u"0"_s, true));
    EXPECT_EQ(notifier.messages.last(), u"缴费编号 C-0001 已经被其他用户使用！"_s);
    f.chargeId = u"C-0002"_s;
    EXPECT_FALSE(openCardAccount(dm(), notifier, f, u"0"_s, true));
    EXPECT_EQ(notifier.messages.last(), u"地址 %1 的设备不存在或已经被其他用户使用！"_s.arg(address));

    // After the dialog: the top-up (payment style 4), then the card question.
    int written = 0;
    notifier.answers = {false};
    EXPECT_EQ(afterCardAccountOpened(dm(), notifier, address, u"30"_s, [&](int, bool) { ++written; }), *id);
    EXPECT_EQ(notifier.questions.last(), u"确定要开户充值下发设备吗？"_s);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(company().scalar(u"select concat_ws('|',change_money,paystyle) from payment_log where customer_id = "_s +
                          QString::number(*id)),
              u"30.00|4"_s);
    // Without a card writer nothing is asked: the operator learns the device was not written.
    const qsizetype asked = notifier.questions.size();
    // With no callback, no question is asked, and the message says the account was opened but the
    // device was not written.
    EXPECT_EQ(afterCardAccountOpened(dm(), notifier, address, u"0"_s), *id);
    EXPECT_EQ(notifier.questions.size(), asked);
    EXPECT_EQ(notifier.messages.last(), u"开户成功，但未连接写卡器，设备未写入！"_s);
}

TEST_F(BillingEditors, TopUpDialogSearchProposalAndBatch)
{
    // Four customers start with balance -12.50; 103 is moved to group 2, which has no scheme, so
    // topping it up fails.
    ASSERT_TRUE(company().exec(testsupport::customersSql(company(), 100, 103, u"-12.50"_s) +
                          u"update customer set name = '100%纯', mobile = '13800000000' where id = 100;"
                          "update customer set name = '1000纯', mobile = '13800000000' where id = 101;"
                          "update customer set name = '赵_六', mobile = '139' where id = 102;"
                          "update customer set payments_id = 2 where id = 103;"_s));
    const QString view = dm().gcustominfostr;
    const auto c = loadChargeCustomer(dm(), view, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->saveMoney, u"-12.50"_s);
    // For a balance of -12.50, the proposed top-up is 12.
    EXPECT_EQ(c->proposedAmount, 12);
    // Typed wildcards match literally: "100%" finds only the first customer.
    EXPECT_EQ(searchChargeCustomer(dm(), view, u"100%"_s, QString(), QString()), 100);
    // Customers 100 and 101 both match the name and the mobile prefix; with two matches the search
    // returns 0.
    EXPECT_EQ(searchChargeCustomer(dm(), view, u"纯"_s, u"138"_s, QString()), 0) << "two match";
    // "_" is also literal, so only 102's name matches; among T100..T103, that leaves 102.
    EXPECT_EQ(searchChargeCustomer(dm(), view, u"_"_s, QString(), u"T10"_s), 102);
    // Text shaped like SQL matches no customer.
    EXPECT_EQ(searchChargeCustomer(dm(), view, u"x' or '1'='1"_s, QString(), QString()), 0);

    EXPECT_FALSE(confirmCharge(dm(), notifier, 0, u"5"_s, 0));
    EXPECT_EQ(notifier.messages.last(), u"没有用户!"_s);
    EXPECT_FALSE(confirmCharge(dm(), notifier, 100, u""_s, 0));
    EXPECT_EQ(notifier.messages.last(), u"请输入金额！"_s);
    EXPECT_TRUE(confirmCharge(dm(), notifier, 100, u"20"_s, 1));
    EXPECT_EQ(notifier.messages.last(), u"充值成功！"_s);
    EXPECT_EQ(company().scalar(u"select save_money from customer where id = 100"_s), u"7.50"_s);

    // Batch: a bad amount is refused before the question; the run stops at
    // the customer without a scheme (row 2) and keeps what was done.
    for (const char* bad : {"", "0", "-5", "abc", "12.5"}) {
        notifier.questions.clear();
        const BatchResult r = chargeBatch(dm(), notifier, {{101, u"T101"_s}}, QString::fromLatin1(bad), 0);
        EXPECT_TRUE(r.cancelled) << bad;
        EXPECT_TRUE(notifier.questions.isEmpty()) << bad;
    }
    notifier.messages.clear();
    // Customer 101 is listed twice: topped up once.
    const BatchResult r = chargeBatch(
        dm(), notifier, {{101, u"T101"_s}, {101, u"T101"_s}, {102, u"T102"_s}, {103, u"T103"_s}, {100, u"T100"_s}},
        u"5"_s, 3);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.failedIndex, 2);
    // The question shows the amount and the label for payment style 3.
    EXPECT_EQ(notifier.questions.last(), u"确定要批量购水吗(金额：5,购水方式：:其他)？"_s);
    EXPECT_EQ(notifier.messages, (QStringList{u"充值失败！是否设置好计价方案？"_s,
                                       u"充值失败：T103:2\n列表中重复出现的 1 个用户只处理了一次。\n"_s
                                       u"已完成的 2 个用户已取消勾选，再次执行只处理其余的用户。"_s}));
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.doneIds, (QList<qint64>{101, 102}));
    EXPECT_EQ(company().scalar(u"select group_concat(customer_id order by id) from payment_log where paystyle = 3"_s),
              u"101,102"_s);
}

} // namespace
