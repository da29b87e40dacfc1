/*
 * Turns the serial link's events into main-window feedback. SerialLink::reaction maps each event
 * and its detail to a label text, a timed notice and a card-frame flag. react applies only the
 * parts that are set, and the link's own status texts go straight to the label.
 */
#include "mainwindow/commreactions.h"

#include "mainwindow/frmmain.h"
#include "shell/dmtwo.h"
#include "shell/notifier.h"
#include "shell/seriallink.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace mainwindow {

CommReactions::CommReactions(SerialLink& link, QLabel* label, Notifier& notifier, QObject* parent)
    : QObject(parent), m_link(link), m_label(label), m_notifier(notifier)
{
    setObjectName(u"CommReactions"_s);
    connect(&link, &SerialLink::commEvent, this, &CommReactions::react);
    connect(&link, &SerialLink::statusText, this, [this](const QString& text) {
        if (m_label) m_label->setText(text);
    });
}

void CommReactions::react(int event, int detail)
{
    const SerialLink::Reaction r = SerialLink::reaction(event, detail);
    // The label is held through a QPointer, so after it is destroyed, texts are dropped instead of
    // being written to a dead widget.
    if (!r.label.isEmpty() && m_label) m_label->setText(r.label);
    if (!r.notice.isEmpty()) m_notifier.shownotice(r.notice, r.noticeMs, false);
    if (r.cardFrame) Q_EMIT cardFrame(m_link.globalarrycarddata());
}

CommReactions* installCommReactions(TFrmMain& frm)
{
    return new CommReactions(frm.dm().comm(), frm.exceptLabel(), frm.notifier(), &frm);
}

} // namespace mainwindow
