/*
 * Checks the sample data that the UX diagnostics feed to the app: sessions built from a list of
 * states, machines, signal cards and finished events, plus the result line of the route check.
 * UX::snapshot lays the requested states over the demo snapshot, UX::prepare loads a store with
 * such sessions, and UX::finishedEvents turns sessions into events. Session and event times are
 * set back from the current clock, so they are compared within a tolerance instead of exactly. The
 * store test prepares one store twice, because the second call has to clear what was left after
 * the first.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include "support/diagnostic_failure_of.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace fixtures_ux_diagnostics_test {
namespace {

using quillmoor::testing::failureOf;

using namespace Qt::StringLiterals;
using quillmoor::ThreadState;
namespace UX = quillmoor::QuillmoorUXDiagnostics;

namespace {

// Seconds since the epoch as a double. The cast comes before the division, so the milliseconds
// survive as a fraction: 1500 ms gives 1.5, not 1.
double wallNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// GoogleTest builds a new fixture object for each test, so no two tests share a TempHome. It is a
// member so that it outlives the whole test body.
class FixturesUXDiagnosticsTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
};

}  // namespace

TEST_F(FixturesUXDiagnosticsTest, SessionsFollowTheirIndexAcrossEveryField) {
    // Working and waiting appear twice because their activity text differs between the two
    // positions: index 0 runs a command while index 1 edits files. The four states after them
    // share one closing sentence.
    const QList<ThreadState> states{ThreadState::working, ThreadState::working, ThreadState::waiting,
                                    ThreadState::waiting, ThreadState::completed, ThreadState::failed,
                                    ThreadState::stopped, ThreadState::unknown};
    // Read on both sides of the call, since the clock reading used inside snapshot is unknown but
    // must lie between these two.
    const double before = wallNow();
    const quillmoor::Snapshot sample = UX::snapshot(states, false);
    const double after = wallNow();
    const QList<quillmoor::CodexThread>& threads = sample.codex.threads;
    // Has to stop the test on a mismatch, because the loop below indexes threads with the table's
    // positions.
    ASSERT_EQ(threads.size(), states.size());

    struct Expected {
        QString id;
        QString agent;
        // Set for the claude rows only; the codex rows expect no link at all, which is different
        // from an empty string.
        std::optional<QString> link;
        QString title;
        QString project;
        QString status;
        QString activity;
    };
    const QString done = u"Done. The release is live and the smoke checks passed."_s;
    // The fields repeat at different periods, which is why eight rows are needed. The agent
    // alternates, the project cycles through three names and the title through six, so row 6 has
    // the title of row 0 again and row 7 that of row 1. The id and the link end in the row's
    // index.
    const QList<Expected> table{
        {u"10000000-0000-4000-8000-000000000000"_s, u"claude"_s, u"claude://code/cse_fixture0000"_s,
         u"Quillmoor notification center"_s, u"website"_s, u"working"_s, u"Running a command"_s},
        {u"10000000-0000-4000-8000-000000000001"_s, u"codex"_s, std::nullopt, u"Supplier checkout"_s,
         u"mobile-app"_s, u"working"_s, u"Editing files"_s},
        {u"10000000-0000-4000-8000-000000000002"_s, u"claude"_s, u"claude://code/cse_fixture0002"_s,
         u"Terrain lighting"_s, u"api"_s, u"waiting"_s,
         u"Asked you a question: ship the redesign behind a flag, or replace the panel outright?"_s},
        {u"10000000-0000-4000-8000-000000000003"_s, u"codex"_s, std::nullopt, u"Release checks"_s, u"website"_s,
         u"waiting"_s, u"Waiting for your approval to run the database migration"_s},
        {u"10000000-0000-4000-8000-000000000004"_s, u"claude"_s, u"claude://code/cse_fixture0004"_s,
         u"Usage attribution"_s, u"mobile-app"_s, u"completed"_s, done},
        {u"10000000-0000-4000-8000-000000000005"_s, u"codex"_s, std::nullopt, u"Billing alerts"_s, u"api"_s,
         u"failed"_s, done},
        {u"10000000-0000-4000-8000-000000000006"_s, u"claude"_s, u"claude://code/cse_fixture0006"_s,
         u"Quillmoor notification center"_s, u"website"_s, u"stopped"_s, done},
        {u"10000000-0000-4000-8000-000000000007"_s, u"codex"_s, std::nullopt, u"Supplier checkout"_s,
         u"mobile-app"_s, u"unknown"_s, done},
    };
    for (qsizetype i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& expected = table.at(i);
        const quillmoor::CodexThread& thread = threads.at(i);
        EXPECT_EQ(thread.id, expected.id);
        EXPECT_EQ(thread.agent, expected.agent);
        EXPECT_EQ(thread.link, expected.link);
        EXPECT_EQ(thread.title, expected.title);
        EXPECT_EQ(thread.project, expected.project);
        EXPECT_EQ(thread.status, expected.status);
        EXPECT_EQ(thread.activity, expected.activity);
        // Sessions grow older down the list: row 0 is 45 seconds old, row 1 is 185 and row 7 is
        // 140 * 7 + 45 = 1025.
        const double age = double(140 * i + 45);
        // The lower bound uses the earlier clock reading and the upper bound the later one. The
        // extra 0.01 absorbs rounding, as wallNow only resolves milliseconds.
        EXPECT_GE(thread.updatedAt, before - age - 0.01);
        EXPECT_LE(thread.updatedAt, after - age + 0.01);
    }
    // The counters cover both agents: rows 0 and 1 are a claude and a codex session, and so are
    // the waiting rows 2 and 3.
    EXPECT_EQ(sample.codex.working, 2);
    EXPECT_EQ(sample.codex.waiting, 2);
}

TEST_F(FixturesUXDiagnosticsTest, KeepsTheDemoSnapshotAroundTheSessionsAndReusesItsTemplates) {
    const quillmoor::Snapshot demo = quillmoor::Snapshot::demo();
    // The template checks at the end read at(0), which needs at least one demo session.
    ASSERT_FALSE(demo.codex.threads.isEmpty());

    // An empty list of states is valid input. It yields no sessions and zero counters, not the
    // demo's own sessions.
    const quillmoor::Snapshot empty = UX::snapshot({}, false);
    EXPECT_TRUE(empty.codex.threads.isEmpty());
    EXPECT_EQ(empty.codex.working, 0);
    EXPECT_EQ(empty.codex.waiting, 0);
    EXPECT_EQ(empty.machine, demo.machine);
    // Unlike the working and waiting counters, the token total is not recomputed from the
    // sessions; it stays the demo's even with none listed.
    EXPECT_EQ(empty.codex.totalTokens, demo.codex.totalTokens);
    EXPECT_EQ(empty.approvals, demo.approvals);
    EXPECT_EQ(empty.limits, demo.limits);

    // Beyond the templates the copies wrap: session n copies template 0 again.
    const qsizetype n = demo.codex.threads.size();
    // n + 1 states give indices 0 to n, so the last session is the first one past the templates.
    const quillmoor::Snapshot wrapped = UX::snapshot(QList<ThreadState>(n + 1, ThreadState::working), false);
    EXPECT_EQ(wrapped.codex.threads.at(n).model, demo.codex.threads.at(0).model);
    EXPECT_EQ(wrapped.codex.threads.at(n).usage, demo.codex.threads.at(0).usage);
    EXPECT_EQ(wrapped.codex.threads.at(n).cwd, demo.codex.threads.at(0).cwd);
}

TEST_F(FixturesUXDiagnosticsTest, ADemoSnapshotWithoutSessionsFailsWithASentence) {
    quillmoor::Snapshot demo = quillmoor::Snapshot::demo();
    // snapshotFrom takes its templates as an argument, so the case without any can be built here;
    // snapshot itself offers no way to pass them in.
    demo.codex.threads.clear();
    EXPECT_EQ(failureOf([&] { UX::snapshotFrom(demo, {ThreadState::working}, false); }),
              u"The demo snapshot has no sample sessions."_s);
}

TEST_F(FixturesUXDiagnosticsTest, LongNamesChangeOnlyTheTitlesAndTheFirstMachine) {
    const QString suffix = u" — checking every native control, long source name, and return path"_s;
    const quillmoor::Snapshot shortNames = UX::snapshot({ThreadState::working, ThreadState::waiting}, false);
    const quillmoor::Snapshot longNames = UX::snapshot({ThreadState::working, ThreadState::waiting}, true);
    for (qsizetype i = 0; i < 2; ++i) {
        // Starts from the short version and changes only what may differ, so the whole-object
        // comparison catches a change in any field that operator== covers.
        quillmoor::CodexThread expected = shortNames.codex.threads.at(i);
        expected.title += suffix;
        // The two snapshots were built at different moments, so their clock-based times are copied
        // over; otherwise the comparison could fail on a few milliseconds.
        expected.updatedAt = longNames.codex.threads.at(i).updatedAt;
        expected.lastOutputAt = longNames.codex.threads.at(i).lastOutputAt;
        EXPECT_EQ(longNames.codex.threads.at(i), expected);
    }

    const QList<quillmoor::ListedMachine> plain = UX::sampleMachines(false);
    const QList<quillmoor::ListedMachine> wide = UX::sampleMachines(true);
    ASSERT_EQ(wide.size(), 4);
    EXPECT_EQ(plain.first().name, u"This computer"_s);
    // Counted in UTF-16 units. The ending checked on the next line takes 48 of them, which leaves
    // four in front of it.
    EXPECT_EQ(wide.first().name.size(), 52);
    EXPECT_TRUE(wide.first().name.endsWith(u"’s MacBook Pro with a very long descriptive name"_s));
    EXPECT_EQ(wide.mid(1), plain.mid(1));
}

TEST_F(FixturesUXDiagnosticsTest, PrepareFillsASelfCheckStoreAndReplacesWhatAnEarlierCallLeft) {
    quillmoor::QuillmoorStore store(true);
    // Everything up to collapse() only creates leftovers: three sessions, a list of events, an
    // open detail and a collapsed panel. The second prepare must undo them all.
    UX::prepare(store, {ThreadState::waiting, ThreadState::completed, ThreadState::working}, false);
    store.setDiagnosticEvents(UX::finishedEvents(store.snapshot()->codex.threads));
    store.showDetail(quillmoor::QuillmoorDetail::machines());
    store.collapse();

    UX::prepare(store, {ThreadState::failed}, false);
    EXPECT_TRUE(store.demoMode());
    EXPECT_EQ(store.destination(), u"fixture-host"_s);
    EXPECT_FALSE(store.lastError());
    ASSERT_TRUE(store.lastReceived());
    EXPECT_NEAR(*store.lastReceived(), wallNow(), 5);
    ASSERT_TRUE(store.snapshot());
    ASSERT_EQ(store.snapshot()->codex.threads.size(), 1);
    EXPECT_EQ(store.snapshot()->codex.threads.first().status, u"failed"_s);
    // The events must be present but empty. An unset optional would be a different result, and
    // dereferencing it on the next line would be undefined.
    ASSERT_TRUE(store.diagnosticEvents());
    EXPECT_TRUE(store.diagnosticEvents()->isEmpty());
    EXPECT_FALSE(store.diagnosticMusicTrack());
    EXPECT_FALSE(store.musicEnabled());
    EXPECT_TRUE(store.expanded());
    EXPECT_FALSE(store.detail());
    EXPECT_TRUE(store.detailHistory().isEmpty());
    EXPECT_FALSE(store.paletteVisible());

    QStringList machineIDs;
    for (const quillmoor::ListedMachine& machine : store.machines())
        machineIDs << machine.id;
    // Compared as a list, so the order of the machines counts as well as their ids.
    EXPECT_EQ(machineIDs, (QStringList{u"mac"_s, u"fixture-host"_s, u"offline"_s, u"phone"_s}));
    const QList<quillmoor::SignalCard> cards = store.signalCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0).url, quillmoor::SignalsMonitor::settingsURL());
    // Stops the test before the optional is dereferenced below. The first card needs no such
    // guard, as its url is compared as a whole.
    ASSERT_TRUE(cards.at(1).url);
    EXPECT_EQ(cards.at(1).url->path(), u"/project/1002/app/insights"_s);
    EXPECT_TRUE(cards.at(1).url->host().startsWith(u"eu."_s));
    // This time is a constant, not taken from the clock, so it can be compared exactly.
    EXPECT_EQ(cards.at(1).updatedAt, 1'790'000'000.0);
    EXPECT_EQ(cards.at(2).value, u"Unavailable"_s);
}

TEST_F(FixturesUXDiagnosticsTest, FinishedEventsNameTheAgentAndStepBackInTime) {
    quillmoor::CodexThread claude;
    claude.id = u"a"_s;
    claude.agent = u"claude"_s;
    quillmoor::CodexThread opencode;
    opencode.id = u"b"_s;
    opencode.agent = u"opencode"_s;
    quillmoor::CodexThread unknown;
    unknown.id = u"c"_s;
    // An agent name that is not recognised and one that was never set both fall back to Codex, in
    // the title and in the agent value.
    unknown.agent = u"someone"_s;
    quillmoor::CodexThread none;
    none.id = u"d"_s;

    const double before = wallNow();
    // None of these sessions has a status set, yet each gets a completed event: the function does
    // not filter, so the caller chooses which sessions to pass.
    const QList<quillmoor::QuillmoorEvent> events = UX::finishedEvents({claude, opencode, unknown, none});
    ASSERT_EQ(events.size(), 4);
    const QStringList titles{u"Claude finished"_s, u"OpenCode finished"_s, u"Codex finished"_s, u"Codex finished"_s};
    const QList<quillmoor::Agent> agents{quillmoor::Agent::claude, quillmoor::Agent::opencode, quillmoor::Agent::codex,
                                         quillmoor::Agent::codex};
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    for (qsizetype k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(events.at(k).id, u"fixture-finished-%1"_s.arg(k));
        EXPECT_EQ(events.at(k).kind, quillmoor::QuillmoorEventKind::completed);
        EXPECT_EQ(events.at(k).threadID, ids.at(k));
        EXPECT_EQ(events.at(k).title, titles.at(k));
        EXPECT_TRUE(events.at(k).detail.isEmpty());
        EXPECT_EQ(events.at(k).agent, agents.at(k));
        // Events are ten minutes apart, beginning four minutes back: 240, 840, 1440 and 2040
        // seconds for k = 0 to 3. The tolerance of 5 seconds covers the time between the two clock
        // readings.
        EXPECT_NEAR(events.at(k).occurredAt, before - double(600 * k + 240), 5);
    }
    EXPECT_TRUE(UX::finishedEvents({}).isEmpty());
}

TEST_F(FixturesUXDiagnosticsTest, RouteChecksPassAndLeaveTheStoredDestinationAlone) {
    struct Case {
        const char* name;
        // No value means that the key is removed before the check, not stored as an empty string.
        std::optional<QString> stored;
    };
    for (const Case& c : {Case{"seeded", u"builder@studio"_s}, Case{"absent", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        {
            // Lives in its own block, so this object is gone before the routes are checked, and
            // sync has already had to succeed by then.
            quillmoor::Preferences standard;
            if (c.stored)
                standard.setValue("sshDestination", *c.stored);
            else
                standard.remove(u"sshDestination"_s);
            ASSERT_TRUE(standard.sync());
        }
        // The full sentence is compared, including its count, so a change to the number of route
        // assertions it reports has to be repeated here.
        EXPECT_EQ(UX::checkRoutes(),
                  u"23 native QuillmoorStore route assertions passed. Diagnostics only; no monitoring, capture, permission request or preference writes."_s);
        // A new object reads the setting back. In the absent case the comparison with nullopt also
        // shows that the check did not create the key.
        const quillmoor::Preferences after;
        EXPECT_EQ(after.string(u"sshDestination"_s), c.stored);
    }
}

}  // namespace
}  // namespace fixtures_ux_diagnostics_test
