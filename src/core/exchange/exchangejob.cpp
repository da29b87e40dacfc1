#include "exchange/exchangejob.h"

#include "exchange/sheetfiles.h"

#include <QElapsedTimer>

namespace exchange {

ExchangeJob::ExchangeJob(Work work, QObject* parent) : QObject(parent), m_work(std::move(work))
{
    qRegisterMetaType<exchange::Outcome>();
}

ExchangeJob::~ExchangeJob()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

ExchangeJob* ExchangeJob::load(const QString& fileName, const ColumnTable& columns, int keyColumn, int firstIndex,
                               QObject* parent)
{
    return new ExchangeJob(
        [=](const Control& control, QList<QStringList>& rows) {
            return loadfiletolist(fileName, columns, keyColumn, firstIndex, rows, control);
        },
        parent);
}

void ExchangeJob::start()
{
    if (m_thread) return;
    m_thread = QThread::create([this] {
        QElapsedTimer since;
        since.start();
        Control control;
        control.cancel = &m_cancel;
        control.progress = [this, &since](qint64 n) {
            m_position = n;
            // A few updates a second are plenty for a status bar.
            if (since.elapsed() >= 200) {
                since.restart();
                QMetaObject::invokeMethod(this, [this, n] { Q_EMIT progress(n); }, Qt::QueuedConnection);
            }
        };
        m_outcome = m_work(control, m_rows);
    });
    connect(m_thread, &QThread::finished, this, [this] { Q_EMIT finished(m_outcome); }, Qt::QueuedConnection);
    m_thread->start();
}

void ExchangeJob::cancel() { m_cancel = true; }

bool ExchangeJob::isRunning() const { return m_thread && m_thread->isRunning(); }

} // namespace exchange
