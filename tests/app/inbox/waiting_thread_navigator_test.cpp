/*
 * Steps through the sessions that wait for an answer and checks which one is opened and what
 * notice is shown. A test delivers a snapshot as if a live source had sent it, the store turns it
 * into inbox rows, and the navigator walks the rows that need the user. Opened ids are caught by a
 * callback, while notices are read back from the inputs that the fake clock's environment records.
 * Time moves only when a test changes the clock, which is how a source is made to go offline.
 * make() has to run before deliver() or any step.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include "app/store/inbox/waiting_thread_navigator.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/preferences.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

using Direction = WaitingThreadCursor::Direction;

// The title is "Fix " plus the id, so a notice's detail text tells which session it came from: "A"
// gives "Fix A". The agent is given as a string here and is expected back as Agent::claude.
CodexThread waiting(const QString& id, double at) {
    CodexThread thread;
    thread.id = id;
    thread.agent = QStringLiteral("claude");
    thread.title = QStringLiteral("Fix ") + id;
    thread.status = QStringLiteral("waiting");
    thread.updatedAt = at;
    return thread;
}

class NavigatorTest : public ::testing::Test {
protected:
    // Builds the store and then a navigator on top of it. The preferences are written and synced
    // first because the store is to start with them; thisMac decides whether this computer is
    // watched as a source.
    void make(bool thisMac) {
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", thisMac);
        defaults.sync();
        // A collector that prints nothing useful: the test hands the snapshots in itself.
        const QString collector = m_home.path() + QStringLiteral("/collector.py");
        QFile file(collector);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print(1)\n");
        // Closing flushes the script to disk before the store is given its path; otherwise it
        // could be run while still empty.
        file.close();
        m_store = std::make_unique<QuillmoorStore>(false, m_clock.environment(collector));
        settle(*m_store);
        m_store->setDestination(QString());
        m_store->start();
        m_navigator = std::make_unique<WaitingThreadNavigator>(*m_store);
        // Replaces the real opening of a session by a note of its id, so m_opened holds the order
        // in which sessions were opened.
        m_navigator->open = [this](const QString& id) { m_opened.append(id); };
    }
    void TearDown() override {
        // The pointer is still null if a test ended before make() built a store.
        if (m_store) {
            m_store->stop();
            settle(*m_store);
        }
        // Work may still be running on pool threads after the store has stopped. Waiting for it
        // first and then processing events lets results posted to this thread arrive while the
        // fixture's members still exist.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Sessions A, B, C (newest first, so the inbox lists them in that order) wait.
    void deliver(const QStringList& ids) {
        Snapshot snapshot;
        snapshot.sampledAt = m_clock.now;
        snapshot.machine.hostname = QStringLiteral("box");
        // The post-decrement gives each id a time one second older than the one before: for A, B,
        // C at time t they are t, t-1 and t-2. Their order in the list is thus also newest first.
        double at = m_clock.now;
        for (const QString& id : ids)
            snapshot.codex.threads.append(waiting(id, at--));
        LiveSources::Event event;
        event.kind = LiveSources::Event::Kind::received;
        event.snapshot = snapshot;
        event.source = LiveSources::thisMacKey();
        // Reported through the live sources under this computer's key, so the store handles it as
        // a delivery from a watched source.
        m_store->live().report(event, m_clock.now);
    }
    // Searches from the newest input backwards and skips those that are not echoes, so other
    // inputs recorded after a step do not get in the way.
    QuillmoorEvent lastNotice() const {
        for (auto it = m_clock.inputs.crbegin(); it != m_clock.inputs.crend(); ++it) {
            if (const auto* echo = std::get_if<NoticeArbiter::Input::Echo>(&it->payload()))
                return echo->event;
        }
        // FAIL() cannot be used in a function that returns a value. This marks the test as failed
        // and goes on with an empty event, so the caller's own comparisons still run.
        ADD_FAILURE() << "no echo notice";
        return {};
    }
    QStringList needsYouOrder() const {
        QStringList ids;
        for (const InboxItem& row : m_store->inbox(m_clock.now).needsYou)
            ids.append(row.id);
        return ids;
    }

    TempHome m_home;
    FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
    // Declared after m_store and therefore destroyed before it; the navigator is built on a
    // reference to that store.
    std::unique_ptr<WaitingThreadNavigator> m_navigator;
    QStringList m_opened;
};

TEST_F(NavigatorTest, NextWrapsThroughTheWaitingSessionsWithAFreshNoticeEachTime) {
    make(true);
    deliver({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Fatal, since the expectations below mean nothing if the inbox lists the sessions in another
    // order.
    ASSERT_EQ(needsYouOrder(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QStringList titles;
    QStringList ids;
    // Four steps over three sessions: the fourth wraps round to A. The notice id ends in a running
    // count, so A is "waiting:A:1" at first and "waiting:A:4" the second time, and the repeated
    // notice is not mistaken for the old one.
    for (int i = 0; i < 4; ++i) {
        m_navigator->step(Direction::next);
        titles.append(lastNotice().title);
        ids.append(lastNotice().id);
    }
    EXPECT_EQ(m_opened, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                     QStringLiteral("A")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Session 1 of 3"), QStringLiteral("Session 2 of 3"),
                                   QStringLiteral("Session 3 of 3"), QStringLiteral("Session 1 of 3")}));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("waiting:A:1"), QStringLiteral("waiting:B:2"),
                                QStringLiteral("waiting:C:3"), QStringLiteral("waiting:A:4")}));

    const QuillmoorEvent notice = lastNotice();
    EXPECT_EQ(notice.kind, QuillmoorEventKind::needsAttention);
    EXPECT_EQ(notice.threadID, QStringLiteral("A"));
    EXPECT_EQ(notice.detail, QStringLiteral("Fix A"));
    EXPECT_EQ(notice.agent, Agent::claude);
    EXPECT_EQ(notice.symbol, std::nullopt);
    EXPECT_EQ(notice.crown, CrownNotice::echo);
    EXPECT_EQ(notice.occurredAt, m_clock.now);
}

TEST_F(NavigatorTest, PreviousFromAFreshNavigatorStartsAtTheLastAndALeftSessionContinuesFromItsNeighbour) {
    make(true);
    deliver({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // With no position yet, previous takes the last of the three, and a second previous moves to
    // B.
    m_navigator->step(Direction::previous);
    EXPECT_EQ(lastNotice().title, QStringLiteral("Session 3 of 3"));
    m_navigator->step(Direction::previous);
    ASSERT_EQ(m_opened.last(), QStringLiteral("B"));
    // B was answered: next goes on to C.
    deliver({QStringLiteral("A"), QStringLiteral("C")});
    // The navigator stood on B, which is no longer in the list. It continues with the session that
    // followed B instead of starting over at A, and the title counts the new list: C is 2 of 2.
    m_navigator->step(Direction::next);
    EXPECT_EQ(m_opened.last(), QStringLiteral("C"));
    EXPECT_EQ(lastNotice().title, QStringLiteral("Session 2 of 2"));
}

TEST_F(NavigatorTest, NothingWaitingSaysWhy) {
    struct Case {
        const char* name;
        bool thisMac;
        bool snapshot;
        // Seconds added to the clock between the delivery and the step.
        double later;
        const char* detail;
    };
    // The reason depends on the source. A fresh but empty snapshot means nothing needs the user;
    // the same snapshot 30 seconds later counts as offline; with this computer not watched and
    // nothing delivered there is no connection at all.
    const Case cases[] = {
        {"online", true, true, 0, "No sessions need you"},
        {"offline with a source", true, true, 30, "This computer is offline"},
        {"no source at all", false, false, 0, "Not connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        // Without this, lastNotice() could find the echo of an earlier row and hide a step that
        // sent none.
        m_clock.inputs.clear();
        make(c.thisMac);
        if (c.snapshot)
            deliver({});
        m_clock.now += c.later;
        m_navigator->step(Direction::next);
        const QuillmoorEvent notice = lastNotice();
        // make() creates a new navigator for each row, so the count starts at 1 again.
        EXPECT_EQ(notice.id, QStringLiteral("waiting:none:1"));
        EXPECT_EQ(notice.kind, QuillmoorEventKind::nudge);
        EXPECT_EQ(notice.title, QStringLiteral("Nothing waiting"));
        EXPECT_EQ(notice.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(notice.symbol, QStringLiteral("checkmark.circle"));
        EXPECT_EQ(notice.crown, CrownNotice::echo);
        EXPECT_EQ(notice.threadID, std::nullopt);
        EXPECT_EQ(notice.agent, std::nullopt);
        EXPECT_TRUE(m_opened.isEmpty());
        m_store->stop();
        settle(*m_store);
    }
}

TEST_F(NavigatorTest, OfflineOnlySessionsLastSeenOnASourceAreStepsAndOnlyNeedsYouRowsCount) {
    make(true);
    deliver({QStringLiteral("A")});
    m_clock.now += 30;  // the source stopped being live; the row keeps its last-seen time
    ASSERT_FALSE(m_store->online(m_clock.now));
    ASSERT_EQ(needsYouOrder(), QStringList{QStringLiteral("A")});
    m_navigator->step(Direction::next);
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("A")});
    EXPECT_EQ(lastNotice().title, QStringLiteral("Session 1 of 1"));
    // In a list of one, previous lands on the same session, but the step still counts and the
    // notice gets a new id.
    m_navigator->step(Direction::previous);
    EXPECT_EQ(lastNotice().id, QStringLiteral("waiting:A:2"));
}

}  // namespace
