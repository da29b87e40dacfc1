// The permission rules of the operator session: permission texts, the
// enabling of commands, administrator-only commands, the company's mode and
// the vendor's services.
#include "mainwindow/commands.h"
#include "shell/session.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using session::AuthFlags;

namespace {

// Collects the indexes of the true flags in ascending order, so a whole flag array compares
// against one expected vector.
std::vector<int> setFlags(const bool* flags, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (flags[i]) out.push_back(i);
    return out;
}

// Pairs each command's name with its tag, the form commandStates takes, so the tests run over the
// real command list.
QList<session::CommandTag> registry()
{
    QList<session::CommandTag> r;
    for (const mainwindow::CommandDef& c : mainwindow::commands())
        r.append({c.name.toString(), c.tag});
    return r;
}

AuthFlags allFlags()
{
    AuthFlags f;
    f.fill(true);
    return f;
}

} // namespace

TEST(Parseauths, Cases)
{
    struct Case
    {
        const char* name;
        QString first;  // parsed with clearing
        QString second; // then ORed in without clearing (a group)
        std::vector<int> expected;
    };
    // Every clearing parse sets flag 64 whatever the text says, which is why 64 is in each
    // expected list. In "0x2 " the '0' leaves flag 0 clear, while 'x', '2' and the space set flags
    // 1 to 3.
    const Case cases[] = {
        {"positions 1 and 11", u"010000000001"_s, {}, {1, 11, 64}},
        {"group adds flag 0", u"010000000001"_s, u"1"_s, {0, 1, 11, 64}},
        {"group never removes", u"111"_s, u"000"_s, {0, 1, 2, 64}},
        {"any non-zero character sets", u"0x2 "_s, {}, {1, 2, 3, 64}},
        {"empty text leaves only 64", {}, {}, {64}},
        {"characters past the array are ignored", QString(80, u'1'), {}, {}}, // filled below
    };
    for (const Case& c : cases) {
        AuthFlags f;
        f.fill(true); // clearing must reset what an earlier operator had
        session::parseauths(f, c.first, true);
        if (!c.second.isNull()) session::parseauths(f, c.second, false);
        std::vector<int> expected = c.expected;
        // An empty expectation stands for all 65 flags, 0 through 64. Eighty '1' characters set
        // every flag yet reach no index past 64, so the array holds exactly 65 flags.
        if (expected.empty())
            for (int i = 0; i <= 64; ++i)
                expected.push_back(i);
        EXPECT_EQ(setFlags(f.data(), int(f.size())), expected) << c.name;
    }

    // The permission manager parses into 64 flags (high 63).
    bool small[64];
    std::fill(std::begin(small), std::end(small), false);
    // With a high index of 63, the parse writes no further than small[63], even with 100
    // characters, and all 64 entries end up set.
    session::parseauths(small, 63, QString(100, u'1'), true);
    EXPECT_EQ(setFlags(small, 64).size(), 64u);
}

TEST(CommandStates, InvalidOperatorKeepsOnlyEveryOperatorCommands)
{
    session::SessionFacts f;
    f.flags = allFlags();
    // isvalid 0 outweighs both the administrator bit and a full set of flags: only commands tagged
    // kEveryOperator stay enabled.
    f.isvalid = 0;
    f.isadmin = 1;
    const session::SessionView v = session::commandStates(registry(), f);
    int enabled = 0;
    for (const mainwindow::CommandDef& c : mainwindow::commands()) {
        const bool on = v.state(c.name.toString()).enabled;
        EXPECT_EQ(on, c.tag == mainwindow::kEveryOperator) << c.name.toString().toStdString();
        enabled += on;
    }
    // More than 30 commands carry that tag, so the check cannot pass against a nearly empty
    // registry.
    EXPECT_GT(enabled, 30);
}

TEST(CommandStates, AdministratorOnlyCommandsBothWays)
{
    session::SessionFacts admin;
    admin.flags = AuthFlags{};
    admin.flags[64] = true; // no flag 1 (customers), none at all
    admin.isvalid = 1;
    admin.isadmin = 1;
    session::SessionFacts clerk;
    clerk.flags = allFlags();
    clerk.isvalid = 1;
    clerk.isadmin = 0;

    // The administrator has no flag but 64, and the clerk has every flag but is not an
    // administrator. Each list is therefore checked both ways: being an administrator alone
    // enables and shows these commands, and no set of flags can.
    const session::SessionView a = session::commandStates(registry(), admin);
    const session::SessionView c = session::commandStates(registry(), clerk);
    for (const QString& name : session::adminEnabledCommands()) {
        EXPECT_TRUE(a.state(name).enabled) << name.toStdString();
        EXPECT_FALSE(c.state(name).enabled) << name.toStdString();
    }
    for (const QString& name : session::adminVisibleCommands()) {
        EXPECT_TRUE(a.state(name).visible) << name.toStdString();
        EXPECT_FALSE(c.state(name).visible) << name.toStdString();
    }
    // An ordinary command follows the flags, administrator or not.
    EXPECT_FALSE(a.state(u"ActCustomerAdd"_s).enabled);
    EXPECT_TRUE(c.state(u"ActCustomerAdd"_s).enabled);
}

TEST(CommandStates, FlagOfTheCommandDecides)
{
    session::SessionFacts f;
    // Parsing with clearing into default flags leaves flags 1 and 5 plus the always-set 64; the
    // trailing comments name the flag each command needs.
    session::parseauths(f.flags, u"010001000000"_s, true);
    f.isvalid = 1;
    const session::SessionView v = session::commandStates(registry(), f);
    EXPECT_TRUE(v.state(u"ActCustomerAdd"_s).enabled);  // 1
    EXPECT_TRUE(v.state(u"ActCharge"_s).enabled);       // 5
    EXPECT_FALSE(v.state(u"ActValveOpen"_s).enabled);   // 3
    EXPECT_FALSE(v.state(u"ActGroupManage"_s).enabled); // 0
    EXPECT_TRUE(v.state(u"ActExit"_s).enabled);         // 64
}

TEST(CommandStates, PostPaidCompanyHidesThePrepaidCommands)
{
    session::SessionFacts f;
    f.flags = allFlags();
    f.isvalid = 1;
    // Only isprepayment changes between the two views, so any difference comes from the company's
    // mode.
    f.isprepayment = 0;
    const session::SessionView post = session::commandStates(registry(), f);
    f.isprepayment = 1;
    const session::SessionView pre = session::commandStates(registry(), f);
    for (const QString& name : session::prepaidCommands()) {
        EXPECT_FALSE(post.state(name).visible) << name.toStdString();
        EXPECT_TRUE(pre.state(name).visible) << name.toStdString();
    }
    // Post-paid mode hides the prepaid menu itself as well as its commands.
    EXPECT_TRUE(post.hiddenMenus.contains(session::kMenuPrepaid.toString()));
    EXPECT_FALSE(pre.hiddenMenus.contains(session::kMenuPrepaid.toString()));
    // Refunds stay with their menu; only the menu goes.
    EXPECT_TRUE(post.state(u"ActRefunds"_s).visible);
}

TEST(CommandStates, CompanyVendorAndInstallationItems)
{
    struct Case
    {
        const char* name;
        // set applies the one change a case is about, on top of a base with every flag, a valid
        // session and administrator rights.
        void (*set)(session::SessionFacts&);
        QString command;
        bool visible;
    };
    // Several rows come in pairs that isolate one condition: vendor 8 against vendor 1 for
    // ActWriteMoney, and company 142 against 141 for the sewage fee. ActSyncBalanceDate shows with
    // either the switch or the settlement marker and stays hidden with neither. Rows with no
    // change at all show visibility that these facts do not alter.
    const Case cases[] = {
        {"middle upload for vendor 29 forwarding",
         [](session::SessionFacts& f) {
             f.vendorid = 29;
             f.isforward = 1;
         },
         u"Actuploadmiddle"_s, true},
        {"middle upload needs forwarding", [](session::SessionFacts& f) { f.vendorid = 29; },
         u"Actuploadmiddle2"_s, false},
        {"platform upload for vendor 16 forwarding",
         [](session::SessionFacts& f) {
             f.vendorid = 16;
             f.isforward = 1;
         },
         u"ActJHUpUser"_s, true},
        {"platform upload not for vendor 29",
         [](session::SessionFacts& f) {
             // The same vendor 29 with forwarding that shows the middle upload still hides this
             // platform-upload command.
             f.vendorid = 29;
             f.isforward = 1;
         },
         u"ActJHMeterDWater"_s, false},
        {"partner card for vendor 8", [](session::SessionFacts& f) { f.vendorid = 8; }, u"ActWriteMoney"_s,
         true},
        {"partner card not for vendor 1", [](session::SessionFacts& f) { f.vendorid = 1; },
         u"ActWriteMoney"_s, false},
        {"third-party QR code under profile A", [](session::SessionFacts& f) { f.profileA = true; },
         u"ActGetDTQrCode"_s, true},
        {"no third-party QR code elsewhere", [](session::SessionFacts&) {}, u"ActGetDTQrCode"_s, false},
        {"sewage fee for company 142", [](session::SessionFacts& f) { f.companyid = 142; },
         u"Actwaterbornefee"_s, true},
        {"no sewage fee for others", [](session::SessionFacts& f) { f.companyid = 141; },
         u"Actwaterbornefee"_s, false},
        {"settlement export with the marker", [](session::SessionFacts& f) { f.settlementMarker = true; },
         u"ActExportBalData"_s, true},
        {"settlement export without it", [](session::SessionFacts&) {}, u"ActExportBalData"_s, false},
        {"settlement date by the switch", [](session::SessionFacts& f) { f.supportSyncBalanceDate = true; },
         u"ActSyncBalanceDate"_s, true},
        {"settlement date by the marker", [](session::SessionFacts& f) { f.settlementMarker = true; },
         u"ActSyncBalanceDate"_s, true},
        {"settlement date otherwise hidden", [](session::SessionFacts&) {}, u"ActSyncBalanceDate"_s, false},
        {"pressure by area always hidden", [](session::SessionFacts&) {}, u"ActPressureTempArea"_s, false},
        {"card accounts always hidden", [](session::SessionFacts&) {}, u"ActAccountCharge"_s, false},
        {"NB base reading shown", [](session::SessionFacts&) {}, u"ActEditOriginalNB"_s, true},
    };
    for (const Case& c : cases) {
        session::SessionFacts f;
        f.flags = allFlags();
        f.isvalid = 1;
        f.isadmin = 1;
        c.set(f);
        EXPECT_EQ(session::commandStates(registry(), f).state(c.command).visible, c.visible) << c.name;
    }
    // Default-constructed facts, with no flags and no valid session, hide all four listed menus.
    session::SessionFacts f;
    const session::SessionView v = session::commandStates(registry(), f);
    for (QStringView m : {session::kMenuPressure, session::kMenuLight, session::kMenuMiddleUpload,
                          session::kMenuPlatformUpload})
        EXPECT_TRUE(v.hiddenMenus.contains(m.toString())) << m.toString().toStdString();
}

TEST(SessionTexts, SummaryAndCaption)
{
    // The unit word follows the last argument: false gives 吨 and true gives 升. The label, the user
    // count and the two amounts are joined around it in fixed positions.
    EXPECT_EQ(session::summaryText(u"合计"_s, 120, 35, 9000, false),
              u"合计：120用户,本周期用水:35吨,累计用水:9000吨"_s);
    EXPECT_EQ(session::summaryText(u"加载中"_s, 50, 0, 0, true),
              u"加载中：50用户,本周期用水:0升,累计用水:0升"_s);
    // litreMode maps 3 to true and 0 to false; no other value is checked here.
    EXPECT_TRUE(session::litreMode(3));
    EXPECT_FALSE(session::litreMode(0));

    session::CompanyRecord c;
    c.found = true;
    c.name = u"演示水务"_s;
    // The company name is appended after a double underscore only when the second argument is 1
    // and the record was found; if either fails, the title is left alone.
    EXPECT_EQ(session::mainCaption(u"远程抄表系统"_s, 1, c), u"远程抄表系统__演示水务"_s);
    EXPECT_EQ(session::mainCaption(u"远程抄表系统"_s, 0, c), u"远程抄表系统"_s);
    c.found = false;
    EXPECT_EQ(session::mainCaption(u"远程抄表系统"_s, 1, c), u"远程抄表系统"_s);
}
