// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScanQueue.h"

#include <QMetaObject>

#include <thread>
#include <unordered_map>

// Requests queue while a walk runs, and a new walk starts only when none is running, so at most
// one worker thread walks /proc at a time.
ScanQueue::ScanQueue(QObject *parent)
    : QObject(parent)
{
}

void ScanQueue::enqueue(const std::string &prefix, ino_t mountNamespace, Done done)
{
    m_waiting.push_back(Waiting{prefix, mountNamespace, std::move(done)});
    if (!m_walking)
        start_walk();
}

void ScanQueue::start_walk()
{
    m_walking = true;
    // The batch moves into shared ownership so that both the worker thread and the reply lambda
    // can hold it, and `clear()` leaves `m_waiting` empty after the move.
    auto batch = std::make_shared<std::vector<Waiting>>(std::move(m_waiting));
    m_waiting.clear();

    // Callers of one account mostly name the same box: each prefix is
    // matched once however many ask for it.
    auto prefixes = std::make_shared<std::vector<std::string>>();
    auto namespaces = std::make_shared<std::vector<ino_t>>();
    auto slotOf = std::make_shared<std::vector<size_t>>();
    std::unordered_map<std::string, size_t> index;
    for (const Waiting &w : *batch) {
        // The key joins prefix and namespace with a NUL, so the same prefix in two namespaces gets
        // two slots: "/a/" in 0 and "/a/" in 5 become slots 0 and 1.
        const auto inserted = index.emplace(w.prefix + '\0' + std::to_string(w.mountNamespace), prefixes->size());
        if (inserted.second) {
            prefixes->push_back(w.prefix);
            namespaces->push_back(w.mountNamespace);
        }
        slotOf->push_back(inserted.first->second);
    }

    std::thread([this, batch, prefixes, namespaces, slotOf] {
        auto results = std::make_shared<std::vector<ProcScanner::Result>>();
        const bool ok = ProcScanner::scan(*prefixes, ProcScanner::Holds::All, *results, *namespaces);
        // Results return to this object's thread through a queued call. Each caller gets an
        // aliasing pointer to its own slot, which keeps the whole vector alive. The next batch
        // starts afterwards if more requests arrived.
        QMetaObject::invokeMethod(this, [this, batch, slotOf, results, ok] {
            for (size_t i = 0; i < batch->size(); ++i)
                (*batch)[i].done(ok ? std::shared_ptr<const ProcScanner::Result>(results, &(*results)[(*slotOf)[i]])
                                    : nullptr);
            m_walking = false;
            if (!m_waiting.empty())
                start_walk();
        }, Qt::QueuedConnection);
    }).detach();
}
