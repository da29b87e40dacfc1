// The service commands on the main window: uploads walk the list on a worker
// and count its rows in the status bar, a second walk waits its turn, the
// SMS reminder reaches the relay and lowers the quota, and unbinding
// refreshes the row.
#include "mainwindow/frmmain.h"
#include "mainwindow/wiring.h"
#include "services/servicecommands.h"
#include "shell/columnmodel.h"
#include "shell/dmtwo.h"
#include "support/company.h"
#include "support/nbdouble.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ServicesUi : public testsupport::CompanyTest
{
protected:
    // Runs once per suite. It installs a demo company with 10 customers and switches it to
    // forwarding. It builds certificates in a temporary folder and starts the double server with
    // them; both live in static pointers until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(installCompany({u"--demo"_s, u"--customers"_s, u"10"_s}));
        const QString id = QString::number(company().id());
        // A company that forwards to a middle database (vendor 29).
        ASSERT_TRUE(company().exec(u"update tarn.company set is_forward = 1, forward_addr = '部门7' where id = "_s + id));
        ASSERT_TRUE(company().exec(u"update tarn.vendors_company set vendorid = 29 where companyid = "_s + id));
        dir = new QTemporaryDir;
        QString err;
        ASSERT_TRUE(nbdouble::makePki(dir->path(), pki, &err)) << err.toStdString();
        server = new nbdouble::Server;
        ASSERT_TRUE(server->start(pki.serverCert, pki.serverKey, &err)) << err.toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before the folder that holds the certificate files it was started
        // with.
        delete server;
        delete dir;
    }

    // Each test starts with no recorded requests and the default answers. install.cfg is rewritten
    // before the main window is created, and the sms and messaging addresses point at the double's
    // HTTPS and HTTP ports.
    void SetUp() override
    {
        CompanyTest::SetUp();
        server->resetAnswers();
        server->clear();
        QFile cfg(QDir(programDir()).filePath(u"install.cfg"_s));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        // Sections use CRLF lines. The connect timeout of 2000 ms and request timeout of 3000 ms
        // are well under the 20 s waits of the tests.
        cfg.write(QStringLiteral("[http]\r\nConnectTimeoutMs=2000\r\nTimeoutMs=3000\r\nCaFile=%1\r\n"
                                 "[sms]\r\nBaseUrl=https://127.0.0.1:%2\r\n"
                                 "[messaging]\r\nBaseUrl=http://127.0.0.1:%3\r\n")
                      .arg(pki.caCert)
                      .arg(server->httpsPort())
                      .arg(server->httpPort())
                      .toUtf8());
        cfg.close();
        main = std::make_unique<TFrmMain>(dm(), notifier);
        mainwindow::installCommands(*main);
        commands = main->findChild<services::ServiceCommands*>();
        ASSERT_NE(commands, nullptr);
        // The spy is attached before show(), so a sessionReady emitted during show() is counted.
        // The test requires exactly one.
        QSignalSpy ready(main.get(), &TFrmMain::sessionReady);
        main->show();
        ASSERT_EQ(ready.count(), 1);
        // The middle-library relay address points at the double's plain HTTP port.
        dm().gSupportUploadMiddleIPPORT = u"127.0.0.1:%1"_s.arg(server->httpPort());
    }

    // Rows 1..n of the customer list, customers 1..n, the given ones ticked.
    void fillList(int n, const QList<int>& ticked)
    {
        // Each row's data is the customer number i, so row index k holds customer k+1. The model
        // is cleared first, so earlier rows are replaced, not added to.
        shell::ColumnTableModel* model = main->listModel(TFrmMain::ListSlot::Customers);
        std::vector<shell::ListRow> rows;
        for (int i = 1; i <= n; ++i) {
            const QString caption = u"户%1"_s.arg(i);
            shell::ListRow r(caption, {quint32(caption.size())}, {});
            r.data = i;
            r.checked = ticked.contains(i);
            rows.push_back(std::move(r));
        }
        model->clear();
        model->appendRows(std::move(rows));
    }

    // Static inline members let the suite-level setup and teardown share one server and one
    // certificate set across all tests.
    static inline QTemporaryDir* dir = nullptr;
    static inline nbdouble::Pki pki;
    static inline nbdouble::Server* server = nullptr;
    std::unique_ptr<TFrmMain> main;
    services::ServiceCommands* commands = nullptr;
};

} // namespace

TEST_F(ServicesUi, TheCommandsAreOpenWhereTheCompanyForwards)
{
    for (const char16_t* name : {u"Actuploadmiddle", u"Actuploadmiddle2", u"ActSENDMSG", u"ActSendwxmsg", u"ActWXuntie"}) {
        EXPECT_TRUE(main->isCommandOpen(QStringView(name))) << QString::fromUtf16(name).toStdString();
        EXPECT_TRUE(main->action(QStringView(name))->isEnabled()) << QString::fromUtf16(name).toStdString();
    }
    // The platform menu stays hidden even though the other commands are open.
    EXPECT_FALSE(main->action(u"ActJHUpUser")->isVisible()) << "the platform menu is vendor 16's";
}

TEST_F(ServicesUi, MultiUploadWalksTheListOnAWorker)
{
    // Multi-select mode means uploads walk the ticked rows. Rows 2 and 4 of five are ticked.
    main->action(u"ActMultiSwith")->trigger();
    ASSERT_TRUE(main->customerSelection().multi);
    fillList(5, {2, 4});
    server->setAnswer("/wmdtservice/", {200, R"({"code":0})", false, 200});
    QSignalSpy done(commands, &services::ServiceCommands::walkFinished);
    main->action(u"Actuploadmiddle")->trigger();
    // The second command is triggered while the first walk runs. It only gives the busy message
    // and starts no walk, so the summary counts 2 successes.
    main->action(u"Actuploadmiddle2")->trigger(); // while the first walk runs
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(notifier.messages, (QStringList{u"正在操作中,请稍后..."_s,
                                              u"上传中间库:所有选择的用户\n成功 2 户，失败 0 户"_s}));
    // Two requests for two ticked rows, in row order: the second body carries id 4.
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].target, "/wmdtservice/WMDTInfo");
    EXPECT_TRUE(recs[1].body.startsWith(R"({"op":"0","optype":"3","id":"4",)"));
    // The status text is updated after the walk on the event loop, so QTRY polls for it. The
    // expected value 5 is the number of rows in the list.
    QTRY_COMPARE_WITH_TIMEOUT(main->statusText(TFrmMain::CommandPanel), u"5"_s, 2000);
}

TEST_F(ServicesUi, SingleUploadToADeadRelaySaysSoWithoutFreezing)
{
    // With no relay address, the command refuses at once with a message and starts no walk.
    dm().gSupportUploadMiddleIPPORT.clear();
    mainwindow::CustomerSelection sel;
    sel.append(7, u"七号"_s);
    main->setSelectionSource([sel] { return sel; });
    main->action(u"Actuploadmiddle")->trigger();
    EXPECT_EQ(notifier.messages, QStringList{u"未配置服务地址！"_s});

    dm().gSupportUploadMiddleIPPORT = u"127.0.0.1:%1"_s.arg(server->httpPort());
    // Answer set up for the dead-relay case. The walk still finishes, and the last message reports
    // the failure instead of a count.
    server->setAnswer("/wmdtservice/", {200, {}, true});
    QSignalSpy done(commands, &services::ServiceCommands::walkFinished);
    main->action(u"Actuploadmiddle")->trigger();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(notifier.messages.last(), u"上传中间库:七号\n上传失败，详见日志"_s);
}

TEST_F(ServicesUi, SmsReminderReachesTheRelayAndLowersTheQuota)
{
    // Quota 500 and one reminder sent, so 499 must remain.
    ASSERT_TRUE(company().exec(u"update company_info set remains = 500"_s));
    ASSERT_TRUE(company().exec(u"update customer set mobile = '13800138005', name = '张三' where id = 5"_s));
    mainwindow::CustomerSelection sel;
    sel.append(5, u"户5"_s);
    main->setSelectionSource([sel] { return sel; });
    QSignalSpy done(commands, &services::ServiceCommands::walkFinished);
    main->action(u"ActSENDMSG")->trigger();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(notifier.messages.isEmpty()) << notifier.messages.join(u'|').toStdString();
    EXPECT_EQ(company().scalar(u"select remains from company_info"_s), u"499"_s);
    const auto recs = server->records();
    ASSERT_EQ(recs.size(), 1);
    EXPECT_EQ(nbdouble::decodeSms(recs[0].body).name, u"张三"_s);

    // The account reminder, multi mode: asked first.
    sel.multi = true;
    sel.append(6, u"户6"_s);
    main->setSelectionSource([sel] { return sel; });
    notifier.answers = {true};
    main->action(u"ActSendwxmsg")->trigger();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(notifier.questions, QStringList{u"确定对所有选择用户发送提醒短信吗?"_s});
    EXPECT_EQ(server->requestCount(), 3);
}

TEST_F(ServicesUi, UnbindingTheCurrentRow)
{
    // Only customer 3 has an account bound.
    ASSERT_TRUE(company().exec(u"update customer set wwpaccountid = 'oX' where id = 3"_s));
    fillList(4, {});
    QTreeView* view = main->listView(TFrmMain::ListSlot::Customers);
    // Row index 2 holds customer 3, because fillList puts customer i in row i-1.
    view->setCurrentIndex(main->listModel(TFrmMain::ListSlot::Customers)->index(2, 0));
    main->action(u"ActWXuntie")->trigger();
    // The second trigger on the same row finds no account and says so. After both, the stored
    // account is empty.
    main->action(u"ActWXuntie")->trigger();
    EXPECT_EQ(notifier.messages, (QStringList{u"关联微信号解绑成功!"_s, u"关联微信号不存在"_s}));
    EXPECT_EQ(company().scalar(u"select wwpaccountid from customer where id = 3"_s), u""_s);
}
