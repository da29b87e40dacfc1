// The customer list at company size: 100,000 rows of all 49 customer columns
// converted (as the loader thread does), appended and sorted by each kind of
// column. Baseline: sorting the same names with a locale compare per pair, as
// a proxy model comparing display texts would. Times are CPU seconds.
#include "benchsupport.h"
#include "shell/columnmodel.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <ctime>

using namespace shell;

// CPU seconds of this thread: the machine running the benchmarks is often shared.
static double cpuSeconds()
{
    // The clock counts only CPU time used by the calling thread, so waiting and other threads'
    // work are left out. The nanosecond part becomes a fraction: 3 s and 250,000,000 ns read as
    // 3.25.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs f once and returns the thread CPU time it used. Work that f hands to another thread is not
// counted.
template <typename F>
static double cpuOf(F&& f)
{
    const double t0 = cpuSeconds();
    f();
    return cpuSeconds() - t0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default locale is set before any model or collator exists, so a default-constructed
    // QCollator, as in the baseline, compares with Chinese rules.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const int n = 100000;
    const ColumnTable& t = customerColumns();

    QStringList names;
    // The source has one name per column in table order, then "id". It is the data field set
    // below, and each row's last cell fills it.
    for (int i = 0; i < t.size(); ++i) names << t.at(i).fieldname.toString();
    names << QStringLiteral("id");
    TableRows src(names);
    // A fixed seed gives every run the same rows, so the times of separate runs can be compared.
    QRandomGenerator rnd(42);
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚");
    for (int r = 0; r < n; ++r) {
        QStringList cells;
        for (int c = 0; c < t.size(); ++c) {
            const ColumnDef& d = t.at(c);
            // Each name is one family character and two given characters. Many rows share a name,
            // so the text sort also has to handle ties.
            if (d.fieldname == u"name")
                cells << QString(family[rnd.bounded(family.size())]) + given[rnd.bounded(given.size())]
                             + given[rnd.bounded(given.size())];
            else if (d.isCoded())
                cells << QString::number(rnd.bounded(3));
            else if (d.type == FieldType::DateTime)
                cells << QStringLiteral("2024-%1-%2 %3:%4:00")
                             .arg(rnd.bounded(1, 13), 2, 10, QLatin1Char('0'))
                             .arg(rnd.bounded(1, 29), 2, 10, QLatin1Char('0'))
                             .arg(rnd.bounded(24), 2, 10, QLatin1Char('0'))
                             .arg(rnd.bounded(60), 2, 10, QLatin1Char('0'));
            else if (d.type == FieldType::Date)
                cells << QStringLiteral("2024-05-%1").arg(rnd.bounded(1, 29), 2, 10, QLatin1Char('0'));
            else if (d.type == FieldType::Integer || d.type == FieldType::Real)
                cells << QString::number(rnd.bounded(-120, 100000));
            else
                cells << QStringLiteral("文本%1").arg(rnd.bounded(100000));
        }
        // Ids run from 1 to n in generation order, so they differ from row to row.
        cells << QString::number(r + 1);
        src.addRow(cells);
    }

    FillOptions o;
    o.dataField = QStringLiteral("id");
    o.online = OnlineRule::Within1440Minutes;
    o.units = UnitDisplay::Tons;
    ColumnTableModel m;
    m.setColumns(t, t.allTags());

    RowBatch batch;
    // Conversion and appending are timed apart. The rows are moved into the model, so the append
    // time leaves out copying the batch.
    const double convert = cpuOf([&] { batch = m.converter(o).convert(src); });
    const double append = cpuOf([&] { m.appendRows(std::move(batch.rows)); });
    // Each pass sorts ascending, then descending, and the pair's time is halved. The best of three
    // passes is kept. After the first pass the data is already ordered, so each sort starts from
    // the reverse of its target order.
    auto sortTime = [&m](QStringView field) {
        const int c = m.columnOfField(field);
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            best = std::min(best, cpuOf([&] {
                m.sort(c, Qt::AscendingOrder);
                m.sort(c, Qt::DescendingOrder);
            }) / 2);
        }
        return best;
    };
    // One field of each kind is sorted: integer, real, coded, date-time and text, in the order of
    // the printed labels.
    const double sortNum = sortTime(u"rssi");
    const double sortReal = sortTime(u"ton");
    const double sortCode = sortTime(u"switch_status");
    const double sortDate = sortTime(u"node_updatetime");
    const double sortText = sortTime(u"name");

    const int nameCol = m.columnOfField(u"name");
    QStringList texts;
    // The baseline sorts the names as the model displays them after conversion, so both sides
    // order the same strings.
    for (int r = 0; r < m.rowCount(); ++r) texts << m.text(r, nameCol);
    // Building the collator and copying the list are inside the timed part, so both count toward
    // the baseline.
    const double naive = cpuOf([&] {
        QCollator coll;
        coll.setCaseSensitivity(Qt::CaseInsensitive);
        QStringList copy = texts;
        std::sort(copy.begin(), copy.end(), [&coll](const QString& a, const QString& b) { return coll.compare(a, b) < 0; });
    });

    std::printf("BENCH listmodel rows=%d convert_s=%.3f append_s=%.4f sort_int_s=%.3f sort_real_s=%.3f "
                "sort_code_s=%.3f sort_date_s=%.3f sort_text_s=%.3f naive_text_s=%.3f ratio=%.2f peak_mb=%.0f\n",
                m.rowCount(), convert, append, sortNum, sortReal, sortCode, sortDate, sortText, naive,
                sortText / naive, bench::peakMb());
    // The exit status is 1 unless every generated row reached the model.
    return m.rowCount() == n ? 0 : 1;
}
