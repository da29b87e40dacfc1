#pragma once
// What the notice box shows and for how long; the widget only follows it.
#include <QString>

class NoticeState
{
public:
    static constexpr int kAnimationIntervalMs = 400;

    // The label text for animation step n: the text and 0..6 dots in turn.
    static QString dotsText(const QString& text, int step);

    // Returns false when the box is only to be hidden (duration 0 or less).
    bool show(const QString& text, int durationMs, bool animate);
    void hide();
    // Next label text while animating; the plain text otherwise.
    QString tick();

    QString text() const { return m_text; }
    QString labelText() const;
    int durationMs() const { return m_durationMs; }
    bool animate() const { return m_animate && m_visible; }
    bool isVisible() const { return m_visible; }
    int step() const { return m_step; }

private:
    QString m_text = QStringLiteral("系统连接中");
    int m_durationMs = 5000;
    bool m_animate = false;
    bool m_visible = false;
    int m_step = 0;
};
