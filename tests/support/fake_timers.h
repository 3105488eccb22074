#pragma once

// Waits that pass only when a test moves the clock, for models that take a TimerSource.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QtCore/QtGlobal>

#include "core/foundation/timer_source.h"

namespace quillmoor {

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

    // The length of each live wait, in the order they were armed.
    std::vector<double> waits() const {
        std::vector<double> lengths;
        for (const auto& entry : m_entries) {
            if (entry->live)
                lengths.push_back(entry->due - entry->armed);
        }
        return lengths;
    }

private:
    double m_now = 0;
    quint64 m_order = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace quillmoor
