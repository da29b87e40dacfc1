/*
 * A line edit that checks its text with a rule function on every change. It shows the reason as a
 * red border, a tool tip and a separate label, and emits validityChanged only when validity flips.
 * watchFields and guardButtons gather those signals across a widget tree to enable dialog buttons.
 */
#include "shell/checkededit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace uihelpers {

CheckedEdit::CheckedEdit(Rule rule, QWidget* parent) : QLineEdit(parent), m_rule(std::move(rule))
{
    // The label joins a window only where a dialog places it; until then it
    // stays out of sight.
    m_reasonLabel = new QLabel;
    m_reasonLabel->setObjectName(u"reason"_s);
    m_reasonLabel->setStyleSheet(u"color: #c0392b;"_s);
    m_reasonLabel->hide();
    connect(this, &QLineEdit::textChanged, this, &CheckedEdit::recheck);
    // m_valid starts true, so text the rule rejects flips it here. No slot is connected yet;
    // watchers read isValid() directly.
    recheck();
}

CheckedEdit::~CheckedEdit()
{
    // The label has no parent until withReason or a dialog places it, so it is deleted here only
    // in that case; once parented, its parent owns it.
    if (!m_reasonLabel->parent()) delete m_reasonLabel;
}

void CheckedEdit::setRule(Rule rule)
{
    m_rule = std::move(rule);
    recheck();
}

QString CheckedEdit::reason() const
{
    return isReadOnly() ? QString() : m_reason;
}

QWidget* CheckedEdit::withReason()
{
    auto* box = new QWidget(parentWidget());
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(this, 1);
    l->addWidget(m_reasonLabel);
    return box;
}

void CheckedEdit::recheck()
{
    m_reason = m_rule ? m_rule(text()) : QString();
    // An empty field is not marked: it is unfinished, not wrong.
    const bool marked = !m_reason.isEmpty() && !text().trimmed().isEmpty();
    setStyleSheet(marked ? u"QLineEdit { border: 1px solid #c0392b; background: #fdecea; }"_s : QString());
    setToolTip(marked ? m_reason : QString());
    m_reasonLabel->setText(m_reason);
    // Shown only once placed: a parentless label made visible would pop up as a window of its own.
    if (m_reasonLabel->parentWidget()) m_reasonLabel->setVisible(marked);
    const bool valid = m_reason.isEmpty();
    if (valid != m_valid) {
        m_valid = valid;
        Q_EMIT validityChanged(valid);
    }
}

void watchFields(QWidget* scope, std::function<void(bool)> changed)
{
    const QList<CheckedEdit*> fields = scope->findChildren<CheckedEdit*>();
    // QPointer, so a field deleted later is skipped instead of read.
    QList<QPointer<CheckedEdit>> watched(fields.begin(), fields.end());
    auto update = [watched, changed] {
        bool all = true;
        for (const QPointer<CheckedEdit>& f : watched)
            if (f && !f->isHidden() && !f->isValid()) all = false;
        changed(all);
    };
    for (CheckedEdit* f : fields) QObject::connect(f, &CheckedEdit::validityChanged, scope, update);
    update();
}

void guardButtons(QWidget* scope, const QList<QPushButton*>& buttons)
{
    // QPointer, so a button deleted before the fields is skipped.
    QList<QPointer<QPushButton>> guarded(buttons.begin(), buttons.end());
    watchFields(scope, [guarded](bool ok) {
        for (const QPointer<QPushButton>& b : guarded)
            if (b) b->setEnabled(ok);
    });
}

} // namespace uihelpers
