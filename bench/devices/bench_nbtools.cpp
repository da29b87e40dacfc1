// The NB tools at the sizes a water company has:
//  - Cat.1 valve commands for 1,000 ticked customers through the batch on a
//    worker, against the mariadb client running the same supersede and
//    inserts as 3,000 statements in one session;
//  - the IMSI export of 100,000 modules, against the same query by
//    `mariadb --batch` into a file, and the old way of reading it in pages
//    of 50 with growing offsets;
//  - showing a 300 KB dial picture stored in 64 pieces (row read, text file,
//    conversion), against the pieces fetched by mariadb and converted by
//    `xxd -r -p`.
// What it seeds (modules, queue rows, one picture) is removed at the end.
#include "benchsupport.h"
#include "devices/devicecommands.h"
#include "devices/meterpicture.h"
#include "devices/nbtools.h"
#include "shell/dmtwo.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCat1 = 1000;
constexpr int kImsi = 100000;
constexpr int kPieces = 64;
constexpr int kPictureBytes = 300 * 1024;
constexpr int kRounds = 3;

bool run(TDM_TWO& dm, const QString& sqlText)
{
    if (dm.executesql(sqlText) >= 0) return true;
    std::fprintf(stderr, "statement failed: %s\n", qPrintable(sqlText.left(200)));
    return false;
}

// Builds a Cat.1 plan with one valve row per customer, all carrying the same value, and times the
// job from start() until its worker has been joined. The time is returned even when some rows
// failed; the shortfall only goes to stderr.
double cat1Seconds(TDM_TWO& dm, const QList<int>& ids, int value)
{
    devices::BatchPlan plan;
    plan.kind = devices::BatchKind::Cat1;
    for (int id : ids)
        plan.rows.append(devices::CommandRow{id, QString::number(id), devices::CmdValve, value});
    devices::CommandBatchJob job(dm, devices::NbConfig{}, u"bench"_s, plan);
    QEventLoop loop;
    QObject::connect(&job, &devices::CommandBatchJob::finished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    job.start();
    // The finished signal may already have been sent when start() returns; entering the loop then
    // would never quit, so the loop runs only while the job is still running.
    if (job.isRunning()) loop.exec();
    // Joins the worker, so result() is read and the job destroyed only after the thread is done.
    job.wait();
    const double s = t.nsecsElapsed() / 1e9;
    if (job.result().succeeded != ids.size())
        std::fprintf(stderr, "cat1: %d of %d succeeded\n", job.result().succeeded, int(ids.size()));
    return s;
}

// Builds, for each customer, the statements the client runs: one update that marks pending
// command-8 rows (status 0) of the customer's meter as 8, then the insert of the valve frame for
// the customer's module.
double cat1CliSeconds(const QList<int>& ids, int value)
{
    QString script;
    for (int id : ids) {
        const QString frame =
            devices::FrameToHex(devices::BuildCommandFrame(quint64(id), devices::CmdValve, value, 0, 0));
        script +=
            u"update tarn.mqttcommand set cmd_status = 8 where watermeter_mac = (select watermeter_mac from "
            u"customer where id = %1) and cmd = 8 and cmd_status = 0;\n"_s.arg(id);
        const QString insert =
            u"insert into tarn.mqttcommand(device_id,watermeter_mac,cmdstr,cmd_type,cmd,value1,jizhongqi_id) "
            u"select mac_addr,conv(iccid,16,10),'%1',2,8,%2,id from tarn.jizhongqi_info where iccid in "
            u"(select watermeter_logic from customer where id = %3);\n"_s.arg(frame)
                .arg(value)
                .arg(id);
        // The insert goes in twice, so each customer costs three statements: 1,000 ids give 3,000.
        script += insert + insert;
    }
    return bench::cliSeconds(script);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TDM_TWO dm(dir.path());
    bench::connect(dm);
    dm.globalusername = u"bench"_s;
    // The 'BENCHNB%' patterns in the statements below are written out, not built from this tag, so
    // changing it means changing those too.
    const QString tag = u"BENCHNB"_s;

    // --- seed: modules for customers that have none (the first 1,000 also
    // take the Cat.1 commands), every one with an IMSI.
    run(dm, u"delete from tarn.jizhongqi_info where mac_addr like 'BENCHNB%'"_s);
    // The delete before this statement clears modules from earlier runs, so their customers count
    // again as having none. Each new module gets mac_addr tag+id, the customer's watermeter_logic
    // as iccid, and an IMSI of '4601' plus the id padded to 11 digits (id 42 gives
    // 460100000000042). At most kImsi rows are added.
    if (!run(dm,
             u"insert into tarn.jizhongqi_info (mac_addr, iccid, iccid2, version, company_id, "
             u"node_updatetime) "
             u"select concat('%1', c.id), c.watermeter_logic, concat('4601', lpad(c.id, 11, '0')), 0, "
             u"get_company_id(), now() from customer c where not exists (select 1 from tarn.jizhongqi_info j "
             u"where j.iccid = c.watermeter_logic) order by c.id limit %2"_s.arg(tag)
                 .arg(kImsi)))
        return 1;
    Query q;
    // Takes the first 1,000 customers, by id, that got a seeded module; they carry the Cat.1
    // commands and one of them the picture.
    const int n = dm.openRecord(
        q, u"select c.id from customer c join tarn.jizhongqi_info j on j.iccid = "
           u"c.watermeter_logic where j.mac_addr like 'BENCHNB%' order by c.id limit %1"_s.arg(kCat1));
    if (n < kCat1) {
        std::fprintf(stderr, "not enough customers for the modules: %d\n", n);
        return 1;
    }
    QList<int> ids;
    for (int i = 0; i < n; ++i, q.next())
        ids << int(q.intValue(u"id"));
    // ids is in ascending id order, so the range first..last covers every chosen customer. It also
    // takes in any other customer whose id falls between them.
    auto cleanQueue = [&dm, &ids] {
        run(dm, u"delete from tarn.mqttcommand where watermeter_mac in (select watermeter_mac from customer "
                u"where id between %1 and %2)"_s.arg(ids.first())
                    .arg(ids.last()));
    };

    // --- Cat.1: taken in turns, best of the rounds
    cleanQueue();
    // Warm-up on 20 customers per side; these ids are also part of the measured rounds.
    cat1Seconds(dm, ids.mid(0, 20), 0);
    cat1CliSeconds(ids.mid(20, 20), 0);
    double cat1 = 1e30, cat1Cli = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        // Values go 0, 2, 0 over the three rounds (r % 2 * 2), the same for both sides in a round.
        // The queue is cleaned only before and after the rounds, so each round meets the rows left
        // by the ones before.
        cat1 = std::min(cat1, cat1Seconds(dm, ids, r % 2 * 2));
        cat1Cli = std::min(cat1Cli, cat1CliSeconds(ids, r % 2 * 2));
    }
    cleanQueue();

    // --- IMSI export
    const QString query =
        u"select b.name,b.charge_id,b.watermeter_logic,b.address,b.building_id,b.house_id,a.iccid2 "
        u"from tarn.jizhongqi_info as a inner join customer as b on (a.iccid = b.watermeter_logic) "
        u"where a.iccid2 is not null and a.iccid2 <> '' order by b.id"_s;
    const QString file = dir.filePath(u"otsv.csv"_s);
    qint64 exported = 0;
    double imsi = 1e30, imsiCli = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Each round writes the whole export as GB18030 and times it; the client then runs the
        // same query with its output thrown away by the helper.
        const devices::ImsiExportResult e = devices::exportImsi(dm, file, exchange::CsvEncoding::Gb18030);
        imsi = std::min(imsi, t.nsecsElapsed() / 1e9);
        if (!e.ok) std::fprintf(stderr, "export: %s\n", qPrintable(e.message));
        // The row count of the last export is the total the offset-paging measure walks in pages
        // of 50.
        exported = e.rows;
        imsiCli = std::min(imsiCli, bench::cliSeconds(query + u";\n"_s));
    }
    bool extrapolated = false;
    const double offsetS = bench::offsetPagingSeconds(dm, query, 50, exported, &extrapolated, 60);

    // --- picture: random bytes behind the JPEG markers, 64 pieces
    QByteArray picture(kPictureBytes, '\0');
    // A fixed seed gives the same picture bytes on every run.
    QRandomGenerator rng(26);
    for (char& c : picture)
        c = char(rng.bounded(256));
    // FF D8 FF is the start of a JPEG stream; the rest stays random.
    picture[0] = char(0xFF);
    picture[1] = char(0xD8);
    picture[2] = char(0xFF);
    // Two hex characters per byte: 307,200 bytes give 614,400 characters.
    const QString hex = QString::fromLatin1(picture.toHex().toUpper());
    // Rounds hex.size()/64 up to an even count, so no byte is split across two pieces: 614,400 /
    // 64 = 9,600, (9,600 + 1) / 2 * 2 = 9,600. When the size does not divide evenly the last piece
    // is shorter.
    const qsizetype pieceChars = (hex.size() / kPieces + 1) / 2 * 2;
    const int picCustomer = ids.first();
    QString cols, vals;
    // cols and vals begin with a comma, so they can follow lasttime and 'bench' in the statement.
    for (int i = 0; i < kPieces; ++i) {
        cols += u",picfield%1"_s.arg(i);
        vals += u",'"_s + hex.mid(i * pieceChars, pieceChars) + u"'"_s;
    }
    // REPLACE overwrites a row left by an earlier run.
    run(dm, u"replace into tarn.watermeter_otherinfo (mac_addr, picframes, lasttime%1) select "
            u"watermeter_mac, %2, "
            u"'bench'%3 from customer where id = %4"_s.arg(cols)
                .arg(kPieces)
                .arg(vals)
                .arg(picCustomer));
    const QString txt = dir.filePath(QString::fromUtf16(devices::kPictureTextFile));
    const QString jpeg = dir.filePath(QString::fromUtf16(devices::kPictureFile));
    double pic = 1e30, picCli = 1e30;
    // cols.mid(1) drops the leading comma; concat joins all 64 pieces into one hex string.
    const QString pieceQuery = u"select concat(%1) from tarn.watermeter_otherinfo where mac_addr in (select "
                               u"watermeter_mac from customer where id = %2)"_s.arg(cols.mid(1))
                                   .arg(picCustomer);
    const QString cliPiece = dir.filePath(u"cli.hex"_s), cliJpeg = dir.filePath(u"cli.jpeg"_s);
    // Five rounds here, against three elsewhere.
    for (int r = 0; r < kRounds + 2; ++r) {
        QElapsedTimer t;
        t.start();
        const devices::StoredPicture p = devices::loadStoredPicture(dm, picCustomer);
        // The text file is written only if the load reported Ready, and converted only if the
        // write succeeded.
        const bool ok = p.status == devices::StoredPicture::Status::Ready &&
                        devices::writePictureText(txt, p.pieces) && devices::convertPictureText(txt, jpeg);
        pic = std::min(pic, t.nsecsElapsed() / 1e9);
        if (!ok) std::fprintf(stderr, "picture: %s\n", qPrintable(p.message));

        // The same pieces by the command-line client, converted by xxd.
        t.restart();
        QProcess sh;
        // mariadb with -N --batch prints the bare hex with no header into cli.hex. xxd -r -p turns
        // plain hex back into bytes and runs only if the query succeeded.
        sh.start(
            u"sh"_s,
            {u"-c"_s, u"mariadb --no-defaults -h127.0.0.1 -P%1 -u%2 -p%3 -N --batch %4 -e \"%5\" > %6 && "
                      u"xxd -r -p %6 %7"_s.arg(bench::env("TARN_BENCH_PORT"), bench::env("TARN_BENCH_USER"),
                                               bench::env("TARN_BENCH_PASSWORD"), bench::schema(), pieceQuery,
                                               cliPiece, cliJpeg)});
        // No time-out: the round waits as long as the shell runs.
        sh.waitForFinished(-1);
        picCli = std::min(picCli, t.nsecsElapsed() / 1e9);
        if (sh.exitCode() != 0)
            std::fprintf(stderr, "cli picture: %s\n", sh.readAllStandardError().constData());
    }
    // Checks the outputs of the last round byte for byte. A file that cannot be opened is skipped
    // without a message.
    QFile made(jpeg), cliMade(cliJpeg);
    if (made.open(QIODevice::ReadOnly) && made.readAll() != picture)
        std::fprintf(stderr, "picture differs\n");
    if (cliMade.open(QIODevice::ReadOnly) && cliMade.readAll() != picture)
        std::fprintf(stderr, "cli picture differs\n");

    // --- leave the company as it was
    run(dm,
        u"delete from tarn.watermeter_otherinfo where mac_addr in (select watermeter_mac from customer where "
        u"id = %1)"_s.arg(picCustomer));
    // The picture row is removed first, while its customer is still found through the seeded
    // module's meter.
    run(dm, u"delete from tarn.jizhongqi_info where mac_addr like 'BENCHNB%'"_s);

    // Ratios are ours over the client's, so below 1 means ours is faster; picture times are
    // printed in milliseconds.
    std::printf(
        "BENCH nbtools cat1_s=%.3f cat1_cli_s=%.3f cat1_ratio=%.2f imsi_s=%.3f imsi_cli_s=%.3f "
        "imsi_ratio=%.2f imsi_offset_s=%.1f%s pic_ms=%.1f pic_cli_ms=%.1f pic_ratio=%.2f imsi_rows=%lld\n",
        cat1, cat1Cli, cat1 / cat1Cli, imsi, imsiCli, imsi / imsiCli, offsetS,
        extrapolated ? " imsi_offset_extrapolated=1" : "", pic * 1000, picCli * 1000, pic / picCli,
        static_cast<long long>(exported));
    // Mismatches and failed rows only go to stderr; the exit code stays 0.
    return 0;
}
