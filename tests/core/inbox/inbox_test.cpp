/*
 * Checks how `Inbox::build` turns a snapshot of threads and a list of events into sorted sections,
 * and how rows then describe themselves. A thread's status picks its section, while events add
 * questions and completions on top; clearance times hide what has not changed since. `build` fills
 * two finished lists by different rules, a visible one with one row per id and a limit, and one
 * for notifications with one row per id and agent, and many tests compare the two. The closing
 * tests cover `facts` and `age`, which turn times and counts into text for a given locale.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include "core/inbox/inbox.h"

namespace quillmoor::inbox_test {
namespace {

constexpr double kNow = 1'000'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Section = InboxItem::Section;

// Without an agent name the thread's `agent` is left untouched. Title, project and activity are
// filled in so that rows taken from a thread can be told from rows made from an event alone.
CodexThread thread(const char* id, const char* status, double updatedAt, const char* agent = nullptr) {
    CodexThread t;
    t.id = QString::fromLatin1(id);
    t.status = QString::fromLatin1(status);
    t.updatedAt = updatedAt;
    t.title = QStringLiteral("Title ") + t.id;
    t.project = QStringLiteral("proj");
    t.activity = QStringLiteral("Editing files");
    if (agent)
        t.agent = QString::fromLatin1(agent);
    return t;
}

// The source is the same for each event, so only kind, id, time and agent can change a result.
QuillmoorEvent event(QuillmoorEventKind kind, const char* threadID, double at, std::optional<Agent> agent = {}) {
    return historyEvent(kind, QStringLiteral("@this-mac"), QString::fromLatin1(threadID), at, agent);
}

QuillmoorEvent completed(const char* id, double at, std::optional<Agent> agent = {}) {
    return event(QuillmoorEventKind::completed, id, at, agent);
}

QuillmoorEvent asked(const char* id, double at) {
    return event(QuillmoorEventKind::needsAttention, id, at);
}

// Fixes the current time at `kNow`, so event times in the tests are written relative to it.
Inbox build(const QList<CodexThread>& threads, const QList<QuillmoorEvent>& events = {},
            const QHash<QString, double>& cleared = {}, const QHash<QString, double>& lastSeen = {}) {
    return Inbox::build(threads, events, cleared, kNow, lastSeen);
}

QStringList ids(const QList<InboxItem>& rows) {
    QStringList list;
    for (const InboxItem& row : rows)
        list.append(row.id);
    return list;
}

QStringList list(std::initializer_list<const char*> texts) {
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

TEST(InboxBuild, SortsThreadsIntoSectionsNewestFirst) {
    // "odd" has the status "Waiting" with a capital. The status is compared exactly, so the thread
    // lands in none of the sections, and having no completion it does not finish either.
    const Inbox inbox = build(
        {
            thread("w-old", "waiting", kNow - 300),
            thread("run", "working", kNow - 10),
            thread("w-new", "waiting", kNow - 100),
            thread("w-tie", "waiting", kNow - 300),
            thread("boom", "failed", kNow - 50),
            thread("halt", "stopped", kNow - 40),
            thread("done", "completed", kNow - 30),
            thread("odd", "Waiting", kNow - 20),
        },
        {completed("done", kNow - 60), completed("halt", kNow - 45)});

    EXPECT_EQ(ids(inbox.needsYou), list({"w-new", "w-old", "w-tie"}));  // equal times keep snapshot order
    EXPECT_EQ(ids(inbox.working), list({"run"}));
    EXPECT_EQ(ids(inbox.failed), list({"boom"}));
    EXPECT_EQ(ids(inbox.stopped), list({"halt"}));
    // "halt" comes first because its completion at -45 is later than that of "done" at -60.
    EXPECT_EQ(ids(inbox.finished), list({"halt", "done"}));  // a stopped thread that finished a turn is in both
    EXPECT_EQ(inbox.finished[1].at, kNow - 60);              // finished rows are aged by the completion
    EXPECT_EQ(inbox.finished[1].section, Section::finished);
    EXPECT_EQ(inbox.stopped[0].at, kNow - 40);
}

TEST(InboxBuild, ThreadRowCopiesTheThread) {
    CodexThread t = thread("t1", "working", kNow - 5, "claude");
    t.branch = QStringLiteral("main");
    t.agents = 2;
    t.turnStartedAt = kNow - 90;
    // The two numbers become `TaskCount{1, 4}`, in the same order.
    t.tasks = QList<qint64>{1, 4};
    // Set on the thread but without a counterpart in the expected row, so it must not change the
    // detail text.
    t.toolRunning = true;

    InboxItem expected;
    expected.id = QStringLiteral("t1");
    expected.section = Section::working;
    expected.agent = Agent::claude;
    expected.title = QStringLiteral("Title t1");
    expected.detail = QStringLiteral("Editing files");
    expected.project = QStringLiteral("proj");
    expected.at = kNow - 5;
    expected.branch = QStringLiteral("main");
    expected.tasks = TaskCount{1, 4};
    expected.agents = 2;
    expected.turnStartedAt = kNow - 90;
    // Compares whole rows, so a field that is filled by mistake fails as well as one that is
    // missing.
    EXPECT_EQ(build({t}).working, QList<InboxItem>{expected});
}

TEST(InboxBuild, ClearancesHideUnchangedThreads) {
    for (const char* status : {"waiting", "failed", "stopped"}) {
        // A clearance hides a thread updated at or before its time. At 500 against 500 the row is
        // gone, and a thousandth of a second later it is back.
        const Inbox atClearance = build({thread("t", status, 500)}, {}, {{QStringLiteral("t"), 500.0}});
        const Inbox afterClearance = build({thread("t", status, 500.001)}, {}, {{QStringLiteral("t"), 500.0}});
        // The status decides which list the row would be in, so the three sizes are added up to
        // let one check serve each status.
        EXPECT_EQ(atClearance.needsYou.size() + atClearance.failed.size() + atClearance.stopped.size(), 0) << status;
        EXPECT_EQ(afterClearance.needsYou.size() + afterClearance.failed.size() + afterClearance.stopped.size(), 1)
            << status;
    }
    // Clearances never hide working sessions.
    EXPECT_EQ(build({thread("t", "working", 500)}, {}, {{QStringLiteral("t"), 900.0}}).working.size(), 1);
}

TEST(InboxBuild, ASessionStaysAskingUntilTwoTurnsCompleteAfterTheQuestion) {
    const double question = kNow - 600;
    const struct {
        const char* name;
        const char* status;
        QList<QuillmoorEvent> events;
        // Refers to the `needsYou` list only; a failed thread is listed under `failed` too.
        bool needsYou;
    } cases[] = {
        {"question only", "stopped", {asked("t", question)}, true},
        {"one turn after", "stopped", {asked("t", question), completed("t", question + 10)}, true},
        {"two turns after",
         "stopped",
         {asked("t", question), completed("t", question + 10), completed("t", question + 20)},
         false},
        {"turns before the question do not count",
         "completed",
         {completed("t", question - 20), completed("t", question - 10), asked("t", question)},
         true},
        {"turn at the question's time does not count",
         "stopped",
         {asked("t", question), completed("t", question), completed("t", question + 1)},
         true},
        {"working never asks", "working", {asked("t", question)}, false},
        {"unknown state asks", "mystery", {asked("t", question)}, true},
        {"failed asks too", "failed", {asked("t", question)}, true},
    };
    for (const auto& c : cases) {
        // The thread was last updated before the question, so its own time cannot be what ends the
        // asking. Only the completions after the question matter.
        const Inbox inbox = build({thread("t", c.status, kNow - 1000)}, c.events);
        EXPECT_EQ(inbox.needsYou.size(), c.needsYou ? 1 : 0) << c.name;
    }
    // A failed thread still asking is in both lists.
    const Inbox both = build({thread("t", "failed", kNow - 1000)}, {asked("t", question)});
    EXPECT_EQ(both.failed.size(), 1);
}

TEST(InboxBuild, CompletedTurnsOutsideTheEventWindowStillEndTheQuestion) {
    // Both completions lie far more than 5 seconds ahead of `kNow`, so they would give no finished
    // row, yet they count as the two turns that end the question.
    const Inbox inbox = build({thread("t", "stopped", 0)},
                              {asked("t", kNow - 100), completed("t", kNow + 1e6), completed("t", kNow + 2e6)});
    EXPECT_TRUE(inbox.needsYou.isEmpty());
}

TEST(InboxBuild, EventWindowEdges) {
    const struct {
        double at;
        bool counts;
    } cases[] = {
        {kNow - 86400, true}, {kNow - 86400.001, false}, {kNow + 5, true}, {kNow + 5.001, false},
        {kNaN, false},        {kInf, false},
    };
    // The window runs from 86400 seconds before `kNow` to 5 seconds after it, both ends included,
    // and is the same for questions and completions. Infinity and a time that is not a number fall
    // outside it.
    for (const auto& c : cases) {
        const Inbox asking = build({thread("t", "stopped", 0)}, {asked("t", c.at)});
        EXPECT_EQ(asking.needsYou.size(), c.counts ? 1 : 0) << c.at;
        const Inbox done = build({}, {completed("t", c.at)});
        // There is no thread here, so the finished row can only come from the event.
        EXPECT_EQ(done.finished.size(), c.counts ? 1 : 0) << c.at;
    }
}

TEST(InboxBuild, AClearanceAtTheEventsTimeHidesIt) {
    const QHash<QString, double> cleared{{QStringLiteral("t"), kNow - 100}};
    // As with threads, a clearance at exactly the event's time hides it. A question 0.1 seconds
    // later is shown again.
    EXPECT_TRUE(build({thread("t", "stopped", 0)}, {asked("t", kNow - 100)}, cleared).needsYou.isEmpty());
    EXPECT_EQ(build({thread("t", "stopped", 0)}, {asked("t", kNow - 99.9)}, cleared).needsYou.size(), 1);
    EXPECT_TRUE(build({}, {completed("t", kNow - 100)}, cleared).finished.isEmpty());
}

TEST(InboxBuild, SilentWorkingSessionsAreFlagged) {
    CodexThread silent = thread("t", "working", kNow - 2000);
    // Silence is measured from the last output, not from `updatedAt`, which is 2000 seconds back
    // here. Exactly 600 seconds is enough for the flag and gives "10 min".
    silent.lastOutputAt = kNow - 600;

    const InboxItem flagged = build({silent}).working.at(0);
    EXPECT_EQ(flagged.noOutputSince, kNow - 600);
    EXPECT_EQ(flagged.detail, QStringLiteral("No output for 10 min"));

    // A tenth of a second short of the limit, so there is no flag and the normal activity text
    // returns.
    silent.lastOutputAt = kNow - 599.9;
    const InboxItem notYet = build({silent}).working.at(0);
    EXPECT_EQ(notYet.noOutputSince, std::nullopt);
    EXPECT_EQ(notYet.detail, QStringLiteral("Editing files"));

    // A session seen only through a source that is not live is never judged silent.
    silent.lastOutputAt = kNow - 5000;
    // The last-seen time is what marks the session as not live. Even 5000 seconds without output
    // then raise no flag, since output may simply not have reached us.
    const InboxItem unwatched = build({silent}, {}, {}, {{QStringLiteral("t"), kNow - 30}}).working.at(0);
    EXPECT_EQ(unwatched.noOutputSince, std::nullopt);
    EXPECT_EQ(unwatched.lastSeen, kNow - 30);
}

TEST(InboxBuild, RowDetails) {
    CodexThread emptyError = thread("a", "failed", 10);
    // Present but empty, which is not the same as absent: it still takes the place of the
    // activity, so the detail is empty. The thread "c" has no error at all and shows its activity.
    emptyError.error = QString();
    CodexThread error = thread("b", "failed", 9);
    error.error = QStringLiteral("rate limited");
    CodexThread noError = thread("c", "failed", 8);
    CodexThread message = thread("d", "failed", 7);
    message.activity = QStringLiteral("Message Type: FINAL_ANSWER and more");

    // The update times fall from 10 to 7, so the newest-first order matches the order given here
    // and the indexes below.
    const Inbox inbox = build({emptyError, error, noError, message});
    ASSERT_EQ(inbox.failed.size(), 4);
    EXPECT_EQ(inbox.failed[0].detail, QString());
    EXPECT_EQ(inbox.failed[1].detail, QStringLiteral("rate limited"));
    EXPECT_EQ(inbox.failed[2].detail, QStringLiteral("Editing files"));
    EXPECT_EQ(inbox.failed[3].detail, QStringLiteral("Working with an agent"));
}

TEST(InboxBuild, DisplayActivity) {
    const std::pair<const char*, const char*> cases[] = {
        {"Message Type: MESSAGE", "Working with an agent"},
        {"Message Type: FINAL_ANSWER\nDone", "Working with an agent"},
        {"message type: MESSAGE", "message type: MESSAGE"},
        {" Message Type: MESSAGE", " Message Type: MESSAGE"},
        {"Running tests", "Running tests"},
        {"", ""},
    };
    // The marker counts only at the very start and in this exact case. A leading space or lower
    // case leaves the text as it is.
    for (const auto& [activity, detail] : cases)
        EXPECT_EQ(Inbox::displayActivity(QString::fromLatin1(activity)), QString::fromLatin1(detail)) << activity;
}

TEST(InboxBuild, ThirteenFinishedSessionsGiveTwelveRowsAndThirteenNotifications) {
    QList<QuillmoorEvent> events;
    for (int i = 0; i < 13; ++i)
        events.append(completed(QByteArray("s" + QByteArray::number(i)).constData(), kNow - 1000 + i, Agent::claude));
    // Times rise with the index, so s12 is the newest and s0 the oldest.
    const Inbox inbox = build({}, events);

    ASSERT_EQ(inbox.finished.size(), Inbox::maximumFinished);
    EXPECT_EQ(inbox.finished.front().id, QStringLiteral("s12"));
    EXPECT_EQ(inbox.finished.back().id, QStringLiteral("s1"));  // the oldest, s0, is cut
    ASSERT_TRUE(inbox.notificationFinished());
    // The notification list is not cut, so s0 is still in it.
    EXPECT_EQ(inbox.notificationFinished()->size(), 13);
}

TEST(InboxBuild, TheLatestCompletionOfASessionCounts) {
    // The completions are given out of time order, so taking the first or the last one would pick
    // -300 or -200 instead of -100.
    const Inbox inbox = build({thread("t", "completed", 0)},
                              {completed("t", kNow - 300), completed("t", kNow - 100), completed("t", kNow - 200)});
    ASSERT_EQ(inbox.finished.size(), 1);
    EXPECT_EQ(inbox.finished[0].at, kNow - 100);
    EXPECT_EQ(inbox.notificationFinished()->size(), 1);
}

TEST(InboxBuild, ASessionThatLeftTheSnapshotFinishesUnderItsAgentsName) {
    // "gone" has a last-seen time, but with no thread in the snapshot that time must not reach the
    // row.
    const Inbox inbox = build({}, {completed("gone", kNow - 50, Agent::opencode), completed("anon", kNow - 60)},
                              {}, {{QStringLiteral("gone"), kNow - 70}});
    ASSERT_EQ(inbox.finished.size(), 2);

    InboxItem expected;
    expected.id = QStringLiteral("gone");
    expected.section = Section::finished;
    expected.agent = Agent::opencode;
    expected.title = QStringLiteral("OpenCode session");
    expected.detail = QStringLiteral("Finished its turn");
    expected.at = kNow - 50;
    EXPECT_EQ(inbox.finished[0], expected);  // no last-seen time, no project

    // With neither a thread nor an agent in the event, Codex is the default.
    EXPECT_EQ(inbox.finished[1].agent, Agent::codex);
    EXPECT_EQ(inbox.finished[1].title, QStringLiteral("Codex session"));
}

TEST(InboxBuild, CompletionsOfActiveOrFailedSessionsGiveNoFinishedRow) {
    for (const char* status : {"working", "waiting", "failed"}) {
        const Inbox inbox = build({thread("t", status, 0)}, {completed("t", kNow - 10)});
        EXPECT_TRUE(inbox.finished.isEmpty()) << status;
        // `build` sets the notification list even when there is nothing to put in it, so "empty"
        // and "absent" are different answers.
        EXPECT_TRUE(inbox.notificationFinished()->isEmpty()) << status;
    }
    // A session still asking is not finished either.
    const Inbox asking = build({thread("t", "stopped", 0)}, {asked("t", kNow - 20), completed("t", kNow - 10)});
    EXPECT_EQ(asking.needsYou.size(), 1);
    EXPECT_TRUE(asking.finished.isEmpty());
    EXPECT_TRUE(asking.notificationFinished()->isEmpty());
}

TEST(InboxBuild, DuplicateIdsAppearInStateListsButOnlyTheFirstFinishes) {
    // State lists take each thread as it comes, so "w" is there twice. Finished rows are looked up
    // by id, where the first thread wins even though the second was updated later.
    const Inbox inbox = build({thread("t", "completed", 10, "claude"), thread("t", "completed", 20, "opencode"),
                               thread("w", "waiting", 5), thread("w", "waiting", 6)},
                              {completed("t", kNow - 10)});
    EXPECT_EQ(ids(inbox.needsYou), list({"w", "w"}));
    ASSERT_EQ(inbox.finished.size(), 1);
    EXPECT_EQ(inbox.finished[0].agent, Agent::claude);  // the event's missing agent comes from the first thread
    ASSERT_EQ(inbox.notificationFinished()->size(), 1);
    EXPECT_EQ(inbox.notificationFinished()->at(0).agent, Agent::claude);
    EXPECT_EQ(inbox.notificationFinished()->at(0).title, QStringLiteral("Title t"));
}

TEST(InboxBuild, ACompletionUnderAnotherAgentIsFoundByIdButNotBySession) {
    // The visible list finds the thread by id alone and takes its title and agent. The
    // notification list looks for id and agent together; a Claude thread does not match a Codex
    // event, so the row is made as if the session had left the snapshot.
    const Inbox inbox = build({thread("t", "completed", 10, "claude")}, {completed("t", kNow - 10, Agent::codex)});
    ASSERT_EQ(inbox.finished.size(), 1);
    EXPECT_EQ(inbox.finished[0].title, QStringLiteral("Title t"));
    EXPECT_EQ(inbox.finished[0].agent, Agent::claude);
    ASSERT_EQ(inbox.notificationFinished()->size(), 1);
    EXPECT_EQ(inbox.notificationFinished()->at(0).title, QStringLiteral("Codex session"));
    EXPECT_EQ(inbox.notificationFinished()->at(0).detail, QStringLiteral("Finished its turn"));
}

TEST(InboxBuild, OneSessionPerAgentInNotificationsButOneRowPerId) {
    // The same id under two agents is two sessions for notifications but one visible row, taken
    // from the newer completion.
    const Inbox inbox = build({}, {completed("t", kNow - 10, Agent::claude), completed("t", kNow - 20, Agent::codex)});
    ASSERT_EQ(inbox.finished.size(), 1);
    EXPECT_EQ(inbox.finished[0].agent, Agent::claude);
    EXPECT_EQ(inbox.notificationFinished()->size(), 2);
}

TEST(InboxBuild, NotANumberUpdateTimesSortLastWithoutHarm) {
    // A plain comparison with values that are not numbers breaks the ordering a sort relies on, so
    // they need a fixed place: after all numbers, even minus infinity. Among themselves "a" and
    // "c" keep the order of the snapshot.
    const Inbox inbox = build({thread("a", "working", kNaN), thread("b", "working", 5), thread("c", "working", kNaN),
                               thread("d", "working", -kInf), thread("e", "working", 9)});
    EXPECT_EQ(ids(inbox.working), list({"e", "b", "d", "a", "c"}));
}

// Leaves tasks, agents and branch unset, so the turn start is the one possible source of a fact
// until a test adds more.
InboxItem workingRow(std::optional<double> turnStartedAt) {
    InboxItem row;
    row.id = QStringLiteral("t");
    row.section = Section::working;
    row.turnStartedAt = turnStartedAt;
    return row;
}

TEST(InboxItemFacts, ListsTurnAgeTasksAgentsAndBranchInOrder) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // 3 hours and 59 seconds: the age is cut down to whole hours, not rounded.
    InboxItem row = workingRow(kNow - 3 * 3600 - 59);
    // Only the first number is written with the locale's separator, which is why 1,234 stands next
    // to 5000.
    row.tasks = TaskCount{1234, 5000};
    row.agents = 3;
    row.branch = QStringLiteral("feature/x");
    EXPECT_EQ(row.facts(kNow, en), list({"3h", "1,234 of 5000 tasks", "3 agents", "feature/x"}));

    // Counts of one read in the singular.
    const struct {
        qint64 count;
        const char* agents;
        const char* tasks;
    } counts[] = {{0, nullptr, "0 of 0 tasks"}, {1, "1 agent", "1 of 1 task"}, {2, "2 agents", "2 of 2 tasks"}};
    // A count of zero agents gives no fact, while zero tasks still reads "0 of 0 tasks" because a
    // task count is present.
    for (const auto& c : counts) {
        // The turn starts at `kNow`, so no age is listed and the tasks come first.
        InboxItem counted = workingRow(kNow);
        counted.tasks = TaskCount{c.count, c.count};
        counted.agents = c.count;
        QStringList expected{QString::fromUtf8(c.tasks)};
        if (c.agents)
            expected << QString::fromUtf8(c.agents);
        EXPECT_EQ(counted.facts(kNow, en), expected) << c.count;
    }

    row.section = Section::finished;  // turn age and sub-agents only for working rows
    EXPECT_EQ(row.facts(kNow, en), list({"1,234 of 5000 tasks", "feature/x"}));

    // An empty branch adds no fact, not an empty string.
    row.branch = QString();
    row.tasks.reset();
    EXPECT_TRUE(row.facts(kNow, en).isEmpty());
}

TEST(InboxItemFacts, TurnAgeFromTheFirstMinute) {
    const QLocale en(QLocale::English);
    // Under a minute there is no fact at all, although `age` would say "now". Starts that are
    // missing, not a number or infinitely far back give none either. From 60 seconds on, the text
    // is the one `age` gives, so 30 hours read "Yesterday".
    const struct {
        std::optional<double> started;
        QStringList facts;
    } cases[] = {
        {kNow - 59, {}},
        {kNow - 60, list({"1m"})},
        {kNow - 30 * 3600, list({"Yesterday"})},
        {std::nullopt, {}},
        {kNaN, {}},
        {-kInf, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workingRow(c.started).facts(kNow, en), c.facts) << c.started.value_or(-1);
}

TEST(InboxAge, RelativeAges) {
    const QLocale en(QLocale::English);
    const struct {
        // Seconds before `kNow`; a negative value is a time in the future and reads "now".
        double elapsed;
        const char* text;
    } cases[] = {
        {-10, "now"},
        {0, "now"},
        {59.9, "now"},
        {60, "1m"},
        {119, "1m"},
        {3599, "59m"},
        {3600, "1h"},
        {2 * 3600 + 59 * 60, "2h"},
        {86399, "23h"},
        {86400, "Yesterday"},
        {172799.9, "Yesterday"},
        {172800, "2d"},
        {3 * 86400 + 23 * 3600, "3d"},
        {kNaN, "now"},
    };
    // Each unit is cut down, not rounded, so 3 days and 23 hours stay "3d". "Yesterday" goes by
    // elapsed time, from 86400 up to but not including 172800 seconds, not by the calendar day.
    for (const auto& c : cases)
        EXPECT_EQ(Inbox::age(kNow - c.elapsed, kNow, en), QString::fromLatin1(c.text)) << c.elapsed;
}

TEST(InboxAge, AbsurdAgesDoNotFail) {
    const QLocale en(QLocale::English);
    // 1e12 / 86400 is about 11,574,074.07, cut down to whole days and grouped by the locale.
    EXPECT_EQ(Inbox::age(-1e12, 0, en), QStringLiteral("11,574,074d"));
    EXPECT_EQ(Inbox::age(-kInf, 0, en), QString());
    // Finite, but the number of days is far too large for a 64-bit integer, so the result is empty
    // just as for an infinite age.
    EXPECT_EQ(Inbox::age(-1e300, 0, en), QString());
    // A time infinitely far ahead counts as the future, while an infinite `now` makes the age
    // itself infinite and the text empty.
    EXPECT_EQ(Inbox::age(kInf, 0, en), QStringLiteral("now"));
    EXPECT_EQ(Inbox::age(0, kInf, en), QString());
}

}  // namespace
}  // namespace quillmoor::inbox_test
