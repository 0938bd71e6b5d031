// SPDX-License-Identifier: GPL-3.0-or-later
// How fast wardend lists the open files of a box, against `lsof +D` and a
// minimal C scan of /proc/*/fd (the lower bound), on the same workload in
// the same run; then one caller's latency while others keep 0, 16 or 128
// calls in flight, and the walk's cost with and without working directories
// and mappings. Needs wardend on a private system bus, as root:
//   tests/harness/run-test --wardend <build>/daemon/wardend -- <build>/bench/wardend/bench_wardend
#include "BoxFileTypes.h"
#include "Workload.h"
#include "procscan.h"
#include "ProcScanner.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

struct Scenario
{
    const char *name;
    int holders;
    int filesEach;
    int noise;
    int noiseFilesEach;
    int reps;
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double elapsed_ms(const std::function<bool()> &run)
{
    QElapsedTimer t;
    t.start();
    if (!run())
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// Runs the contenders in turns, so that a busy machine slows them alike, and
// returns each one's median; -1 when a run failed.
std::vector<double> medians_ms(int reps, const std::vector<std::function<bool()>> &contenders)
{
    std::vector<std::vector<double>> times(contenders.size());
    for (int i = -1; i < reps; ++i) { // the first round only warms caches
        for (size_t c = 0; c < contenders.size(); ++c) {
            const double ms = elapsed_ms(contenders[c]);
            if (ms < 0)
                return std::vector<double>(contenders.size(), -1);
            if (i >= 0)
                times[c].push_back(ms);
        }
    }
    std::vector<double> result;
    for (const auto &t : times)
        result.push_back(median(t));
    return result;
}

long g_listed = 0;

// CPU time the daemon has used so far, in ms: user and system time of all
// its threads, ended ones included (clock ticks, so coarse; averaged over
// the rounds).
double daemon_cpu_ms(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after "pid (comm) ": state is the first; utime and stime are
    // the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

bool wardend_list(const QString &box)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("com.ondrel.vaultry"), QStringLiteral("/logfile"),
                                                      QStringLiteral("com.ondrel.vaultry"),
                                                      QStringLiteral("get_allRunFileList"));
    msg << box;
    const QDBusMessage reply = QDBusConnection::systemBus().call(msg, QDBus::Block, 120000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    g_listed = qdbus_cast<CBoxFileList>(reply.arguments().at(1)).size();
    return reply.arguments().at(0).toInt() == 0;
}

bool lsof_list(const QString &box)
{
    QProcess lsof;
    lsof.setStandardOutputFile(QProcess::nullDevice());
    lsof.setStandardErrorFile(QProcess::nullDevice());
    lsof.start(QStringLiteral("lsof"), {QStringLiteral("-w"), QStringLiteral("-n"), QStringLiteral("-P"),
                                        QStringLiteral("+D"), box});
    // lsof exits 1 when it finds nothing; either way it has done its scan.
    return lsof.waitForFinished(600000) && lsof.exitStatus() == QProcess::NormalExit;
}

// Keeps `n` list calls in flight until killed: the other callers.
int flood(int n, const QString &box)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    std::function<void()> send = [&] {
        QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("com.ondrel.vaultry"), QStringLiteral("/logfile"),
                                                          QStringLiteral("com.ondrel.vaultry"),
                                                          QStringLiteral("get_allRunFileList"));
        msg << box;
        auto *w = new QDBusPendingCallWatcher(bus.asyncCall(msg, 120000));
        QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *self) {
            self->deleteLater();
            send();
        });
    };
    for (int i = 0; i < n; ++i)
        send();
    std::printf("flooding\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// One caller's list latency while n others keep calls in flight, and the
// cost of the daemon's walk with and without working directories and
// mappings against the raw descriptor walk.
void bench_load(const char *argv0)
{
    QTemporaryDir tmp(QStringLiteral("/tmp/bench-wardend-XXXXXX"));
    Workload load(tmp.path().toStdString() + "/w", 100, 100, 200, 10);
    if (!tmp.isValid() || !load.start())
        return;
    const QString box = QString::fromStdString(load.boxDir());
    const std::string prefix = load.boxDir() + "/";
    std::vector<ProcScanner::Result> results;
    const std::vector<double> scans = medians_ms(9, {
        [&] { return procscan_count_at(prefix.c_str()) >= 0; },
        [&] { return ProcScanner::scan({prefix}, ProcScanner::Holds::Descriptors, results); },
        [&] { return ProcScanner::scan({prefix}, ProcScanner::Holds::All, results); },
    });
    std::printf("\nwalk, 10,000 box files: raw %.2f ms, descriptors %.2f ms (%.2f), with working directories and "
                "mappings %.2f ms (%.2f)\n",
                scans[0], scans[1], scans[1] / scans[0], scans[2], scans[2] / scans[0]);
    // The others ask about a box of their own, with nothing held in it: what
    // is measured is waiting for walks, not the bus copying their answers.
    const QString theirs = tmp.filePath(QStringLiteral("theirs"));
    QDir().mkpath(theirs);
    for (int n : {0, 16, 128}) {
        QProcess others;
        if (n > 0) {
            others.start(QString::fromLocal8Bit(argv0), {QStringLiteral("--flood"), QString::number(n), theirs});
            if (!others.waitForReadyRead(10000))
                return;
        }
        const double alone = medians_ms(5, {[&] { return wardend_list(box); }})[0];
        std::printf("one caller, %3d others in flight: %8.2f ms\n", n, alone);
        std::fflush(stdout);
        others.kill();
        others.waitForFinished();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    register_boxFileTypes();
    if (argc == 4 && qstrcmp(argv[1], "--flood") == 0)
        return flood(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("com.ondrel.vaultry")).value()) {
        std::fprintf(stderr,
                     "wardend is not on the system bus. Run, as root:\n"
                     "  %s --wardend %s -- %s\n",
                     SAFEDESK_HARNESS, WARDEND_PATH, argv[0]);
        return 2;
    }

    const uint daemonPid = bus.interface()->servicePid(QStringLiteral("com.ondrel.vaultry")).value();
    const Scenario scenarios[] = {
        {"20 x 10 files + 50 noise", 20, 10, 50, 10, 21},
        {"100 x 100 files + 200 noise", 100, 100, 200, 10, 9},
        {"10 x 2,000 distinct files", 10, 2000, 0, 0, 7},
    };
    std::printf("%-28s %6s %8s %8s %8s %8s %6s %6s %6s %7s %7s %7s\n", "scenario", "files", "wardend",
                "C scan", "C at", "lsof", "w/C", "w/Cat", "w/lsof", "w us/f", "C us/f", "w CPU");
    int status = 0;
    for (const Scenario &s : scenarios) {
        QTemporaryDir tmp(QStringLiteral("/tmp/bench-wardend-XXXXXX"));
        Workload load(tmp.path().toStdString() + "/w", s.holders, s.filesEach, s.noise, s.noiseFilesEach);
        if (!tmp.isValid() || !load.start()) {
            std::fprintf(stderr, "%s: cannot set up the workload\n", s.name);
            return 1;
        }
        const QString box = QString::fromStdString(load.boxDir());
        const QByteArray prefix = (box + QLatin1Char('/')).toUtf8();

        long counted = 0;
        long countedAt = 0;
        const double cpuBefore = daemon_cpu_ms(daemonPid);
        const std::vector<double> fast = medians_ms(s.reps, {
            [&] { return (counted = procscan_count(prefix.constData())) >= 0; },
            [&] { return wardend_list(box); },
            [&] { return (countedAt = procscan_count_at(prefix.constData())) >= 0; },
        });
        // Mean CPU time of the daemon per call, warm-up round included.
        const double daemonCpu = (daemon_cpu_ms(daemonPid) - cpuBefore) / (s.reps + 1);
        const double cscan = fast[0];
        const double wardend = fast[1];
        const double cscanAt = fast[2];
        // lsof is slower by far; fewer rounds say enough.
        const double lsof = medians_ms(std::max(3, s.reps / 3), {[&] { return lsof_list(box); }})[0];
        if (cscan < 0 || wardend < 0 || cscanAt < 0 || lsof < 0) {
            std::fprintf(stderr, "%s: a measurement failed\n", s.name);
            return 1;
        }
        if (g_listed != load.boxFiles() || counted != load.boxFiles() || countedAt != load.boxFiles()) {
            std::fprintf(stderr, "%s: wardend listed %ld and the C scan counted %ld of %ld files\n", s.name,
                         g_listed, counted, load.boxFiles());
            status = 1;
        }
        std::printf("%-28s %6ld %8.2f %8.2f %8.2f %8.2f %6.2f %6.2f %6.3f %7.2f %7.2f %7.2f\n", s.name,
                    load.boxFiles(), wardend, cscan, cscanAt, lsof, wardend / cscan, wardend / cscanAt,
                    wardend / lsof, wardend * 1000.0 / load.boxFiles(), cscan * 1000.0 / load.boxFiles(), daemonCpu);
        std::fflush(stdout);
    }
    bench_load(argv[0]);
    std::printf("Medians in ms. wardend: get_allRunFileList round trip on the bus, client demarshalling\n"
                "included. C scan: minimal C scan of /proc/*/fd with readlink; C at: the same with\n"
                "readlinkat. w us/f, C us/f: microseconds per box file. w CPU: the daemon's own CPU ms per\n"
                "call. Targets: w/C <= 1.5, w/lsof <= 0.25, us per file roughly flat as files grow.\n");
    return status;
}
