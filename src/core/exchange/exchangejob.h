#pragma once
// Runs one file job (reading a file into rows, or writing one) as a
// background job (shell::Job) and reports on the thread that owns it:
// progress now and then, and the outcome with the rows at the end. The rows
// are handed over whole, so a file that fails halfway adds nothing to the list.
#include "exchange/sheettypes.h"

#include <QObject>

namespace shell {
class Job;
}

namespace exchange {

class ExchangeJob : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<Outcome(const Control& control, QList<QStringList>& rows)>;

    explicit ExchangeJob(Work work, QObject* parent = nullptr);
    ~ExchangeJob() override; // cancels a running job and waits for it

    // loadfiletolist on the worker thread.
    static ExchangeJob* load(const QString& fileName, const ColumnTable& columns, int keyColumn, int firstIndex,
                             QObject* parent = nullptr);

    void start();
    void cancel();
    bool isRunning() const;
    // Rows done so far; safe to poll from a status timer.
    qint64 position() const;
    // The rows read, once finished has been emitted.
    QList<QStringList> takeRows() { return std::exchange(m_rows, {}); }

Q_SIGNALS:
    void progress(qint64 rows);
    void finished(const exchange::Outcome& outcome);

private:
    Outcome m_outcome;
    QList<QStringList> m_rows;
    shell::Job* m_job; // uses the two above: ends before they go
};

} // namespace exchange
