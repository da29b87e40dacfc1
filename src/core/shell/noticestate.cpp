/*
 * Holds the notice box's text, duration, visibility and animation step; show always goes through
 * hide first, and tick advances the step through 0 to 6 dots.
 */
#include "shell/noticestate.h"

using namespace Qt::StringLiterals;

QString NoticeState::dotsText(const QString& text, int step)
{
    // The double modulo keeps negative steps in 0..6; for example, step -1 gives 6 dots.
    return text + u"......"_s.left(((step % 7) + 7) % 7);
}

bool NoticeState::show(const QString& text, int durationMs, bool animate)
{
    hide();
    if (durationMs <= 0) return false;
    m_durationMs = durationMs;
    m_text = text;
    m_animate = animate;
    m_visible = true;
    return true;
}

void NoticeState::hide()
{
    m_visible = false;
    m_animate = false;
    m_step = 0;
}

QString NoticeState::tick()
{
    if (!animate()) return m_text;
    m_step = (m_step + 1) % 7;
    return dotsText(m_text, m_step);
}

QString NoticeState::labelText() const
{
    return animate() ? dotsText(m_text, m_step) : m_text;
}
