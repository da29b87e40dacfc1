#pragma once
// The main window's answers to the card writer's link: notices and the
// status label for the link's events (and for those the Bluetooth writer
// reports), the link's own status texts on the label, and card frames handed
// on to whoever processes cards.
#include <QByteArray>
#include <QObject>
#include <QPointer>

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

Q_SIGNALS:
    // A card frame arrived (event 178); its 24 payload bytes.
    void cardFrame(const QByteArray& payload);

private:
    SerialLink& m_link;
    QPointer<QLabel> m_label;
    Notifier& m_notifier;
};

// Attaches the session's link to the main window's status label and notices.
CommReactions* installCommReactions(TFrmMain& frm);

} // namespace mainwindow
