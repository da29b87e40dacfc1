#pragma once
// The commands of the outside services on the main window: the uploads to a
// middle database or a partner platform, the SMS and account reminders, and
// unbinding a customer's messaging account.
//
// The walks run on the one background-job worker (runinthread) from a
// snapshot of the list taken here, so a relay that answers slowly or not at
// all never freezes the window; row positions come back to the status bar
// and messages to the operator through the user-interface thread, and a walk
// waits while a box is open.
#include <QObject>

class TFrmMain;

namespace services {

class ServiceCommands : public QObject
{
    Q_OBJECT
public:
    explicit ServiceCommands(TFrmMain& mainWindow);

    void upload(QStringView action);
    void sendSms();
    void sendAccountMessage();
    void unbind();

Q_SIGNALS:
    // A walk ended and its message was shown (tests wait for it).
    void walkFinished();

private:
    bool startWalk(std::function<void()> work, std::function<void()> done = {});
    void showProgress(int position, int total);

    TFrmMain& m_main;
};

ServiceCommands* installServiceCommands(TFrmMain& mainWindow);

} // namespace services
