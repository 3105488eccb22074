#pragma once

// Waits that pass only when a test moves the clock, for models that take a TimerSource.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QMetaObject>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QtGlobal>

#include "core/foundation/timer_source.h"

namespace quillmoor {

namespace fake_timers {
// The length of each wait of `entries` still live, in the order they were armed.
template <typename Entries>
std::vector<double> liveWaits(const Entries& entries) {
    std::vector<double> lengths;
    for (const auto& entry : entries) {
        if (entry->live)
            lengths.push_back(entry->due - entry->armed);
    }
    return lengths;
}
}  // namespace fake_timers

// A clock that moves only when the test says so.
class FakeTimers final : public TimerSource {
public:
    explicit FakeTimers(double start = 0) : m_now(start) {}

    // The fake clock's time, for a model that also reads the time.
    double now() const { return m_now; }
    // Moves the clock without firing anything, as a machine asleep or an app not running;
    // the waits that came due fire at the next `advance`.
    void sleep(double seconds) { m_now += seconds; }

    struct Entry {
        double due = 0;
        double armed = 0;
        quint64 order = 0;
        std::function<void()> fire;
        bool live = true;
    };

    class Handle final : public Pending {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        ~Handle() override { m_entry->live = false; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) override {
        auto entry = std::make_shared<Entry>(Entry{m_now + seconds, m_now, ++m_order, std::move(fire), true});
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    // Fires, in order, every wait due within `seconds` from now.
    void advance(double seconds) {
        const double target = m_now + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : m_entries) {
                if (entry->live && entry->due <= target + 1e-9 &&
                    (!next || std::pair(entry->due, entry->order) < std::pair(next->due, next->order)))
                    next = entry;
            }
            if (!next)
                break;
            m_now = std::max(m_now, next->due);
            next->live = false;
            auto fire = std::move(next->fire);
            fire();
        }
        m_now = target;
        std::erase_if(m_entries, [](const auto& entry) { return !entry->live; });
    }

    qsizetype pending() const {
        return std::ranges::count_if(m_entries, [](const auto& entry) { return entry->live; });
    }

    // Waits armed so far, fired, dropped or not: a test sees that a wait was armed again.
    quint64 armed() const { return m_order; }

    // The length of each live wait, in the order they were armed.
    std::vector<double> waits() const { return fake_timers::liveWaits(m_entries); }

private:
    double m_now = 0;
    quint64 m_order = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// FakeTimers for a model that arms its waits on a thread of its own: the test moves the
// clock, and each wait that comes due fires on the thread that armed it, through that
// thread's event loop, unless it was dropped before it got there.
class ThreadFakeTimers final : public TimerSource {
public:
    explicit ThreadFakeTimers(double start = 0) : m_now(start) {}

    double now() const {
        QMutexLocker locker(m_lock.get());
        return m_now;
    }

    std::unique_ptr<Pending> after(double seconds, std::function<void()> fire) override {
        QMutexLocker locker(m_lock.get());
        auto entry = std::make_shared<Entry>();
        entry->due = m_now + seconds;
        entry->armed = m_now;
        entry->fire = std::move(fire);
        entry->loop = QAbstractEventDispatcher::instance();
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry, m_lock);
    }

    // Moves the clock by `seconds` and sends every wait due by then to its thread.
    void advance(double seconds) {
        QMutexLocker locker(m_lock.get());
        m_now += seconds;
        for (const auto& entry : m_entries) {
            if (!entry->live || entry->sent || entry->due > m_now + 1e-9 || !entry->loop)
                continue;
            entry->sent = true;
            QMetaObject::invokeMethod(entry->loop.data(), [entry, lock = m_lock] {
                {
                    QMutexLocker fired(lock.get());
                    if (!entry->live)
                        return;
                    entry->live = false;
                }
                entry->fire();
            }, Qt::QueuedConnection);
        }
        std::erase_if(m_entries, [](const auto& entry) { return !entry->live; });
    }

    // Waits armed and not yet fired or dropped.
    qsizetype pending() const {
        QMutexLocker locker(m_lock.get());
        return std::ranges::count_if(m_entries, [](const auto& entry) { return entry->live; });
    }

    // The length of each wait armed and not yet fired or dropped, in the order they were
    // armed: a test sees a wait armed on another thread before it moves the clock past it.
    std::vector<double> waits() const {
        QMutexLocker locker(m_lock.get());
        return fake_timers::liveWaits(m_entries);
    }

private:
    struct Entry {
        double due = 0;
        double armed = 0;
        std::function<void()> fire;
        QPointer<QAbstractEventDispatcher> loop;
        bool live = true;
        bool sent = false;
    };

    class Handle final : public Pending {
    public:
        Handle(std::shared_ptr<Entry> entry, std::shared_ptr<QMutex> lock)
            : m_entry(std::move(entry)), m_lock(std::move(lock)) {}
        ~Handle() override {
            QMutexLocker locker(m_lock.get());
            m_entry->live = false;
        }

    private:
        std::shared_ptr<Entry> m_entry;
        std::shared_ptr<QMutex> m_lock;
    };

    // Shared with the handles and the waits on their way, which may outlive the source.
    std::shared_ptr<QMutex> m_lock = std::make_shared<QMutex>();
    double m_now = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace quillmoor
