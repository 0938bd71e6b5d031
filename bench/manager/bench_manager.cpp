// SPDX-License-Identifier: GPL-3.0-or-later
//
// Reloading the box list with 1,000 boxes: the table model and the icon list
// against the bare minimum any reload needs, the library's box_get_list plus
// one statx per box for its time, measured in the same run.
//
// The box library refuses root, so run it as the test account in a
// throwaway HOME through the harness:
//   tests/harness/run-test --user -- <build>/bench/manager/bench_manager [boxes] [rounds]
#include "BoxListWidget.h"
#include "BoxTableModel.h"

#include <kistadm.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What a reload cannot do without: the list and one statx per box.
long rawReload()
{
    box_info_list *head = nullptr;
    if (box_get_list(BOX_LIST_ALL, &head) < 0)
        return -1;
    long seen = 0;
    for (box_info_list *n = head; n; n = n->next) {
        struct statx stx;
        if (::statx(AT_FDCWD, n->info.path, 0, STATX_MTIME | STATX_BTIME, &stx) == 0)
            ++seen;
    }
    box_info_list_destroy(head);
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0) {
        std::fprintf(stderr,
                     "The box library refuses root. Run as the test account in a throwaway HOME:\n"
                     "  %s --user -- %s [boxes] [rounds]\n",
                     SAFEDESK_HARNESS, argv[0]);
        return 2;
    }
    const int boxes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;

    QApplication app(argc, argv);

    box_info_list *existing = nullptr;
    int have = 0;
    if (box_get_list(BOX_LIST_ALL, &existing) >= 0) {
        for (box_info_list *n = existing; n; n = n->next)
            ++have;
        box_info_list_destroy(existing);
    }
    for (int i = have; i < boxes; ++i) {
        const QByteArray name = "bench" + QByteArray::number(i);
        if (box_create(name.constData()) != 0) {
            std::fprintf(stderr, "cannot create box %s\n", name.constData());
            return 1;
        }
    }

    BoxTableModel model;
    BoxListWidget list;

    std::vector<double> raw, table, icons;
    QElapsedTimer t;
    auto measure = [&t](std::vector<double> &into, const std::function<void()> &f) {
        t.start();
        f();
        into.push_back(t.nsecsElapsed() / 1e6);
    };
    // One warm-up round, then the rounds interleaved so that drift in the
    // machine's load hits all three alike.
    for (int r = 0; r <= rounds; ++r) {
        std::vector<double> a, b, c;
        long seen = 0;
        measure(a, [&]() { seen = rawReload(); });
        measure(b, [&]() { model.reload(); });
        measure(c, [&]() { list.reloadBoxes(false); });
        if (seen != boxes || model.count() != boxes || list.boxCount() != boxes) {
            std::fprintf(stderr, "expected %d boxes, saw %ld / %d / %d\n", boxes, seen, model.count(),
                         list.boxCount());
            return 1;
        }
        if (r == 0)
            continue;
        raw.push_back(a[0]);
        table.push_back(b[0]);
        icons.push_back(c[0]);
    }

    const double base = medianMs(raw);
    std::printf("%-34s %10s %8s\n", "reload", "median ms", "ratio");
    std::printf("%-34s %10.2f %8.2f\n", "box_get_list + statx per box", base, 1.0);
    std::printf("%-34s %10.2f %8.2f\n", "BoxTableModel::reload", medianMs(table), medianMs(table) / base);
    std::printf("%-34s %10.2f %8.2f\n", "BoxListWidget::reloadBoxes", medianMs(icons), medianMs(icons) / base);
    std::printf("boxes: %d, rounds: %d; target: each ratio <= 3\n", boxes, rounds);
    return 0;
}
