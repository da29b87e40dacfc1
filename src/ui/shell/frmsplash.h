#pragma once
// The notice box: a small stay-on-top box with one line of text that hides
// itself after a while, on any key, or on OK. Never modal, so work goes on
// behind it.
#include "shell/noticestate.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    // Hides the box; with a duration above 0 shows `text` for that long,
    // followed by 0..6 dots in turn every 400 ms when `animate` is set.
    void shownotice(const QString& text, int durationMs, bool animate);
    void hideNotice();

    QString labelText() const;
    const NoticeState& state() const { return m_state; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    NoticeState m_state;
    QLabel* m_label = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer m_hideTimer;
    QTimer m_animTimer;
};
