// Rules of the billing editors that need no database.
#include "billing/accounts.h"
#include "billing/charging.h"
#include "billing/pricescheme.h"
#include "devices/devicecommands.h"
#include "support/recordingnotifier.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace billing;

namespace {

// Builds a form from Latin-1 texts with fixed notify and stop amounts and the dates 2030-01-01 to
// 2035-12-31, leaving the other and minimum fees at their defaults; an empty brace list passes
// null pointers, which become empty strings.
SchemeForm form(const QString& steps, std::array<const char*, 5> tons, std::array<const char*, 5> rates)
{
    SchemeForm f;
    f.steps = steps;
    for (int k = 0; k < 5; ++k) {
        f.tons[size_t(k)] = QString::fromLatin1(tons[size_t(k)]);
        f.rates[size_t(k)] = QString::fromLatin1(rates[size_t(k)]);
    }
    f.notifyMoney = u"10"_s;
    f.stopMoney = u"0"_s;
    f.start = QDate(2030, 1, 1);
    f.end = QDate(2035, 12, 31);
    return f;
}

} // namespace

// validateScheme returns the message of the first failing rule or an empty string when the form is
// valid, so each case pins both which rule fires and the order rules are tried in.
TEST(SchemeRules, FirstFailingRuleInOrder)
{
    struct Case { SchemeForm f; QString msg; };
    // with takes the form by value, applies the change and returns the copy, so every case built
    // from five leaves five unchanged.
    auto with = [](SchemeForm f, auto change) {
        change(f);
        return f;
    };
    // A valid five-step form: tons rise 10, 20, 30, 40, the last step's tons are 0, and rates are
    // 100 to 500.
    const SchemeForm five = form(u"5"_s, {"10", "20", "30", "40", "0"}, {"100", "200", "300", "400", "500"});
    // A first rate of 0 fails with one step but passes with two; 300 is accepted where 100000 is
    // not; tons 10, 10 fail with three steps but pass with two, since the second step is then the
    // last; a negative stop amount is accepted while a negative other fee is not.
    const Case cases[] = {
        {form(u"0"_s, {"0", "0", "0", "0", "0"}, {"100", "0", "0", "0", "0"}), u"阶段数超出范围"_s},
        {form(u"6"_s, {"0", "0", "0", "0", "0"}, {"100", "0", "0", "0", "0"}), u"阶段数超出范围"_s},
        {form(u"x"_s, {"0", "0", "0", "0", "0"}, {"100", "0", "0", "0", "0"}), u"“x”不是有效的整数！"_s},
        {form(u"1"_s, {"0", "0", "0", "0", "0"}, {"0", "0", "0", "0", "0"}), u"阶段1价格不正确"_s},
        {form(u"1"_s, {"0", "0", "0", "0", "0"}, {"100000", "0", "0", "0", "0"}), u"阶段1价格不正确"_s},
        {form(u"2"_s, {"10", "0", "0", "0", "0"}, {"0", "300", "0", "0", "0"}), QString()},
        {form(u"2"_s, {"-1", "0", "0", "0", "0"}, {"0", "300", "0", "0", "0"}), u"阶段1水量不正确"_s},
        {form(u"3"_s, {"10", "10", "0", "0", "0"}, {"100", "200", "300", "0", "0"}), u"阶段2水量不正确"_s},
        {form(u"2"_s, {"10", "10", "0", "0", "0"}, {"100", "200", "0", "0", "0"}), QString()},
        {with(five, [](SchemeForm& f) { f.rates[3] = u"100000"_s; }), u"阶段4价格不正确"_s},
        {with(five, [](SchemeForm& f) { f.tons[3] = u"30"_s; }), u"阶段4水量不正确"_s},
        {with(five, [](SchemeForm& f) { f.rates[4] = u"100000"_s; }), u"阶段5价格不正确"_s},
        {with(five, [](SchemeForm& f) { f.tons[2] = u"3.5"_s; }), u"“3.5”不是有效的整数！"_s},
        {five, QString()},
        // Steps above the count and the last step's tons are not read.
        {form(u"1"_s, {"x", "y", "z", "", ""}, {"250", "bad", "", "", ""}), QString()},
        {with(five, [](SchemeForm& f) { f.notifyMoney = u"ten"_s; }), u"最小通知金额不正确（金额，最多两位小数）"_s},
        {with(five, [](SchemeForm& f) { f.stopMoney = u"-5.5"_s; }), QString()},
        {with(five, [](SchemeForm& f) { f.otherMoney = u"-1"_s; }), u"其他费用不正确（金额，最多两位小数）"_s},
        {with(five, [](SchemeForm& f) { f.minimumMoney = u"1.234"_s; }), u"周期最低费用不正确（金额，最多两位小数）"_s},
        {with(five, [](SchemeForm& f) { f.end = QDate(2029, 1, 1); }), u"启用日期不能晚于停用日期"_s},
    };
    // The steps text is printed with any mismatch to show which case failed.
    for (const Case& c : cases) EXPECT_EQ(validateScheme(c.f), c.msg) << c.f.steps.toStdString();
    // The five-step form needs the period question; a one-step form with only a rate does not.
    EXPECT_TRUE(schemeNeedsPeriodQuestion(five));
    EXPECT_FALSE(schemeNeedsPeriodQuestion(form(u"1"_s, {}, {"1", "", "", "", ""})));
}

TEST(SchemeRules, ProposedDatesFollowTheLastScheme)
{
    const QDate today(2026, 5, 20);
    // In New mode the start is the day after the last scheme's end, with the time part dropped,
    // and the end is 72 months later less one day: 2030-01-01 gives 2035-12-31.
    auto d = proposeSchemeDates(SchemeMode::New, u"2020-01-01"_s, u"2029-12-31 23:59:59"_s, today);
    EXPECT_EQ(d.start, QDate(2030, 1, 1));
    EXPECT_EQ(d.end, QDate(2035, 12, 31));
    // A month end: 2024-02-29 + 72 months is 2030-02-28, so the day before.
    d = proposeSchemeDates(SchemeMode::New, {}, u"2024-02-28"_s, today);
    EXPECT_EQ(d.start, QDate(2024, 2, 29));
    EXPECT_EQ(d.end, QDate(2030, 2, 27));
    // An end that cannot be parsed makes today the start, so the end is 2032-05-20 less one day.
    d = proposeSchemeDates(SchemeMode::New, {}, u"不是日期"_s, today);
    EXPECT_EQ(d.start, today);
    EXPECT_EQ(d.end, QDate(2032, 5, 19));
    // EditLast keeps the given dates unchanged.
    d = proposeSchemeDates(SchemeMode::EditLast, u"2024-01-01"_s, u"2029-12-31"_s, today);
    EXPECT_EQ(d.start, QDate(2024, 1, 1));
    EXPECT_EQ(d.end, QDate(2029, 12, 31));
    // With an empty start, EditOlder falls back to today and the same six-year span.
    d = proposeSchemeDates(SchemeMode::EditOlder, u""_s, u"2029-12-31"_s, today);
    EXPECT_EQ(d.start, today);
    EXPECT_EQ(d.end, QDate(2032, 5, 19));

    // The editor reads a list row by position.
    QStringList cells{u"3"_s, u"10.00"_s, u"0.00"_s, u"2024-01-01"_s, u"2029-12-31"_s, u"1.50"_s, u"x"_s};
    // Cells are the step count, notify, stop, start, end, other fee and one more cell, then a tons
    // and rate pair per step, and the minimum fee last: 18 cells in all.
    for (int k = 1; k <= 5; ++k) cells << QString::number(k * 10) << QString::number(k * 100);
    cells << u"2.25"_s;
    // schemeFormFromCells reads cells by position, so the list must match the column list in
    // length.
    ASSERT_EQ(cells.size(), priceSchemeColumns().size());
    const SchemeForm f = schemeFormFromCells(cells);
    EXPECT_EQ(f.steps, u"3"_s);
    // tons[2] is step 3 (3 × 10) and rates[4] is step 5 (5 × 100).
    EXPECT_EQ(f.tons[2], u"30"_s);
    EXPECT_EQ(f.rates[4], u"500"_s);
    EXPECT_EQ(f.otherMoney, u"1.50"_s);
    EXPECT_EQ(f.minimumMoney, u"2.25"_s);
    EXPECT_EQ(f.end, QDate(2029, 12, 31));
    // The minimum fee column is stored in the field reserve3.
    EXPECT_EQ(priceSchemeColumns().at(SchemeMinimum).fieldname, u"reserve3");
}

// For each step within the scheme's count, the sub-items' prices must add up to the scheme's rate
// for that step.
TEST(SubItemRules, StepSumsMustMatchTheRates)
{
    auto item = [](const char* name, std::array<const char*, 5> p) {
        SubItem s;
        s.name = QString::fromUtf8(name);
        for (int k = 0; k < 5; ++k) s.prices[size_t(k)] = QString::fromLatin1(p[size_t(k)]);
        return s;
    };
    const std::array<qint64, 5> rates{200, 300, 0, 0, 0};
    // 150 + 50 = 200 and 250 + 50 = 300 match both rates.
    EXPECT_EQ(validateSubItems({item("水费", {"150", "250", "0", "0", "0"}), item("污水", {"50", "50", "0", "0", "0"})},
                               rates, 2),
              QString());
    // 150 + 40 = 190 against 200 fails at step 1, and the message carries both numbers.
    EXPECT_EQ(validateSubItems({item("水费", {"150", "250", "0", "0", "0"}), item("污水", {"40", "50", "0", "0", "0"})},
                               rates, 2),
              u"阶段1 和190 总数 200 对不上"_s);
    // A name of only a space counts as empty.
    EXPECT_EQ(validateSubItems({item(" ", {"200", "300", "0", "0", "0"})}, rates, 2), u"名字不能为空"_s);
    EXPECT_EQ(validateSubItems({item("水费", {"2x", "300", "0", "0", "0"})}, rates, 2), u"非法数字"_s);
    // An empty list has no sums to compare and passes.
    EXPECT_EQ(validateSubItems({}, rates, 2), QString());
    // Steps beyond the scheme's count are not compared.
    EXPECT_EQ(validateSubItems({item("水费", {"200", "1", "0", "0", "0"})}, rates, 1), QString());
}

TEST(ChargeRules, BatchQuestionAndTypeCode)
{
    // The question text includes the amount and the pay style's text for style 2.
    EXPECT_EQ(batchQuestion(u"50"_s, 2), u"确定要批量购水吗(金额：50,购水方式：:微信)？"_s);
    EXPECT_EQ(paymentType3(1, 1), 101);
    EXPECT_EQ(paymentType3(0, 0), 0);
    // There is one text for each pay style.
    EXPECT_EQ(payStyleTexts().size(), kPayStyleCount);
}

TEST(ChargeRules, AccountFramesReportEveryFailureAndActOncePerCustomer)
{
    // A customer listed twice gets one frame; the message says so.
    int duplicates = 0;
    // The customer listed twice yields one plan row, and the repeat is counted in duplicates.
    const devices::BatchPlan plan =
        devices::accountFramePlan({{1, u"张一"_s}, {2, u"李二"_s}, {1, u"张一"_s}, {3, u"王三"_s}},
                                  devices::kFrameAccountTotal, &duplicates);
    ASSERT_EQ(plan.rows.size(), 3);
    EXPECT_EQ(duplicates, 1);
    EXPECT_EQ(plan.kind, devices::BatchKind::AccountFrame);

    // A result in which the second customer's frame failed and the other two succeeded.
    devices::BatchResult r;
    r.total = r.attempted = 3;
    r.succeeded = 2;
    r.doneIds = {1, 3};
    r.failures = {{1, 2, u"李二"_s, u"没有充值记录"_s}};
    // The message gives the unsent count, then each failed name with its reason, then the
    // duplicate note and the note on already-completed customers.
    EXPECT_EQ(devices::accountFramesMessage(plan, r, duplicates),
              u"命令发送失败：1 个用户未发送，已发送 2 个。李二（没有充值记录）\n"_s
              u"列表中重复出现的 1 个用户只处理了一次。\n"_s
              u"已完成的 2 个用户已取消勾选，再次执行只处理其余的用户。"_s);

    // Cancelled after the first: the rest are counted as not sent.
    r = {};
    // After a cancel, unsent is total minus succeeded (2), and cancelled is total minus attempted
    // (2).
    r.total = 3;
    r.attempted = r.succeeded = 1;
    r.cancelled = true;
    r.doneIds = {1};
    EXPECT_EQ(devices::accountFramesMessage(plan, r, 0),
              u"命令发送失败：2 个用户未发送，已发送 1 个，已取消 2 户。\n"_s
              u"已完成的 1 个用户已取消勾选，再次执行只处理其余的用户。"_s);

    // The duplicate counter is optional and can be left out.
    const devices::BatchPlan one = devices::accountFramePlan({{1, u"张一"_s}}, devices::kFrameAccountPrices);
    r = {};
    r.total = r.attempted = 1;
    r.failures = {{0, 1, u"张一"_s, u"金额超出范围"_s}};
    // A one-customer plan gets the short failure text carrying the reason, and the short success
    // text once it succeeds.
    EXPECT_EQ(devices::accountFramesMessage(one, r, 0), u"命令发送失败!（金额超出范围）"_s);
    r.failures.clear();
    r.succeeded = 1;
    EXPECT_EQ(devices::accountFramesMessage(one, r, 0), u"命令已发送!"_s);
}
