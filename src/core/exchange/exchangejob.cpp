/*
 * Wraps a Work function in a shell::Job so it runs off the owning thread. The rows and the outcome
 * are kept in members that the work writes and that finished and takeRows later hand out.
 */
#include "exchange/exchangejob.h"

#include "exchange/sheetfiles.h"
#include "shell/job.h"

namespace exchange {

ExchangeJob::ExchangeJob(Work work, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<exchange::Outcome>();
    m_job = new shell::Job(
        [this, work = std::move(work)](shell::JobControl& c) {
            Control control;
            control.cancel = c.cancelFlag();
            control.progress = [&c](qint64 n) { c.progress(n); };
            // Written on the worker thread and read only after the job's finished signal.
            m_outcome = work(control, m_rows);
        },
        this);
    connect(m_job, &shell::Job::progress, this, [this](qint64 rows, qint64) { Q_EMIT progress(rows); });
    connect(m_job, &shell::Job::finished, this, [this] { Q_EMIT finished(m_outcome); });
}

ExchangeJob::~ExchangeJob()
{
    // Deleted in the body, before m_outcome and m_rows are destroyed, because its work writes
    // them.
    delete m_job;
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
    m_job->start();
}

void ExchangeJob::cancel()
{
    m_job->cancel();
}

bool ExchangeJob::isRunning() const
{
    return m_job->isRunning();
}

qint64 ExchangeJob::position() const
{
    return m_job->position();
}

} // namespace exchange
