/*
 * Shows a run's progress in a window-modal dialog made on first use and lets the operator stop the
 * run. step() is the per-item callback: it creates the dialog once, updates it, pumps events so
 * the stop button is noticed, and answers whether to go on. Messages from the run go through the
 * nested Forward notifier, which hides the dialog before a box or question appears.
 */
#include "shell/batchprogress.h"

#include <QCoreApplication>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace uihelpers {

BatchProgress::BatchProgress(QWidget* parent, QString label, Notifier& notifier)
    : m_parent(parent), m_label(std::move(label)), m_forward(*this, notifier)
{
}

BatchProgress::~BatchProgress() = default;

QString BatchProgress::stopText() { return u"停止"_s; }

bool BatchProgress::step(int done, int total)
{
    if (!m_dialog && !m_stopped) {
        // Made only on the first call and never again after a stop. The range is at least 0..1, so
        // a total of 0 still gives a usable dialog. With autoClose and autoReset off, reaching the
        // maximum neither hides nor resets it.
        m_dialog = std::make_unique<QProgressDialog>(m_label, stopText(), 0, std::max(1, total), m_parent);
        m_dialog->setObjectName(u"BatchProgress"_s);
        m_dialog->setWindowTitle(m_label);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(500);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        QObject::connect(m_dialog.get(), &QProgressDialog::canceled, [this] { m_stopped = true; });
    }
    if (m_dialog) {
        m_dialog->setLabelText(u"%1 %2/%3"_s.arg(m_label).arg(done).arg(total));
        // Clamped to the maximum: with total 0 the maximum is 1, so done 3 shows as 1.
        m_dialog->setValue(std::min(done, m_dialog->maximum()));
    }
    // The stop button is input too: it must get through while the run goes on.
    QCoreApplication::processEvents();
    if (m_dialog && m_dialog->wasCanceled()) m_stopped = true;
    return !m_stopped;
}

void BatchProgress::close()
{
    if (m_dialog) m_dialog->hide();
}

void BatchProgress::Forward::showmsg(const QString& text)
{
    m_owner.close();
    m_inner.showmsg(text);
}

void BatchProgress::Forward::showwarning(const QString& text)
{
    m_owner.close();
    m_inner.showwarning(text);
}

bool BatchProgress::Forward::ask(const QString& text)
{
    m_owner.close();
    return m_inner.ask(text);
}

void BatchProgress::Forward::shownotice(const QString& text, int ms, bool animate)
{
    // Notices pass straight through and leave the progress window in place.
    m_inner.shownotice(text, ms, animate);
}

} // namespace uihelpers
