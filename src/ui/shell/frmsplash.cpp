/*
 * A non-modal, stay-on-top notice dialog driven by NoticeState. shownotice clears any current
 * notice and lets the state accept the text. It then starts a single-shot hide timer and, for
 * animated notices, a repeating timer whose ticks give the label its next text. A key, OK or the
 * timer end the notice through hideNotice.
 */
#include "shell/frmsplash.h"

#include "shell/strings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmSplash::TfrmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"frmSplash"_s);
    setModal(false);
    m_label = new QLabel(m_state.text(), this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(260);
    m_ok = new QPushButton(Str::text(Str::Ok), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);

    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(m_state.durationMs());
    m_animTimer.setInterval(NoticeState::kAnimationIntervalMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &TfrmSplash::hideNotice);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { m_label->setText(m_state.tick()); });
    connect(m_ok, &QPushButton::clicked, this, &TfrmSplash::hideNotice);
}

void TfrmSplash::shownotice(const QString& text, int durationMs, bool animate)
{
    // Hides first, so a call with duration 0 only clears the current notice.
    hideNotice();
    if (!m_state.show(text, durationMs, animate)) return;
    // Starting with durationMs replaces the interval set in the constructor.
    m_hideTimer.start(durationMs);
    m_label->setText(m_state.labelText());
    show();
    raise();
    if (m_state.animate()) m_animTimer.start();
}

void TfrmSplash::hideNotice()
{
    m_hideTimer.stop();
    m_animTimer.stop();
    m_state.hide();
    hide();
}

QString TfrmSplash::labelText() const
{
    return m_label->text();
}

void TfrmSplash::keyPressEvent(QKeyEvent* e)
{
    // Every key is taken here, so Escape ends the notice through hideNotice rather than QDialog's
    // reject.
    e->accept();
    hideNotice();
}

void TfrmSplash::hideEvent(QHideEvent* e)
{
    // Closed by the window system (Escape, the close box): stop the timers too.
    m_hideTimer.stop();
    m_animTimer.stop();
    m_state.hide();
    QDialog::hideEvent(e);
}
