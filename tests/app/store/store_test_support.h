/*
 * Gives store tests a hand-set clock, a way to wait for background persistence, and ready-made
 * snapshots. The environment built from the clock feeds the store its time and timers, and the
 * store's callbacks append to lists on the same clock object. A test therefore moves time or
 * drives the store, settles it, and then reads those lists.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <variant>

#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/store/quillmoor_store.h"
#include "core/sources/snapshot.h"
#include "support/fake_timers.h"

namespace quillmoor::testing {

// A clock the tests move by hand. The store's own waits (its pulse, boundaries, holds and
// dwells) fire only when a test advances `timers`.
struct FakeClock {
    double now = 1'700'000'000;
    double uptime = 1000;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    QStringList steps;
    QList<NoticeArbiter::Input> inputs;
    QList<std::pair<QString, int>> announcements;

    // Events of every `arrive` input so far, in order.
    QList<QuillmoorEvent> arrived() const {
        QList<QuillmoorEvent> events;
        for (const NoticeArbiter::Input& input : inputs) {
            if (const auto* arrive = std::get_if<NoticeArbiter::Input::Arrive>(&input.payload()))
                events.append(arrive->events);
        }
        return events;
    }
    // Counts inputs, not events: one Arrive input carrying three events adds 1 here but three
    // entries to arrived().
    template <typename Payload>
    qsizetype count() const {
        return std::count_if(inputs.begin(), inputs.end(), [](const NoticeArbiter::Input& input) {
            return std::holds_alternative<Payload>(input.payload());
        });
    }

    // The callbacks hold this clock's address, so it must outlive the store and stay where it is.
    // Time is read at each call, so a changed `now` takes effect at once.
    StoreEnvironment environment(std::optional<QString> collector = std::nullopt) {
        StoreEnvironment environment;
        environment.now = [this] { return now; };
        environment.uptime = [this] { return uptime; };
        environment.collectorPath = [collector] { return collector; };
        environment.trace = [this](const char* step) { steps.append(QString::fromLatin1(step)); };
        environment.arbitrated = [this](const NoticeArbiter::Input& input) { inputs.append(input); };
        environment.announce = [this](const QString& text, int priority) { announcements.append({text, priority}); };
        environment.timers = timers;
        return environment;
    }
};

// Lets the persistence worker finish and delivers its results.
inline void settle(QuillmoorStore& store) {
    // Work started by a delivered result is waited for in the next round, so up to two follow-ups
    // are covered.
    for (int i = 0; i < 3; ++i) {
        store.waitForPersistence();
        QCoreApplication::processEvents();
    }
}

inline Snapshot sampleSnapshot(double sampledAt, int threads = 2, const QString& host = QStringLiteral("box")) {
    Snapshot snapshot;
    snapshot.sampledAt = sampledAt;
    snapshot.machine.hostname = host;
    for (int i = 0; i < threads; ++i) {
        CodexThread thread;
        thread.id = QStringLiteral("t%1").arg(i);
        thread.title = QStringLiteral("Session %1").arg(i);
        thread.status = QStringLiteral("working");
        thread.updatedAt = sampledAt;
        snapshot.codex.threads.append(thread);
    }
    // Matches the list above, where each thread is marked working; with zero threads both are
    // empty.
    snapshot.codex.working = threads;
    return snapshot;
}

}  // namespace quillmoor::testing
