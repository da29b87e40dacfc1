#pragma once
// The main window's answers to the card writer's link: notices and the
// status label for the link's events (and for those the Bluetooth writer
// reports), the link's own status texts on the label, and card frames handed
// on to whoever processes cards.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>

class Notifier;
class QLabel;
class SerialLink;
class TFrmMain;

namespace mainwindow {

class CommReactions : public QObject
{
    Q_OBJECT
public:
    CommReactions(SerialLink& link, QLabel* label, Notifier& notifier, QObject* parent = nullptr);

    // Shows what an event calls for (the link's events arrive here by themselves).
    void react(int event, int detail);
    // A card window in front takes the events meant for the active window
    // (161 time-out, 177 port state): `take` returns true when it did.
    void setFrontWindow(std::function<bool(int event, int detail)> take) { m_front = std::move(take); }

Q_SIGNALS:
    // A card frame arrived (event 178); its 24 payload bytes.
    void cardFrame(const QByteArray& payload);

private:
    SerialLink& m_link;
    QPointer<QLabel> m_label;
    Notifier& m_notifier;
    std::function<bool(int, int)> m_front;
};

// Attaches the session's link to the main window's status label and notices.
CommReactions* installCommReactions(TFrmMain& frm);

} // namespace mainwindow
