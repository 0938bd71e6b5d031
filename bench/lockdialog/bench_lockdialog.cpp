// SPDX-License-Identifier: GPL-3.0-or-later
// What one refresh of the lock dialog's list of held files costs the GUI
// thread, against the daemon's scan alone (the get_allRunFileList round trip
// the refresh cannot avoid), on the same box in the same run. Needs a real
// box of the test account and wardend on a private system bus:
//   tests/harness/run-test --x11 --user --wardend <build>/daemon/wardend
//       -- <build>/bench/lockdialog/bench_lockdialog [FILES] [ROUNDS]
#include "BoxFileTypes.h"
#include "BoxLoriatList.h"
#include "Engine.h"
#include "FileHolder.h"
#include "FileStatusAction.h"
#include "UmountBoxDialog.h"

#include <kistadm.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const char kBoxName[] = "benchlockdialog";
const int kHolders = 10;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// CPU time the daemon has used so far, in ms (from its schedstat).
double daemon_cpu_ms(uint pid)
{
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    return stat.readAll().split(' ').value(0).toDouble() / 1e6;
}

long g_scanned = 0;

// The daemon's scan as any client meets it: the blocking call and the
// demarshalled list.
bool daemon_scan(const QString &box)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("com.ondrel.vaultry"), QStringLiteral("/logfile"),
                                                      QStringLiteral("com.ondrel.vaultry"),
                                                      QStringLiteral("get_allRunFileList"));
    msg << box;
    const QDBusMessage reply = QDBusConnection::systemBus().call(msg, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    g_scanned = qdbus_cast<CBoxFileList>(reply.arguments().at(1)).size();
    return true;
}

struct Contender
{
    const char *name;
    std::function<void()> prepare; // untimed
    std::function<bool()> run;     // timed: what blocks the GUI thread
    std::vector<double> times;
};

bool makeFiles(const QString &boxDir, int files, QList<QStringList> &perHolder)
{
    for (int h = 0; h < kHolders; ++h) {
        const QString dir = boxDir + QStringLiteral("/folder%1").arg(h);
        if (!QDir().mkpath(dir))
            return false;
        QStringList paths;
        for (int i = h; i < files; i += kHolders) {
            const QString path = dir + QStringLiteral("/document-%1.txt").arg(i, 5, 10, QLatin1Char('0'));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            paths << path;
        }
        perHolder << paths;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(3, atoi(argv[2])) : 21;
    register_boxFileTypes();

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("com.ondrel.vaultry")).value()) {
        std::fprintf(stderr,
                     "wardend is not on the system bus. Run, as root:\n"
                     "  tests/harness/run-test --x11 --user --wardend <build>/daemon/wardend -- %s [FILES] [ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    const uint daemonPid = bus.interface()->servicePid(QStringLiteral("com.ondrel.vaultry")).value();

    box_delete(kBoxName);
    if (box_create(kBoxName) != 0) {
        std::fprintf(stderr, "cannot create the box %s (run as the test account)\n", kBoxName);
        return 1;
    }
    Box::SBoxItem box;
    Box::CEngine::getInstance()->get_boxInfoByName(QString::fromLatin1(kBoxName), box);
    const QString boxDir = BoxLoriatList::resolvedPath(box.strPath);

    QList<QStringList> perHolder;
    std::vector<std::unique_ptr<FileHolder>> holders;
    bool ready = makeFiles(boxDir, files, perHolder);
    for (const QStringList &paths : qAsConst(perHolder)) {
        holders.push_back(std::make_unique<FileHolder>());
        ready = ready && holders.back()->start(paths);
    }
    if (!ready) {
        std::fprintf(stderr, "cannot set up %d held files\n", files);
        box_delete(kBoxName);
        return 1;
    }

    // The list as the dialog holds it: hidden (the dialog's start) and shown
    // (the user opened it), where the event loop lays the rows out.
    UmountBoxDialog shownDialog(nullptr, QString::fromLatin1(kBoxName), UmountBoxDialog::eFileListMode);
    auto *shown = shownDialog.findChild<BoxLoriatList *>();
    shown->show();
    shownDialog.show();
    BoxLoriatList hidden(nullptr, QString::fromLatin1(kBoxName));
    app.processEvents();

    const auto refresh = [](BoxLoriatList *list) {
        list->reload_boxList();
        QApplication::processEvents();
        return list->get_listCount() > 0;
    };
    std::vector<Contender> contenders{
        {"daemon scan alone", [] {}, [&] { return daemon_scan(boxDir); }, {}},
        // Parts of a refresh, for reading the figures below.
        {"  part: box record lookup", [] {}, [&] {
             Box::SBoxItem item;
             return Box::CEngine::getInstance()->get_boxInfoByName(QString::fromLatin1(kBoxName), item) == 0;
         }, {}},
        {"  part: client call", [] {}, [&] {
             CBoxFileList list;
             return get_fileOpenList(boxDir, list) == 0 && list.size() == files;
         }, {}},
        {"refresh, list unchanged", [] {}, [&] { return refresh(&hidden); }, {}},
        {"refresh, rows rebuilt (hidden)", [&] { hidden.clear_listWidget(); }, [&] { return refresh(&hidden); }, {}},
        {"refresh, rows rebuilt (shown)", [&] { shown->clear_listWidget(); app.processEvents(); },
         [&] { return refresh(shown); }, {}},
    };
    const double cpuBefore = daemon_cpu_ms(daemonPid);
    int calls = 0;
    for (int r = -1; r < rounds; ++r) { // the first round only warms caches
        for (Contender &c : contenders) {
            c.prepare();
            QElapsedTimer t;
            t.start();
            const bool ok = c.run();
            const double ms = t.nsecsElapsed() / 1e6;
            ++calls;
            if (!ok) {
                std::fprintf(stderr, "%s failed\n", c.name);
                box_delete(kBoxName);
                return 1;
            }
            if (r >= 0)
                c.times.push_back(ms);
        }
    }
    const double daemonCpu = (daemon_cpu_ms(daemonPid) - cpuBefore) / calls;

    // The minimum shows the cost itself on a busy machine, where medians
    // mostly measure the wait for a processor.
    const auto least = [](const std::vector<double> &t) { return *std::min_element(t.begin(), t.end()); };
    const double scan = median(contenders.front().times);
    const double scanLeast = least(contenders.front().times);
    std::printf("%d held files in %d programs; %d rounds; the daemon listed %ld; daemon CPU per call %.2f ms\n",
                files, kHolders, rounds, g_scanned, daemonCpu);
    std::printf("%-34s %9s %8s %8s %8s\n", "", "median ms", "x scan", "min ms", "x scan");
    for (const Contender &c : contenders)
        std::printf("%-34s %9.2f %8.2f %8.2f %8.2f\n", c.name, median(c.times), median(c.times) / scan,
                    least(c.times), least(c.times) / scanLeast);
    std::printf("Target: a refresh blocks the GUI thread for at most 1.20 x the daemon's scan.\n");

    holders.clear();
    box_delete(kBoxName);
    return g_scanned == files ? 0 : 1;
}
