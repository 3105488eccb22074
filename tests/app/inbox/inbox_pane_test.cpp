/*
 * Drives the inbox pane with prepared sessions and approval requests, then reads back its status
 * line, child widgets and timers. Most tests fill a PaneFixture, whose callbacks give the pane its
 * data and record its actions; a few use a real store in demo mode. The pane reads its sources
 * when built, on refresh() and when its clock runs out, so a test changes the fixture first and
 * then builds, refreshes or advances. Events have to be processed before the widgets are
 * inspected, which render() and settle() do. Many tests also leave a picture in the gallery
 * folder.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/inbox/inbox_pane.h"
#include "app/views/inbox/inbox_rows.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/ui/dark_appearance.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/store/sources/run_monitor.h"
#include "app/views/sources/run_notice_line.h"
#include "app/store/store_test_support.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/view_environment.h"

namespace quillmoor {
namespace {

// Seconds, and a whole multiple of 60, so a minute begins exactly here. The redraw test counts on
// that when it expects the next tick a full interval later.
constexpr double kNow = 1'800'000'000;

// The id also marks the title and detail, so rows can be told apart in the pictures. Age is in
// seconds before kNow; a larger age means an older row.
InboxItem row(const QString& id, InboxItem::Section section, Agent agent = Agent::claude, double age = 600) {
    InboxItem item;
    item.id = id;
    item.section = section;
    item.agent = agent;
    item.title = QStringLiteral("Session ") + id;
    item.detail = QStringLiteral("Last line of ") + id;
    item.project = QStringLiteral("billing-api");
    item.at = kNow - age;
    return item;
}

// A request matches a row when both session and agent are equal; a session that no row has, such
// as "x", makes it unmatched.
PendingApproval request(int n, const QString& session, Agent agent = Agent::claude, double expiresIn = 270) {
    PendingApproval::Parts parts;
    // Pads n in hexadecimal to 32 digits: 10 becomes 31 zeros and an "a". Requests in one list
    // need different n to have different ids.
    parts.id = QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
    parts.kind = PendingApproval::Kind::permission;
    parts.agent = toRaw(agent);
    parts.sessionId = session;
    parts.toolName = QStringLiteral("Bash");
    parts.summary = QStringLiteral("npm test --workspace %1").arg(n);
    parts.createdAt = kNow - 30;
    parts.expiresAt = kNow + expiresIn;
    return PendingApproval(parts);
}

// Tests change these fields directly and the callbacks read them at the moment of the call. Since
// the callbacks hold a pointer to the fixture, it must stay in place and outlive its panes;
// declaring it before them ensures that.
struct PaneFixture {
    Inbox inbox;
    QList<PendingApproval> waiting;
    bool online = true;
    QList<QuillmoorStore::LostLink> lost;
    QString sourceName = QStringLiteral("This computer");
    bool offersDemo = false;
    bool watchingFirstRun = false;
    SessionAlertModes modes;
    Curtain curtain;
    QStringList calls;
    // The pane's redraws wait on this clock, which is also its time.
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>(kNow);

    // Each call builds a new set of callbacks over the same fields, so two panes made from one
    // fixture see the same data, clock and call list.
    InboxPane::Sources sources() {
        InboxPane::Sources s;
        // Captures the shared pointer and not the fixture, so this callback keeps the clock alive
        // by itself.
        s.now = [clock = timers] { return clock->now(); };
        s.timers = timers;
        s.inbox = [this](double) { return inbox; };
        s.waiting = [this](double) { return waiting; };
        s.online = [this](double) { return online; };
        s.onlineExpiry = [] { return QList<double>{}; };
        s.lostLinks = [this](double) { return lost; };
        s.sourceName = [this] { return sourceName; };
        s.demoMode = [] { return false; };
        s.offersDemo = [this] { return offersDemo; };
        s.watchingFirstRun = [this](double) { return watchingFirstRun; };
        s.alertModes = [this] { return modes; };
        s.newSessionAlerts = [] { return SessionAlertMode::interrupt; };
        s.recapHasActivity = [] { return false; };
        s.curtain = [this] { return curtain; };
        s.actions.clearThread = [this](const QString& id) { calls << QStringLiteral("clear ") + id; };
        s.actions.openThread = [this](const QString& id) { calls << QStringLiteral("open ") + id; };
        // Sessions without a mode of their own fall back to interrupt, the same value
        // newSessionAlerts reports.
        s.actions.alertMode = [this](const QString& id) { return modes.mode(id, SessionAlertMode::interrupt); };
        s.showPalette = [this] { calls << QStringLiteral("palette"); };
        // A label with a known object name, so tests can count the cards by name without depending
        // on how a real card is built.
        s.requestCard = [](const PendingApproval& request, double, QWidget* parent) -> QWidget* {
            auto* card = new QLabel(request.summary, parent);
            card->setObjectName(QStringLiteral("requestCard"));
            return card;
        };
        // The card, then a block for the request of the same session and agent.
        s.approvalActions = [this](QWidget* card, const InboxItem& item, double, QWidget* parent) -> QWidget* {
            auto* column = new QWidget(parent);
            auto* layout = new QVBoxLayout(column);
            layout->addWidget(card);
            // Session and agent must both match, and the search stops at the first hit, so a
            // session with two waiting requests gets one block.
            for (const PendingApproval& request : waiting)
                if (request.sessionId == item.id && request.agentKind() == item.agent) {
                    auto* block = new QLabel(request.summary, column);
                    block->setObjectName(QStringLiteral("answerBlock"));
                    layout->addWidget(block);
                    break;
                }
            return column;
        };
        return s;
    }
};

// Titles come in the order findChildren meets the sections, which lets a test compare the order as
// well as the names.
QStringList sectionTitles(const QWidget& pane) {
    QStringList titles;
    for (const InboxSection* section : pane.findChildren<InboxSection*>())
        titles << section->title();
    return titles;
}

QString status(const InboxPane& pane) {
    return pane.header()->heading().status;
}

// Renders the pane on the panel's black and writes it where the gallery collects views.
QImage render(InboxPane& pane, const char* name) {
    // The appearance is set before the pane is shown, so the picture is taken with it in force.
    // The pane stays visible at this size afterwards, and callers go on to inspect it.
    applyDarkAppearance();
    pane.resize(720, 560);
    pane.show();
    // A second round handles what the first one posted, such as layout requests from newly made
    // rows.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QImage image(pane.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter painter(&image);
    // With DrawChildren alone the pane's own window background is left out and the black fill
    // shows behind the rows.
    pane.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // A name used twice replaces the earlier picture, so each render needs its own.
    const QString folder = QStringLiteral(QUILLMOOR_GALLERY_DIR) + QStringLiteral("/inbox");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
    return image;
}

// Handling one event can post another, so a single pass may stop before the layout has come to
// rest.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(InboxPane, ThreeUnmatchedRequestsLeaveNoRoomForSessionRows) {
    PaneFixture f;
    f.inbox.working = {row(QStringLiteral("w1"), InboxItem::Section::working)};
    f.inbox.failed = {row(QStringLiteral("f1"), InboxItem::Section::failed)};
    // None of x, y and z is a session in the inbox, so each request needs a card of its own. The
    // three cards use up the room, yet the status line still counts the failed and the working
    // session.
    f.waiting = {request(1, QStringLiteral("x")), request(2, QStringLiteral("y")), request(3, QStringLiteral("z"))};
    InboxPane pane(f.sources());
    render(pane, "three-unmatched");
    EXPECT_TRUE(sectionTitles(pane).isEmpty());
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("requestCard")).size(), 3);
    EXPECT_EQ(pane.moreRequestsButton(), nullptr);
    EXPECT_EQ(status(pane), QStringLiteral("1 failed, 1 working, 3 approval requests · This computer"));
}

// A request on a needs-you row the budget cut would vanish; it is counted instead.
TEST(InboxPane, ARequestOnACutNeedsYouRowIsOneMoreRequest) {
    PaneFixture f;
    f.inbox.needsYou = {row(QStringLiteral("n1"), InboxItem::Section::needsYou)};
    // The first three match no row and take the three cards. The fourth belongs to n1, whose row
    // no longer fits, so it is the one hidden request.
    f.waiting = {request(1, QStringLiteral("x")), request(2, QStringLiteral("y")), request(3, QStringLiteral("z")),
                 request(4, QStringLiteral("n1"))};
    InboxPane pane(f.sources());
    render(pane, "one-more-request");
    ASSERT_NE(pane.moreRequestsButton(), nullptr);
    EXPECT_EQ(pane.moreRequestsButton()->text(), QStringLiteral("1 more request"));
    EXPECT_EQ(pane.hiddenRequests().size(), 1);
    // Opening the list brings the fourth request out as a card of its own: 3 + 1 = 4.
    pane.moreRequestsButton()->click();
    settle();
    EXPECT_TRUE(pane.showsAllRequests());
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("requestCard")).size(), 4);
    render(pane, "one-more-request-listed");

    // Five unmatched: two beyond the three cards, "2 more requests".
    f.waiting = {request(1, QStringLiteral("a")), request(2, QStringLiteral("b")), request(3, QStringLiteral("c")),
                 request(5, QStringLiteral("d")), request(6, QStringLiteral("e"))};
    f.inbox = {};
    // A new pane over the same fixture begins with its list closed, whereas the first one has been
    // opened. Five requests less three cards leave two, which also checks the plural.
    InboxPane second(f.sources());
    second.resize(720, 560);
    second.show();
    settle();
    ASSERT_NE(second.moreRequestsButton(), nullptr);
    EXPECT_EQ(second.moreRequestsButton()->text(), QStringLiteral("2 more requests"));
}

TEST(InboxPane, OneUnmatchedRequestAndFourFailedShowTwoFailedRows) {
    PaneFixture f;
    for (int i = 1; i <= 4; ++i)
        f.inbox.failed << row(QStringLiteral("f%1").arg(i), InboxItem::Section::failed, Agent::claude, 600 * i);
    // One card leaves room for two rows, where three cards left none. The four failures are
    // therefore cut to two rows with one divider between them, while the status goes on counting
    // four.
    f.waiting = {request(1, QStringLiteral("x"))};
    InboxPane pane(f.sources());
    render(pane, "one-unmatched-four-failed");
    EXPECT_EQ(sectionTitles(pane), QStringList{QStringLiteral("Failed")});
    EXPECT_EQ(pane.findChildren<FinishedRow*>().size(), 2);
    EXPECT_EQ(pane.findChildren<QuillmoorDivider*>().size(), 1);
    EXPECT_TRUE(status(pane).contains(QStringLiteral("4 failed")));
    EXPECT_TRUE(status(pane).contains(QStringLiteral("1 approval request")));
    // "1 approval request" is also found inside "1 approval requests", so the plural has to be
    // ruled out separately.
    EXPECT_FALSE(status(pane).contains(QStringLiteral("requests")));
}

TEST(InboxPane, EmptyOnlineInboxIsQuietAndNamesTheSource) {
    PaneFixture f;
    InboxPane pane(f.sources());
    render(pane, "quiet");
    EXPECT_EQ(pane.state(), InboxPane::State::quiet);
    EXPECT_EQ(status(pane), QStringLiteral("No notifications · This computer"));
}

TEST(InboxPane, FirstRunWatchingSaysSoAndWinsOverOffline) {
    PaneFixture f;
    // Offline alone would give the offline state, as the next test shows; the two first-run flags
    // have to take precedence over it.
    f.online = false;
    f.offersDemo = true;
    f.watchingFirstRun = true;
    InboxPane pane(f.sources());
    render(pane, "first-run");
    EXPECT_EQ(pane.state(), InboxPane::State::firstRun);
    EXPECT_EQ(status(pane), QStringLiteral("Watching this computer · no sessions yet"));
}

TEST(InboxPane, OfflineWithoutLastSeenRowsReadsUnavailable) {
    PaneFixture f;
    f.online = false;
    // Approval requests do not depend on the readings: this one is still counted and still gets
    // its card while the session rows are unavailable.
    f.waiting = {request(1, QStringLiteral("x"))};
    InboxPane pane(f.sources());
    render(pane, "offline");
    EXPECT_EQ(pane.state(), InboxPane::State::offline);
    EXPECT_EQ(status(pane), QStringLiteral("Readings unavailable, 1 approval request · This computer"));
    EXPECT_EQ(pane.findChildren<QWidget*>(QStringLiteral("requestCard")).size(), 1);
}

TEST(InboxPane, CurtainDropsLostLinksAndTheSourceNameButKeepsCounts) {
    PaneFixture f;
    f.inbox.working = {row(QStringLiteral("w1"), InboxItem::Section::working)};
    f.inbox.needsYou = {row(QStringLiteral("n1"), InboxItem::Section::needsYou)};
    // A lost link adds its own part to the status, between the counts and the source name.
    f.lost = {{QStringLiteral("desk"), SourceFreshness::Link::notWatching()}};
    InboxPane open(f.sources());
    open.resize(720, 560);
    open.show();
    settle();
    EXPECT_EQ(status(open), QStringLiteral("1 need you, 1 working · desk not watching · This computer"));

    // Set after the first pane is built and read by the second, which gives the same inbox with
    // and without a curtain.
    f.curtain = Curtain(CurtainLevel::details, {}, std::nullopt);
    InboxPane curtained(f.sources());
    render(curtained, "curtain-details");
    EXPECT_EQ(status(curtained), QStringLiteral("1 need you, 1 working"));
    const auto* card = curtained.findChild<AttentionCard*>();
    ASSERT_NE(card, nullptr);
    // The agent's name takes the place of the session's title, and the detail is hidden as well.
    EXPECT_EQ(card->shownTitle(), QStringLiteral("Claude Code"));
    EXPECT_TRUE(card->detailHidden());
}

// The pane is redrawn at each minute and at a waiting request's end, on its clock alone.
TEST(InboxPane, RedrawsAtTheMinuteAndAtARequestsEndOnlyWhenItsClockGetsThere) {
    PaneFixture f;
    // Ends 20 seconds from now, ahead of the next minute, so the first wait is set by the request
    // and not by the tick.
    f.waiting = {request(1, QStringLiteral("s1"), Agent::claude, 20)};
    QWidget panel;
    // The panel owns the pane and is declared after the fixture, so the pane is deleted while its
    // sources are still there.
    auto* pane = new InboxPane(f.sources(), &panel);
    panel.resize(720, 560);
    pane->resize(720, 560);
    panel.show();
    settle();
    EXPECT_EQ(pane->date(), kNow);
    // A single wait for the nearer moment: 20 seconds to the request's end against 60 to the
    // minute.
    ASSERT_EQ(f.timers->waits(), std::vector<double>{20});

    // Real events and real time pass here, but the pane's date may move only when the fake clock
    // does.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // A millisecond before the end nothing may happen; the 0.001 that follows reaches it exactly.
    f.timers->advance(19.999);
    EXPECT_EQ(pane->date(), kNow);
    f.timers->advance(0.001);
    EXPECT_EQ(pane->date(), kNow + 20);
    // 20 + 40 = 60, so the wait after the request's end runs to the minute and not for a full
    // interval from the last redraw.
    f.timers->advance(40);
    EXPECT_EQ(pane->date(), kNow + InboxPane::tickInterval);
    f.timers->advance(InboxPane::tickInterval);
    EXPECT_EQ(pane->date(), kNow + 2 * InboxPane::tickInterval);
    // Hidden, it waits for nothing.
    panel.hide();
    EXPECT_EQ(f.timers->pending(), 0);
}

// Without a curtain of its own the pane follows the one its panel hands down.
TEST(InboxPane, FollowsTheCurtainOfItsViewContext) {
    PaneFixture f;
    f.inbox.working = {row(QStringLiteral("w1"), InboxItem::Section::working)};
    InboxPane::Sources sources = f.sources();
    // An empty function, unlike one that returns an open curtain, makes the pane look to its view
    // context.
    sources.curtain = {};
    QWidget panel;
    ViewContext context;
    // Attached before the pane is created, so the context is already in place when the pane looks
    // for it.
    ViewContext::attach(&panel, &context);
    auto* pane = new InboxPane(sources, &panel);
    panel.resize(720, 560);
    pane->resize(720, 560);
    panel.show();
    settle();
    EXPECT_EQ(status(*pane), QStringLiteral("1 working · This computer"));
    // There is no refresh() here: the change in the context has to reach the pane by itself.
    context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    settle();
    EXPECT_EQ(status(*pane), QStringLiteral("1 working"));
}

// What a paint in the turn of a rebuild draws: the new rows, never an empty body that
// fills in a turn later.
TEST(InboxPane, ARebuildShowsItsNewRowsInTheSameTurn) {
    // Draws without processing events first, unlike render() above, because an extra turn would
    // hide the very gap this test looks for.
    const auto drawn = [](InboxPane& pane) {
        QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        pane.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    PaneFixture f;
    f.inbox.working = {row(QStringLiteral("w1"), InboxItem::Section::working),
                       row(QStringLiteral("w2"), InboxItem::Section::working)};
    f.inbox.needsYou = {row(QStringLiteral("n1"), InboxItem::Section::needsYou)};
    InboxPane pane(f.sources());
    pane.resize(720, 560);
    pane.show();
    settle();
    // The pane starts without a curtain, so details is a real change and none is a change back.
    // Both directions therefore have to rebuild the rows.
    for (const CurtainLevel level : {CurtainLevel::details, CurtainLevel::none}) {
        SCOPED_TRACE(int(level));
        f.curtain = Curtain(level, {}, std::nullopt);
        pane.refresh(kNow);
        // Must be taken before settle(). Comparing it with the picture after settling shows
        // whether anything was left for a later turn.
        const QImage inTheSameTurn = drawn(pane);
        settle();
        EXPECT_EQ(inTheSameTurn, drawn(pane));
    }
}

TEST(InboxPane, AgentFilterOnlyForFiveRowsFromMoreThanOneAgent) {
    PaneFixture f;
    for (int i = 0; i < 8; ++i)
        f.inbox.working << row(QStringLiteral("c%1").arg(i), InboxItem::Section::working);
    {
        // Eight rows are more than enough, but they all come from one agent, so there is nothing
        // to filter.
        InboxPane pane(f.sources());
        pane.resize(720, 560);
        pane.show();
        settle();
        EXPECT_EQ(pane.findChild<QuillmoorSegmented*>(QStringLiteral("agentFilter")), nullptr);
    }
    // Three Claude and one Codex session here and one more Codex session below make five rows from
    // two agents, just enough for the filter.
    f.inbox.working = {row(QStringLiteral("c1"), InboxItem::Section::working),
                       row(QStringLiteral("c2"), InboxItem::Section::working),
                       row(QStringLiteral("c3"), InboxItem::Section::working),
                       row(QStringLiteral("x1"), InboxItem::Section::working, Agent::codex)};
    f.inbox.finished = {row(QStringLiteral("x2"), InboxItem::Section::finished, Agent::codex)};
    InboxPane pane(f.sources());
    render(pane, "agent-filter");
    auto* filter = pane.findChild<QuillmoorSegmented*>(QStringLiteral("agentFilter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->accessibleName(), QStringLiteral("Show sessions from"));
    QStringList titles;
    // The choices are a fixed set: OpenCode is offered although no row belongs to it.
    for (const QuillmoorSegment* segment : filter->segments())
        titles << segment->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("All"), QStringLiteral("Claude"), QStringLiteral("Codex"),
                                   QStringLiteral("OpenCode")}));
    EXPECT_EQ(status(pane), QStringLiteral("1 finished, 4 working · This computer"));
    // The counts follow the filter: of the four working sessions only x1 is Codex, and x2 is the
    // finished one.
    pane.setFilter(InboxAgentFilter::codex);
    settle();
    EXPECT_EQ(status(pane), QStringLiteral("1 finished, 1 working · This computer"));
}

TEST(InboxPane, EarlierListsFiveRowsAndSearchesTheRest) {
    PaneFixture f;
    for (int i = 1; i <= 7; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        f.inbox.finished << row(id, InboxItem::Section::finished, Agent::claude, 60 * i);
        // Watch mode is what sends these finished sessions to Earlier; with the default mode they
        // would be listed under Finished, as in the sections test.
        f.modes.set(SessionAlertMode::watch, id, kNow);
    }
    InboxPane pane(f.sources());
    render(pane, "earlier-collapsed");
    EXPECT_EQ(sectionTitles(pane), QStringList{QStringLiteral("Earlier")});
    auto* toggle = pane.findChild<QuillmoorTextButton*>(QStringLiteral("earlierToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show"));
    // Closed, the section shows its title and toggle but builds no rows at all.
    EXPECT_TRUE(pane.findChildren<FinishedRow*>().isEmpty());

    toggle->click();
    settle();
    render(pane, "earlier-open");
    // Five of the seven rows are listed, with a divider between neighbours, which makes four. The
    // remaining two are offered through the search button.
    EXPECT_EQ(pane.findChildren<FinishedRow*>().size(), 5);
    EXPECT_EQ(pane.findChildren<QuillmoorDivider*>().size(), 4);
    auto* search = pane.findChild<QuillmoorTextButton*>(QStringLiteral("searchMore"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), QStringLiteral("Search 2 more…"));
    // Looked up again by name, since opening the section may have replaced the button found
    // earlier.
    EXPECT_EQ(pane.findChild<QuillmoorTextButton*>(QStringLiteral("earlierToggle"))->text(), QStringLiteral("Hide"));
    search->click();
    // The button leads to the palette through the showPalette source; the fixture records that
    // call and no other.
    EXPECT_EQ(f.calls, QStringList{QStringLiteral("palette")});
}

TEST(InboxPane, NeedsYouCardsWithSectionsInOrder) {
    PaneFixture f;
    InboxItem waitingRow = row(QStringLiteral("n1"), InboxItem::Section::needsYou);
    waitingRow.title = QStringLiteral("Refactor invoices");
    waitingRow.detail = QStringLiteral("Should I also update the migration?");
    waitingRow.tasks = TaskCount{2, 5};
    waitingRow.branch = QStringLiteral("main");
    f.inbox.needsYou = {waitingRow};
    InboxItem done = row(QStringLiteral("d1"), InboxItem::Section::finished);
    done.title = QStringLiteral("Fix flaky test");
    f.inbox.finished = {done};
    InboxItem running = row(QStringLiteral("r1"), InboxItem::Section::working, Agent::codex);
    running.title = QStringLiteral("Port the parser");
    running.turnStartedAt = kNow - 300;
    running.branch = QStringLiteral("parser");
    f.inbox.working = {running};
    // Has the session and the default agent of n1, so it belongs to that row and is not a request
    // without a home.
    f.waiting = {request(9, QStringLiteral("n1"))};
    InboxPane pane(f.sources());
    render(pane, "sections");
    EXPECT_EQ(sectionTitles(pane),
              (QStringList{QStringLiteral("Needs you"), QStringLiteral("Finished"), QStringLiteral("Working")}));
    // The matched request hangs under its card, not among the request cards.
    const auto* block = pane.findChild<QLabel*>(QStringLiteral("answerBlock"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text(), QStringLiteral("npm test --workspace 9"));
    // Block and card share the column made by approvalActions, so finding a card under the block's
    // parent shows they were placed together.
    EXPECT_NE(block->parentWidget()->findChild<AttentionCard*>(), nullptr);
    EXPECT_TRUE(pane.findChildren<QWidget*>(QStringLiteral("requestCard")).isEmpty());
    EXPECT_EQ(status(pane), QStringLiteral("1 need you, 1 finished, 1 working · This computer"));
}

// The store's sample data fills the sections, as a new user's demo does.
TEST(InboxPane, DemoModeFillsTheSections) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    // Demo mode is switched on before start(), and the store is settled in between, so the sample
    // sessions are there when the pane is built.
    store.setDemoMode(true);
    testing::settle(store);
    store.start();
    {
        // The inner scope destroys the pane before the store is stopped, so no pane is left
        // reading from it.
        InboxPane pane(store);
        render(pane, "demo");
        EXPECT_EQ(pane.state(), InboxPane::State::lists);
        EXPECT_FALSE(sectionTitles(pane).isEmpty());
        EXPECT_FALSE(status(pane).contains(QStringLiteral("sample data")));
    }
    store.stop();
    testing::settle(store);
}

// A store change that changes nothing shown keeps the rows, so hover and menus survive.
TEST(InboxPane, RebuildsOnlyWhenWhatItShowsChanged) {
    PaneFixture f;
    f.inbox.finished = {row(QStringLiteral("d1"), InboxItem::Section::finished)};
    InboxPane pane(f.sources());
    pane.resize(720, 560);
    pane.show();
    settle();
    // A guarded pointer turns null when its row is deleted, so it can be compared later without
    // touching freed memory.
    const QPointer<FinishedRow> first = pane.findChild<FinishedRow*>();
    ASSERT_TRUE(first);
    // Same data and same date: the identical widget has to be found afterwards, not an equal copy.
    pane.refresh(pane.date());
    settle();
    EXPECT_EQ(pane.findChild<FinishedRow*>(), first.data());
    // One changed text is enough to replace the row.
    f.inbox.finished[0].detail = QStringLiteral("Something new");
    pane.refresh(pane.date());
    settle();
    // Needed before the comparison: if the old row was deleted, first.data() is null, and a
    // missing new row would be null too.
    ASSERT_NE(pane.findChild<FinishedRow*>(), nullptr);
    EXPECT_NE(pane.findChild<FinishedRow*>(), first.data());
}

// The run-health line sits under the banners; its notice's action and dismiss follow it.
TEST(InboxPane, RunNoticeLineShowsTheFirstNotice) {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    LoginItem item(defaults, QStringLiteral("/bin/sh"));
    RunMonitor::Environment environment;
    // The environment holds bare pointers, so the preferences and the login item are declared
    // before the monitor and outlive it.
    environment.defaults = &defaults;
    environment.loginItem = &item;
    RunMonitor monitor(environment);
    monitor.diagnostic = true;
    // Order decides: the login notice is shown first, and the crash notice waits until that one is
    // dismissed. 93 × 60 seconds is read out as 1 hour, 33 minutes.
    monitor.setNotices({RunMonitor::Notice::loginItemProblem(LoginItemWatch::Problem::turnedOff),
                        RunMonitor::Notice::crashed(93 * 60)});
    PaneFixture f;
    f.inbox.working = {row(QStringLiteral("w1"), InboxItem::Section::working)};
    InboxPane::Sources sources = f.sources();
    sources.monitor = &monitor;
    InboxPane pane(sources);
    render(pane, "run-notice-login");
    auto* line = pane.findChild<RunNoticeLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->titleLabel()->text(),
              QStringLiteral("Open at Login is off, so Quillmoor won’t open after a restart"));
    EXPECT_EQ(line->actionButton()->text(), QStringLiteral("Turn On"));
    // After the dismissal the same line widget is read again, so it has to be updated in place and
    // not replaced.
    static_cast<QAbstractButton*>(line->dismissButton())->click();
    render(pane, "run-notice-crash");
    EXPECT_EQ(line->titleLabel()->text(),
              QStringLiteral("Quillmoor stopped unexpectedly. Sessions weren’t watched for 1 hour, 33 minutes."));
    // A crash offers nothing to turn on, so the button stays in the line but is hidden; dismissing
    // remains possible.
    EXPECT_TRUE(line->actionButton()->isHidden());
    EXPECT_EQ(line->dismissButton()->toolTip(), QStringLiteral("Dismiss"));
}


// A request of a needs-you session is answered by pointer from under its card: nothing
// laid over the card covers the request's buttons.
TEST(InboxPane, TheRequestUnderANeedsYouCardTakesClicks) {
    testing::TempHome home;
    testing::FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    store.setDemoMode(true);
    testing::settle(store);
    store.start();
    {
        // The session is taken from the store's own sample data, so the test does not depend on
        // which ids the demo uses.
        const QList<InboxItem> needsYou = store.inbox(clock.now).needsYou;
        ASSERT_FALSE(needsYou.isEmpty());
        PendingApproval::Parts parts;
        parts.id = QString(32, QLatin1Char('a'));
        // Agent and session are copied from the row so that the request is matched to it and hangs
        // under its card.
        parts.agent = toRaw(needsYou.first().agent);
        parts.sessionId = needsYou.first().id;
        parts.project = QStringLiteral("atlas");
        parts.toolName = QStringLiteral("Bash");
        // A risky command: its flags and reasons show under the card as well.
        parts.summary = QStringLiteral("rm -rf build");
        parts.createdAt = clock.now - 5;
        parts.expiresAt = clock.now + 600;
        parts.detail = ApprovalDetail(ApprovalDetail::Kind::command, QStringLiteral("rm -rf build"), std::nullopt,
                                      std::nullopt, {}, 0, 0, 0, false, false, false);
        ApprovalCenter& center = ApprovalCenter::shared();
        // The center is shared by the whole process, so the request is visible outside this pane
        // and is cleared again at the end of the block.
        center.setLocal({PendingApproval(parts)});
        InboxPane pane(store);
        render(pane, "needs-you-request");
        QAbstractButton* deny = nullptr;
        // Hidden buttons are skipped because a click could not reach them; visibility is
        // meaningful here since render() has shown the pane.
        for (QAbstractButton* button : pane.findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == QStringLiteral("Deny"))
                deny = button;
        ASSERT_TRUE(deny);
        ASSERT_TRUE(deny->isEnabled());
        // childAt() expects the pane's coordinates, while the button's rectangle is in its own.
        const QPoint centre = deny->mapTo(&pane, deny->rect().center());
        QWidget* hit = pane.childAt(centre);
        // childAt() returns the topmost child at that point. Something inside the button is fine
        // too; any other widget would mean the button is covered. On failure the class and name of
        // what was hit are printed.
        EXPECT_TRUE(hit == deny || deny->isAncestorOf(hit))
            << (hit ? hit->metaObject()->className() + std::string(" ") + hit->objectName().toStdString()
                    : std::string("nothing"));
        center.setLocal({});
    }
    // Stopped after the pane is gone, then settled so that work still queued finishes before the
    // store and the temporary home are destroyed.
    store.stop();
    testing::settle(store);
}

}  // namespace
}  // namespace quillmoor
