/*
 * Checks the questions asked of a finished `Inbox`: which rows are new, which badges each agent
 * gets, and how watched or muted sessions are split off or removed. Rows are mostly built by hand
 * with `row`, so each test controls section, time and agent. `Inbox::build` is used where the
 * separate `notificationFinished` list matters, since an inbox put together from plain lists has
 * none. The last tests follow `NoOutputNotices`, which carries state from one call to the next, so
 * the order of their calls is part of the test.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/inbox/inbox_queries.h"

namespace quillmoor::inbox_queries_test {
namespace {

constexpr double kNow = 1'000'000;
// The last look is an hour back, so with this value the half-hour limit is the one that decides
// whether a row is new.
constexpr double kSince = kNow - 3600;

using Section = InboxItem::Section;
using Tone = AgentNotificationBadge::Tone;

// Leaves `lastSeen` unset, which makes the row count as live. The title repeats the id.
InboxItem row(const char* id, Section section, double at, Agent agent = Agent::claude) {
    InboxItem r;
    r.id = QString::fromLatin1(id);
    r.section = section;
    r.agent = agent;
    r.title = r.id;
    r.at = at;
    return r;
}

// A set `lastSeen` marks a row as coming from a source that is not live.
InboxItem unwatched(InboxItem r) {
    r.lastSeen = r.at;
    return r;
}

QStringList ids(const QList<InboxItem>& rows) {
    QStringList list;
    for (const InboxItem& r : rows)
        list.append(r.id);
    return list;
}

QStringList list(std::initializer_list<const char*> texts) {
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

// The second field of each entry is fixed at 0, so tests differ only in the mode.
SessionAlertModes modes(std::initializer_list<std::pair<const char*, SessionAlertMode>> entries) {
    SessionAlertModes m;
    for (const auto& [id, mode] : entries)
        m.entries.insert(QString::fromLatin1(id), SessionAlertModes::Entry{mode, 0});
    return m;
}

// By default there are no per-session modes and no approvals, and a session without its own mode
// falls back to `interrupt`.
QList<AgentNotificationBadge> badges(const Inbox& inbox, const SessionAlertModes& m = {},
                                     const QSet<AgentSession>& approvals = {},
                                     SessionAlertMode fallback = SessionAlertMode::interrupt) {
    return inbox.notificationBadges(kSince, kNow, approvals, m, fallback);
}

TEST(InboxQueries, NewRowsAreAfterTheLastLookAndUnderHalfAnHourOld) {
    const struct {
        double at;
        bool isNew;
    } cases[] = {
        {kNow - 1799.9, true}, {kNow - 1800, false}, {kNow, true}, {kNow + 100, true},
    };
    // The same time goes into all three lists, so failed, stopped and finished rows must share one
    // rule. A row of exactly 1800 seconds is no longer new, while a time ahead of `kNow` is.
    for (const auto& c : cases) {
        const Inbox inbox({}, {row("f", Section::failed, c.at)}, {row("d", Section::finished, c.at)}, {},
                          {row("s", Section::stopped, c.at)});
        EXPECT_EQ(inbox.unseenFailed(kSince, kNow).size(), c.isNew ? 1 : 0) << c.at;
        EXPECT_EQ(inbox.unseenStopped(kSince, kNow).size(), c.isNew ? 1 : 0) << c.at;
        EXPECT_EQ(inbox.unseenFinished(kSince, kNow).size(), c.isNew ? 1 : 0) << c.at;
    }
    const Inbox atSince({}, {row("f", Section::failed, kNow - 100)}, {}, {});
    // A row at the very time of the last look was already seen; it has to be later, as it is when
    // the look moves back to `kNow - 100.1`.
    EXPECT_TRUE(atSince.unseenFailed(kNow - 100, kNow).isEmpty());
    EXPECT_EQ(atSince.unseenFailed(kNow - 100.1, kNow).size(), 1);
}

TEST(InboxQueries, EachSessionTakesTheToneOfItsNewestNewRow) {
    // Ten minutes ago, well inside the half hour, so both rows of each case are new, even the one
    // another 600 seconds back.
    const double ten = kNow - 600;
    const struct {
        const char* name;
        double finishedAt;
        double stoppedAt;
        Tone tone;
    } cases[] = {
        {"stopped later", ten - 300, ten, Tone::stopped},
        {"same time", ten, ten, Tone::stopped},
        {"finished later", ten, ten - 600, Tone::finished},
    };
    for (const auto& c : cases) {
        const Inbox inbox({}, {}, {row("s", Section::finished, c.finishedAt)}, {},
                          {row("s", Section::stopped, c.stoppedAt)});
        const QList<AgentNotificationBadge> result = badges(inbox);
        // Both rows share id and agent, so they are one session and the badge counts 1, not 2.
        ASSERT_EQ(result.size(), 1) << c.name;
        EXPECT_EQ(result[0], (AgentNotificationBadge{Agent::claude, 1, c.tone, false})) << c.name;
    }
    // At the same time a failed row beats a stopped one.
    const Inbox tie({}, {row("s", Section::failed, kNow - 10)}, {}, {}, {row("s", Section::stopped, kNow - 10)});
    EXPECT_EQ(badges(tie).at(0).tone, Tone::failed);
}

TEST(InboxQueries, MutedSessionsOnlyBadgeWhenTheyNeedTheUser) {
    const SessionAlertModes muted = modes({{"m", SessionAlertMode::mute}});
    const Inbox failedOnly({}, {row("m", Section::failed, kNow - 10)}, {}, {});
    EXPECT_TRUE(badges(failedOnly, muted).isEmpty());

    // The asking row is 5000 seconds old, past both the last look and the half hour, yet it
    // badges: age does not matter for rows that need the user, and neither does muting. Its tone
    // also wins over the newer failed row of the same session.
    const Inbox asking({row("m", Section::needsYou, kNow - 5000)}, {row("m", Section::failed, kNow - 10)}, {}, {});
    EXPECT_EQ(badges(asking, muted), (QList<AgentNotificationBadge>{{Agent::claude, 1, Tone::needsYou, false}}));

    // A waiting approval badges even without any row.
    const QSet<AgentSession> approvals{{QStringLiteral("x"), Agent::opencode}};
    EXPECT_EQ(badges(Inbox(), muted, approvals),
              (QList<AgentNotificationBadge>{{Agent::opencode, 1, Tone::needsYou, false}}));
}

TEST(InboxQueries, BadgeIsWatchedOnlyWhenEverySessionIsWatched) {
    // The finished row is the newer one, yet the badges below are `failed`. Within one session the
    // newest row sets the tone, but across the sessions of an agent the more serious tone wins.
    const Inbox inbox({}, {row("b", Section::failed, kNow - 20)}, {row("a", Section::finished, kNow - 10)}, {});
    EXPECT_EQ(badges(inbox, modes({{"a", SessionAlertMode::watch}, {"b", SessionAlertMode::interrupt}})),
              (QList<AgentNotificationBadge>{{Agent::claude, 2, Tone::failed, false}}));
    EXPECT_EQ(badges(inbox, modes({{"a", SessionAlertMode::watch}, {"b", SessionAlertMode::watch}})),
              (QList<AgentNotificationBadge>{{Agent::claude, 2, Tone::failed, true}}));
    // Neither session has a mode of its own, so the fallback makes both of them watched.
    EXPECT_EQ(badges(inbox, {}, {}, SessionAlertMode::watch),
              (QList<AgentNotificationBadge>{{Agent::claude, 2, Tone::failed, true}}));

    // Needing the user is never quiet.
    const Inbox asking({row("a", Section::needsYou, kNow - 5000)}, {}, {}, {});
    EXPECT_EQ(badges(asking, {}, {}, SessionAlertMode::watch),
              (QList<AgentNotificationBadge>{{Agent::claude, 1, Tone::needsYou, false}}));
}

TEST(InboxQueries, OnlyLiveRowsBadgeAndAgentsComeInFixedOrder) {
    // The rows "q" and "d" are not live and give no badge, so Codex counts only "e" and Claude has
    // no badge at all. Without that filter Codex would show 2 with the tone `needsYou`.
    const Inbox inbox({unwatched(row("q", Section::needsYou, kNow - 10, Agent::codex))},
                      {row("f", Section::failed, kNow - 10, Agent::opencode)},
                      {unwatched(row("d", Section::finished, kNow - 10, Agent::claude)),
                       row("e", Section::finished, kNow - 10, Agent::codex)},
                      {});
    EXPECT_EQ(badges(inbox), (QList<AgentNotificationBadge>{{Agent::codex, 1, Tone::finished, false},
                                                            {Agent::opencode, 1, Tone::failed, false}}));
}

TEST(InboxQueries, NotificationQueriesReadEveryFinishedSessionOfABuiltInbox) {
    QList<QuillmoorEvent> events;
    for (int i = 0; i < 13; ++i)
        events.append(historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"),
                                   QStringLiteral("s%1").arg(i), kNow - 100 - i, Agent::codex));
    const Inbox inbox = Inbox::build({}, events, {}, kNow, {});
    // `unseenFinished` reads the visible list, which `build` cuts to 12 rows, while badges and
    // expiries read the uncut notification list of 13. The oldest completion is 112 seconds old,
    // so age removes none of them.
    EXPECT_EQ(inbox.unseenFinished(kSince, kNow).size(), 12);
    EXPECT_EQ(badges(inbox), (QList<AgentNotificationBadge>{{Agent::codex, 13, Tone::finished, false}}));
    EXPECT_EQ(inbox.notificationExpiries().size(), 13);
}

TEST(InboxQueries, ExpiriesListFailedThenStoppedThenFinishedUnfiltered) {
    const Inbox inbox({row("q", Section::needsYou, 1)}, {row("f", Section::failed, 10)},
                      {row("d1", Section::finished, 30), row("d2", Section::finished, 5)}, {row("w", Section::working, 2)},
                      {row("s", Section::stopped, 20)});
    // Each expiry is the row's time plus 1800 seconds, in list order and not sorted by time: 10,
    // 20, 30 and 5 give 1810, 1820, 1830 and 1805. Rows that need the user or are working have no
    // expiry.
    EXPECT_EQ(inbox.notificationExpiries(), (QList<double>{1810, 1820, 1830, 1805}));
}

TEST(InboxQueries, SplittingWatchedMovesRowsIntoEarlierNewestFirst) {
    const Inbox inbox({row("q", Section::needsYou, 1)}, {row("f", Section::failed, 10), row("g", Section::failed, 40)},
                      {row("d", Section::finished, 10)}, {row("w", Section::working, 2)},
                      {row("s", Section::stopped, 10)});

    // With no entries the fallback applies to each session. Failed, finished and stopped rows move
    // out, while rows that need the user or are working stay even when watched.
    const InboxSplit all = inbox.splittingWatched({}, SessionAlertMode::watch);
    EXPECT_EQ(all.inbox, Inbox({row("q", Section::needsYou, 1)}, {}, {}, {row("w", Section::working, 2)}, {}));
    EXPECT_EQ(ids(all.earlier), list({"g", "f", "d", "s"}));  // equal times: failed, finished, stopped

    EXPECT_EQ(inbox.splittingWatched({}, SessionAlertMode::interrupt), (InboxSplit{inbox, {}}));

    // Only `watch` moves rows. The fallback `mute` leaves the other sessions where they are,
    // because muting is the task of `removingMuted`.
    const InboxSplit one = inbox.splittingWatched(modes({{"f", SessionAlertMode::watch}}), SessionAlertMode::mute);
    EXPECT_EQ(ids(one.inbox.failed), list({"g"}));
    EXPECT_EQ(ids(one.inbox.finished), list({"d"}));
    EXPECT_EQ(ids(one.earlier), list({"f"}));
}

TEST(InboxQueries, SplittingAndMutingTrimTheNotificationList) {
    // "a" and "b" each appear in `finished` and again in the notification list, so both copies
    // have to be trimmed together.
    const Inbox built = Inbox::build(
        {},
        {historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"), QStringLiteral("a"), kNow - 10, Agent::claude),
         historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"), QStringLiteral("b"), kNow - 20, Agent::claude)},
        {}, kNow, {});

    const InboxSplit split = built.splittingWatched(modes({{"a", SessionAlertMode::watch}}), SessionAlertMode::interrupt);
    ASSERT_TRUE(split.inbox.notificationFinished());
    EXPECT_EQ(ids(*split.inbox.notificationFinished()), list({"b"}));
    EXPECT_EQ(ids(split.earlier), list({"a"}));  // moved once, from `finished`

    // A muted session must leave both lists; if it stayed in the notification list it could still
    // produce an expiry.
    const Inbox unmuted = built.removingMuted(modes({{"b", SessionAlertMode::mute}}), SessionAlertMode::interrupt);
    EXPECT_EQ(ids(unmuted.finished), list({"a"}));
    EXPECT_EQ(ids(*unmuted.notificationFinished()), list({"a"}));

    // Without a notification list none appears.
    EXPECT_FALSE(Inbox({}, {}, {row("a", Section::finished, 1)}, {})
                     .splittingWatched({}, SessionAlertMode::watch)
                     .inbox.notificationFinished());
}

TEST(InboxQueries, RemovingMutedKeepsRowsThatNeedTheUserOrWork) {
    const Inbox inbox({row("m", Section::needsYou, 1)}, {row("m", Section::failed, 1), row("n", Section::failed, 2)},
                      {row("m", Section::finished, 1)}, {row("m", Section::working, 1)}, {row("m", Section::stopped, 1)});
    // The id "m" is in all five sections, but muting takes it out of failed, finished and stopped
    // only.
    const Inbox result = inbox.removingMuted(modes({{"m", SessionAlertMode::mute}}), SessionAlertMode::interrupt);
    EXPECT_EQ(result, Inbox({row("m", Section::needsYou, 1)}, {row("n", Section::failed, 2)}, {},
                            {row("m", Section::working, 1)}, {}));
    // A watched session is not a muted one, so the inbox comes back unchanged.
    EXPECT_EQ(inbox.removingMuted({}, SessionAlertMode::watch), inbox);
}

TEST(InboxQueries, PeekIgnoresStoppedRows) {
    const Inbox stoppedOnly({}, {}, {}, {}, {row("s", Section::stopped, 1)});
    // `isEmpty` means nothing to peek at, not that each list is empty: this inbox does hold a
    // stopped row.
    EXPECT_TRUE(stoppedOnly.isEmpty());
    EXPECT_EQ(stoppedOnly.peekCount(), 0);
    EXPECT_TRUE(stoppedOnly.peekRows(5).isEmpty());
    EXPECT_FALSE(Inbox({}, {}, {}, {row("w", Section::working, 1)}).isEmpty());

    const Inbox inbox({row("q", Section::needsYou, 1)}, {row("f", Section::failed, 1)},
                      {row("d", Section::finished, 1)}, {row("w", Section::working, 1)},
                      {row("s", Section::stopped, 1)});
    EXPECT_EQ(inbox.peekCount(), 4);
    // Rows are taken section by section: needs you, failed, finished, then working. A limit above
    // the total returns what there is, and a negative one returns nothing.
    EXPECT_EQ(ids(inbox.peekRows(3)), list({"q", "f", "d"}));
    EXPECT_EQ(ids(inbox.peekRows(10)), list({"q", "f", "d", "w"}));
    EXPECT_TRUE(inbox.peekRows(-1).isEmpty());
}

TEST(InboxQueries, SummarySpendsTheRowBudgetInPeekOrder) {
    QList<InboxItem> needsYou, failed, working;
    for (int i = 0; i < 2; ++i)
        needsYou.append(row("q", Section::needsYou, i));
    for (int i = 0; i < 4; ++i)
        failed.append(row("f", Section::failed, i));
    for (int i = 0; i < 5; ++i)
        working.append(row("w", Section::working, i));
    const Inbox inbox(needsYou, failed, {}, working, {row("s", Section::stopped, 1)});

    const Inbox three = inbox.summary(3);
    // The two rows that need the user use up 2 of the 3, which leaves 1 for the first failed row
    // and none for working. The stopped row is left out at any budget, as the call with 100 shows.
    EXPECT_EQ(three, Inbox(needsYou, failed.first(1), {}, {}));
    EXPECT_EQ(inbox.summary(-4), Inbox());
    EXPECT_EQ(inbox.summary(100), Inbox(needsYou, failed, {}, working));
    // The built inbox does have a notification list, and its one finished row fits the budget, but
    // a summary does not carry the list along.
    EXPECT_FALSE(Inbox::build({}, {historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"),
                                                QStringLiteral("a"), kNow, Agent::claude)},
                              {}, kNow, {})
                     .summary(5)
                     .notificationFinished());
}

TEST(InboxQueries, UnwatchedRowsComeFromSourcesThatAreNotLive) {
    EXPECT_FALSE(Inbox({row("q", Section::needsYou, 1)}, {}, {}, {}).hasUnwatchedRows());
    EXPECT_TRUE(Inbox({}, {}, {}, {unwatched(row("w", Section::working, 1))}).hasUnwatchedRows());
    // Stopped rows are not looked at, just as peeking ignores them.
    EXPECT_FALSE(Inbox({}, {}, {}, {}, {unwatched(row("s", Section::stopped, 1))}).hasUnwatchedRows());
}

TEST(InboxQueries, FinishedIdsLeaveOutActiveSessions) {
    CodexThread waiting;
    waiting.id = QStringLiteral("w");
    waiting.status = QStringLiteral("waiting");
    CodexThread odd;
    odd.id = QStringLiteral("o");
    // The status is compared exactly, so "Working" with a capital does not count as active and "o"
    // is still reported.
    odd.status = QStringLiteral("Working");
    const auto done = [](const char* id, double at) {
        return historyEvent(QuillmoorEventKind::completed, QStringLiteral("src"), QString::fromLatin1(id), at,
                            std::nullopt);
    };
    // A completion counts from 86400 seconds before `kNow` to 5 seconds after it, both ends
    // included. So "o" and "soon" are in, while "old" misses by half a second and "later" by one.
    // "a" completed twice but is listed once, "w" is still waiting, and "f" failed and did not
    // complete.
    QList<QString> result = Inbox::finishedIDs({done("w", kNow - 3600), done("a", kNow - 10), done("a", kNow - 20),
                                                done("o", kNow - 86400), done("old", kNow - 86400.5),
                                                done("soon", kNow + 5), done("later", kNow + 6),
                                                historyEvent(QuillmoorEventKind::failed, QStringLiteral("src"),
                                                             QStringLiteral("f"), kNow, std::nullopt)},
                                               {waiting, odd}, kNow);
    // Sorted first, so the comparison does not depend on the order in which the ids come back.
    std::sort(result.begin(), result.end());
    EXPECT_EQ(result, list({"a", "o", "soon"}));
}

// The row time is fixed at 0, so two rows with the same id differ only in when their silence
// began.
InboxItem silent(const char* id, std::optional<double> since) {
    InboxItem r = row(id, Section::working, 0);
    r.noOutputSince = since;
    return r;
}

TEST(NoOutputNotices, AnnouncesEachSilenceOnce) {
    NoOutputNotices notices;
    const InboxItem a100 = silent("a", 100.0);
    const InboxItem b = silent("b", std::nullopt);

    // "b" has no silence start, so it is passed over and only "a" is announced.
    EXPECT_EQ(notices.newlyFlagged({a100, b}), QList<InboxItem>{a100});
    EXPECT_TRUE(notices.newlyFlagged({a100, b}).isEmpty());
    const InboxItem a200 = silent("a", 200.0);
    // A different start time means a new silence, so the same id is announced again.
    EXPECT_EQ(notices.newlyFlagged({a200}), QList<InboxItem>{a200});
    EXPECT_TRUE(notices.newlyFlagged({b}).isEmpty());  // forgets a
    // 100 was announced earlier, but the call without a silent "a" wiped that memory, so it counts
    // as new.
    EXPECT_EQ(notices.newlyFlagged({a100}), QList<InboxItem>{a100});
    EXPECT_TRUE(notices.newlyFlagged({}).isEmpty());
    // An empty call leaves no remembered ids behind, so the object equals a fresh one.
    EXPECT_EQ(notices, NoOutputNotices());
}

TEST(NoOutputNotices, ARepeatedIdRemembersItsFirstSilence) {
    NoOutputNotices notices;
    const InboxItem first = silent("a", 100.0);
    const InboxItem second = silent("a", 200.0);
    EXPECT_EQ(notices.newlyFlagged({first, second}), (QList<InboxItem>{first, second}));
    // The first call stored 100 for "a", not the 200 that came after it. The first row therefore
    // matches and stays quiet, while the second differs and is announced again. Had the last value
    // been kept, the result would be the other way round.
    EXPECT_EQ(notices.newlyFlagged({first, second}), QList<InboxItem>{second});
}

}  // namespace
}  // namespace quillmoor::inbox_queries_test
