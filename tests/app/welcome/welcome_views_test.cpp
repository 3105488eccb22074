/*
 * Builds the welcome pane, its three cards and the updates settings group as real widgets, checks
 * the text and state they show, and saves pictures of many of them to the gallery folder. A test
 * puts the flow or the store into a state, lets the event loop run so that queued rebuilds happen,
 * and then reads the widgets again. Pointers to child widgets are looked up anew after a change,
 * since a rebuild can replace them. The shared fixture supplies services that do nothing, a
 * hand-moved clock and a list of what the pane announces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QtCore/QDir>
#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtTest/QTest>

#include "app/controllers/lifecycle/login_item.h"
#include "app/settings_pages/general_settings_groups.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/ui/curtain_views.h"
#include "app/controllers/modules/module_center.h"
#include "app/ui/dark_appearance.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "app/controllers/updates/update_controller.h"
#include "app/views/updates/updates_settings_group.h"
#include "app/views/welcome/welcome_always_card.h"
#include "app/views/welcome/welcome_approvals_card.h"
#include "app/views/welcome/welcome_dots.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_found_card.h"
#include "app/views/welcome/welcome_header.h"
#include "app/views/welcome/welcome_pane.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Renders `widget` at `dpr` on the panel's black, into the gallery as `name`.png.
QImage picture(QWidget* widget, const QString& name, double dpr) {
    widget->ensurePolished();
    widget->show();
    // One pass may queue further layout or rebuild events, so several are run to let the widget
    // settle before it is drawn.
    for (int pass = 0; pass < 12; ++pass)
        QApplication::processEvents();
    // The image holds device pixels while painting stays in widget units: a 768 by 452 pane at a
    // ratio of 2 gives 1536 by 904 pixels.
    QImage image(widget->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, and the render flags below leave out the window
    // background, so the black has to be laid down first.
    image.fill(QuillmoorTheme::notch());
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Saving an image does not create its folder.
    QDir().mkpath(QStringLiteral(QUILLMOOR_GALLERY_DIR));
    image.save(QDir(QStringLiteral(QUILLMOOR_GALLERY_DIR)).filePath(name + u".png"));
    return image;
}

// Collects the text of labels and buttons not hidden within root, which also works on a card that
// was never shown itself. Labels come before buttons, so the order is not the order on screen, and
// text painted by other widgets is not found.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts.append(label->text());
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(root) && !button->text().isEmpty())
            texts.append(button->text());
    return texts;
}

// Builds a session whose title follows from its id, so "a" becomes "Session a". The update time
// decides its place in the list.
CodexThread thread(const QString& id, const char* agent, double updatedAt, const char* status) {
    CodexThread t;
    t.id = id;
    t.title = u"Session "_s + id;
    t.project = u"quillmoor"_s;
    t.status = QString::fromLatin1(status);
    t.updatedAt = updatedAt;
    t.agent = QString::fromLatin1(agent);
    return t;
}

class WelcomeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Applied before a test builds its widgets, so they are drawn in the dark look from the
        // start.
        applyDarkAppearance();
        // The announcer belongs to the class and not to one pane, and this one holds the fixture's
        // address. TearDown has to clear it, or a pane in a later test would call into a fixture
        // that is gone.
        WelcomePane::setAnnouncer([this](const QString& text) { announced.append(text); });
    }
    void TearDown() override { WelcomePane::setAnnouncer({}); }

    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    FakeTimers timers;
    QuillmoorStore store{true};
    QStringList announced;

    // Enough to run the flow without touching the system. The optional callbacks for the login
    // problem and the shortcut are left empty; a test that needs one adds it to its own copy.
    WelcomeFlow::Services services() {
        WelcomeFlow::Services s;
        s.loginStatus = [] { return LoginItem::Status::notRegistered; };
        s.applyLoginChoice = [](bool) {};
        s.hookInstalled = [] { return false; };
        s.recordInstall = [](const QString&) {};
        s.timers = &timers;
        return s;
    }
};

TEST_F(WelcomeViewsTest, ThePaneWalksTheCardsAndAnnouncesEachStep) {
    WelcomeFlow flow(defaults, services());
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    WelcomePane pane(store, flow);
    pane.resize(768, 452);
    for (const double dpr : {1.0, 2.0}) {
        // Placed on the first card again for each scale, so both pictures show the same state.
        flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
        QApplication::processEvents();
        picture(&pane, u"welcome-found-%1x"_s.arg(dpr), dpr);
    }
    // First card: Back keeps its place but is inert; Next leads.
    EXPECT_FALSE(pane.backButton()->isEnabled());
    EXPECT_EQ(pane.nextButton()->text(), u"Next"_s);
    EXPECT_EQ(pane.dots()->fraction(), u"1/3"_s);
    flow.next();
    // The pane follows the flow through queued events, so its dots, buttons and announcement are
    // read only after they have run.
    QApplication::processEvents();
    EXPECT_EQ(announced.last(), u"Step 2 of 3. Answer from the notch"_s);
    EXPECT_EQ(pane.dots()->fraction(), u"2/3"_s);
    EXPECT_EQ(pane.dots()->accessibleName(), u"Step 2 of 3"_s);
    EXPECT_FALSE(pane.nextButton()->chrome().prominent);  // not until the hook is on
    // Changes just the installed state and not the step, so Next turning prominent can come from
    // nothing else.
    flow.setDiagnosticInstalled(true);
    QApplication::processEvents();
    EXPECT_TRUE(pane.nextButton()->chrome().prominent);
    flow.next();
    QApplication::processEvents();
    EXPECT_EQ(pane.nextButton()->text(), u"Done"_s);
    EXPECT_EQ(pane.nextButton()->toolTip(), u"Done · Return"_s);
    // Searched from the pane's current card, because the earlier steps had cards and headers of
    // their own.
    auto* header = pane.card()->findChild<WelcomeHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->skipButton(), nullptr);  // no skip on the last card
    // A step change drops an open review.
    flow.setDiagnostic(WelcomeTour::Step::approvals, store, ApprovalHookPlan{});
    QApplication::processEvents();
    flow.back();
    EXPECT_FALSE(flow.approvalPlan().has_value());
}

// The first card's "Show sample sessions" switch, clicked on the shown pane with a screen
// reader running: the card rebuilds for the samples while Qt is still inside the switch
// (it reports the new state to the screen reader after the handler), so the old switch
// must outlive its own click. Then the new switch turns the samples off again.
TEST_F(WelcomeViewsTest, SampleSessionsSwitchSurvivesItsOwnClick) {
    // Makes Qt send accessibility updates as if a screen reader were running, which is what makes
    // the switch report its state after the handler. The setting holds for the whole process, so
    // it is turned off again at the end.
    QAccessible::setActive(true);
    // Starts from off, so the first pass turns the samples on and the second turns them off.
    store.setDemoMode(false);
    WelcomeFlow flow(defaults, services());
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    WelcomePane pane(store, flow);
    pane.resize(768, 452);
    pane.show();
    ASSERT_TRUE(store.offersDemo());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "turning on" : "turning off");
        QApplication::processEvents();
        // Looked up by name on each pass, since the last click replaced the switch.
        auto* demo = pane.findChild<QuillmoorSwitch*>(u"welcomeSampleSessions"_s);
        ASSERT_NE(demo, nullptr);
        ASSERT_TRUE(demo->isVisible());
        ASSERT_EQ(demo->isChecked(), !on);
        // Aims at the middle of the track, because the widget may be larger than the part that is
        // drawn as the switch.
        QTest::mouseClick(demo, Qt::LeftButton, {}, demo->trackRect().center().toPoint());
        EXPECT_EQ(store.demoMode(), on);
        // Frees what the rebuild handed to deleteLater. processEvents alone does not do that when
        // no event loop is running, and the old switch would still be counted below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One switch left means that each rebuild removed its predecessor.
    EXPECT_EQ(pane.findChildren<QuillmoorSwitch*>(u"welcomeSampleSessions"_s).size(), 1);
    QAccessible::setActive(false);
}

TEST_F(WelcomeViewsTest, FoundCardStatusCountsEverySession) {
    struct Case {
        const char* name;
        QList<CodexThread> threads;
        QString status;
        int rows;
        bool moreNote;
    };
    // The status names only agents that have sessions and counts all of them, while the card lists
    // at most four: with five sessions there are four rows and the note speaks of 5 - 4 = 1 more.
    const QList<Case> cases{
        {"one OpenCode session", {thread(u"a"_s, "opencode", 5, "working")}, u"1 OpenCode session"_s, 1, false},
        {"all three agents",
         {thread(u"a"_s, "claude", 1, "waiting"), thread(u"b"_s, "codex", 2, "completed"),
          thread(u"c"_s, "opencode", 3, "failed")},
         u"1 Claude Code session, 1 Codex session and 1 OpenCode session"_s, 3, false},
        {"five sessions",
         {thread(u"a"_s, "claude", 1, "x"), thread(u"b"_s, "claude", 2, "x"), thread(u"c"_s, "claude", 3, "x"),
          thread(u"d"_s, "claude", 4, "x"), thread(u"e"_s, "claude", 5, "x")},
         u"5 Claude Code sessions"_s, 4, true},
        {"a snapshot without sessions", {}, u"Nothing running yet"_s, 0, false},
    };
    WelcomeFlow flow(defaults, services());
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot snapshot;
        snapshot.codex.threads = c.threads;
        // Sample sessions are switched off so that the card reads the snapshot received on the
        // next line.
        store.setDemoMode(false);
        store.receive(snapshot, std::nullopt);
        ASSERT_TRUE(store.snapshot().has_value());
        EXPECT_EQ(WelcomeFoundCard::status(store, WelcomeFoundCard::threads(store)), c.status);
        // A new card for each snapshot, so the row count does not depend on an earlier card being
        // rebuilt.
        WelcomeFoundCard card(store, flow);
        card.resize(736, 404);
        EXPECT_EQ(card.findChildren<QWidget*>(u"welcomeSessionRow"_s).size(), c.rows);
        const QStringList texts = visibleTexts(&card);
        EXPECT_EQ(texts.contains(u"And 1 more in the inbox."_s), c.moreNote) << texts.join(u" | "_s).toStdString();
        if (c.rows == 3)
            picture(&card, u"welcome-found-sessions"_s, 2);
        // Newest first.
        if (!c.threads.isEmpty()) {
            // The cases list their sessions with rising update times, so the newest is the last
            // one given. With times 1, 2 and 3 for a, b and c, the card must start with c.
            EXPECT_EQ(WelcomeFoundCard::threads(store).first().id, c.threads.last().id);
        }
    }
}

TEST_F(WelcomeViewsTest, ApprovalsCardConfirmFollowsTheInstalledHook) {
    struct Case {
        const char* name;
        HookReviewSnapshot::Installed installed;
        QString title;
        bool enabled;
    };
    // A missing hook can simply be turned on. A readable one with another digest ("abc" against
    // "def") must be named as a replacement, and one that could not be read keeps the plain title
    // but cannot be confirmed.
    const QList<Case> cases{
        {"no hook yet", HookReviewSnapshot::Installed::missing(), u"Turn on"_s, true},
        {"a different hook", HookReviewSnapshot::Installed::readable(u"# theirs\n"_s, u"abc"_s),
         u"Back up and replace hook"_s, true},
        {"an unreadable hook", HookReviewSnapshot::Installed::blocked(u"The installed hook could not be read."_s),
         u"Turn on"_s, false},
    };
    WelcomeFlow flow(defaults, services());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Original and updated settings differ by the hooks entry, so the review has a change to
        // show.
        ApprovalHookPlan plan;
        plan.settingsPath = u"~/.claude/settings.json"_s;
        plan.original = u"{\n  \"model\": \"opus\"\n}\n"_s;
        plan.updated = u"{\n  \"model\": \"opus\",\n  \"hooks\": {}\n}\n"_s;
        plan.python = u"/usr/bin/python3"_s;
        plan.hookReview.installed = c.installed;
        plan.hookReview.replacement = u"# ours\n"_s;
        plan.hookReview.replacementDigest = u"def"_s;
        plan.hookReview.path = u"~/.quillmoor/bin/quillmoor-approval-hook.py"_s;
        // The plan is set before the card is built, so the card opens on the review and has a
        // confirm button.
        flow.setDiagnostic(WelcomeTour::Step::approvals, store, plan);
        WelcomeApprovalsCard card(flow);
        card.resize(736, 404);
        ASSERT_NE(card.confirmButton(), nullptr);
        EXPECT_EQ(card.confirmButton()->text(), c.title);
        EXPECT_EQ(card.confirmButton()->isEnabled(), c.enabled);
        // Both conditions are needed to pick the first case: the unreadable hook has the same
        // title but a disabled button.
        if (c.enabled && c.title == u"Turn on")
            picture(&card, u"welcome-approvals-review"_s, 1);
    }
    // Without a plan the same step shows the explanation and the review button instead.
    flow.setDiagnostic(WelcomeTour::Step::approvals, store, std::nullopt);
    WelcomeApprovalsCard idle(flow);
    idle.resize(736, 404);
    for (const double dpr : {1.0, 2.0})
        picture(&idle, u"welcome-approvals-%1x"_s.arg(dpr), dpr);
    EXPECT_TRUE(visibleTexts(&idle).contains(u"Optional. Off until you turn it on."_s));
    ASSERT_NE(idle.reviewButton(), nullptr);
    // The indicator exists even while nothing runs, but then carries no name for a screen reader.
    EXPECT_TRUE(idle.workingIndicator()->accessibleName().isEmpty());
}

// While the flow works, the indicator is a turning spinner (a still clock with reduce
// motion on) in its 16-point place, announced as "Working"; the review can't be pressed.
TEST_F(WelcomeViewsTest, ApprovalsCardWorkingIndicatorIsASpinner) {
    WelcomeFlow flow(defaults, services());
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        flow.setDiagnostic(WelcomeTour::Step::approvals, store, std::nullopt);
        // Marks the flow as working without starting a helper, so the state lasts as long as the
        // test needs it.
        flow.setDiagnosticApproval(true, std::nullopt, false);
        // Declared before the host, so it is destroyed after it: the card inside the host can use
        // the context to the end.
        ViewContext context;
        context.setPreview(QuillmoorAccessibilityPreview{false, false, reduce});
        QWidget host;
        ViewContext::attach(&host, &context);
        // The host owns the card as its parent and deletes it, so nothing here does.
        auto* card = new WelcomeApprovalsCard(flow, &host);
        host.resize(736, 404);
        card->resize(736, 404);
        if (!reduce)
            picture(&host, u"welcome-approvals-working"_s, 2);
        QWidget* working = card->workingIndicator();
        // The size must be the same with and without motion, so the text beside it does not shift.
        EXPECT_EQ(working->size(), QSize(16, 16));
        EXPECT_EQ(working->accessibleName(), u"Working"_s);
        EXPECT_FALSE(card->reviewButton()->isEnabled());
        EXPECT_TRUE(working->findChildren<QProgressBar*>().isEmpty());
        // With reduced motion there must be no spinner object at all, not merely one that stands
        // still.
        EXPECT_EQ(working->findChildren<BusyIndicator*>().size(), reduce ? 0 : 1);
    }
}

// A call or share set to hide details puts the curtain's notice where the explanation
// and its button were, and lifting it brings them back; the island hands the card the
// store's curtain through its view context.
TEST_F(WelcomeViewsTest, ApprovalsCardGivesWayToTheCurtainNotice) {
    WelcomeFlow flow(defaults, services());
    flow.setDiagnostic(WelcomeTour::Step::approvals, store, std::nullopt);
    ViewContext context;
    // The signal below reports later changes only, so the policy as it stands has to be handed
    // over once by hand.
    context.setCurtain(store.curtainPolicy());
    // With the context as receiver, the connection ends when the context is destroyed, and the
    // lambda cannot run on a dead one.
    QObject::connect(&store.curtain(), &ShareStateMonitor::changed, &context,
                     [&] { context.setCurtain(store.curtainPolicy()); });
    QWidget host;
    ViewContext::attach(&host, &context);
    auto* card = new WelcomeApprovalsCard(flow, &host);
    host.resize(736, 404);
    card->resize(736, 404);
    host.show();
    // The card swaps its contents through queued events, and a few passes let both the swap and
    // the layout after it happen.
    const auto settle = [] {
        for (int pass = 0; pass < 4; ++pass)
            QApplication::processEvents();
    };
    const QString explanation = u"Allow, deny or answer here"_s;
    // Looks in accessible names first, where a part of the name is enough, then in the visible
    // texts, where the whole text must match. Either place counts as shown.
    const auto shows = [card](const QString& text) {
        for (QWidget* widget : card->findChildren<QWidget*>())
            if (widget->isVisibleTo(card) && widget->accessibleName().contains(text))
                return true;
        return visibleTexts(card).contains(text);
    };
    ASSERT_NE(card->reviewButton(), nullptr);
    ASSERT_TRUE(shows(explanation));
    EXPECT_FALSE(shows(Curtain::notice()));

    store.curtain().setHideDetailsNow(true);
    settle();
    // Confirms that the store really hides approvals before the card is judged by it.
    ASSERT_TRUE(store.curtainPolicy().hides(CurtainPane::approvals));
    // While the notice stands in, the card has no review button to hand out, so callers must
    // expect null.
    EXPECT_EQ(card->reviewButton(), nullptr);
    EXPECT_FALSE(shows(explanation));
    EXPECT_TRUE(shows(Curtain::notice()));
    EXPECT_TRUE(visibleTexts(card).contains(u"Optional. Off until you turn it on."_s));  // the header stays

    store.curtain().setHideDetailsNow(false);
    settle();
    // Asked for anew, since the button from before the notice need not be the one shown now.
    ASSERT_NE(card->reviewButton(), nullptr);
    EXPECT_TRUE(card->reviewButton()->isVisibleTo(card));
    EXPECT_TRUE(shows(explanation));
    EXPECT_FALSE(shows(Curtain::notice()));
}

TEST_F(WelcomeViewsTest, AlwaysCardNeverClaimsCaptureHidingAndFollowsTheChoices) {
    // Hiding is switched on here, so the missing claim below cannot be explained by the feature
    // being off.
    store.modules().setHiddenFromCapture(true);
    WelcomeFlow flow(defaults, services());
    flow.setDiagnostic(WelcomeTour::Step::always, store, std::nullopt);
    WelcomeAlwaysCard card(store, flow);
    card.resize(736, 404);
    for (const double dpr : {1.0, 2.0})
        picture(&card, u"welcome-always-%1x"_s.arg(dpr), dpr);
    QStringList texts = visibleTexts(&card);
    EXPECT_FALSE(texts.contains(u"Hidden from most captures"_s));
    // This build has no update feed: the privacy note names only what it contacts.
    ASSERT_FALSE(UpdateController::builtConfiguration().hasFeed());
    EXPECT_TRUE(texts.contains(u"Quillmoor reads each session's title, status and latest line, and keeps them on this "
                               u"computer. It goes online only for weather and the connections you add."_s))
        << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"No thanks"_s));
    // Names the key and the button this card has.
    EXPECT_TRUE(texts.contains(u"Quillmoor can only tell you about your agents while it’s open. Done or Return without "
                               u"a choice counts as No thanks."_s))
        << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"Use Ctrl+Alt+Shift+Space to open Quillmoor"_s)) << texts.join(u" | "_s).toStdString();
    flow.chooseLogin(false);
    flow.declineShortcut();
    // The rebuild is queued, and so is showing what it added.
    QApplication::processEvents();
    QApplication::processEvents();
    // The earlier list is a copy and knows nothing of the rebuilt rows.
    texts = visibleTexts(&card);
    EXPECT_TRUE(texts.contains(u"No shortcut to open Quillmoor"_s));
    EXPECT_TRUE(texts.contains(
        u"Quillmoor won’t open by itself after a restart. Change it any time in Settings → General."_s));
    // Once a choice is made the row offers a switch, so the answer can still be changed on this
    // card.
    EXPECT_NE(card.loginRow()->findChild<QuillmoorSwitch*>(), nullptr);
}

// "Open at login" pressed on the last card with the real login item: the card shows what
// was done, as Settings does, and says why when nothing could be.
TEST_F(WelcomeViewsTest, OpenAtLoginShowsWhatHappened) {
    struct Case {
        const char* name;
        QString program;
        bool blockAutostart;  // a file where the autostart folder goes
        bool opens;
        QString detail;  // the start of the row's detail
    };
    // The program's path decides the outcome. For /tmp/unpacked/Quillmoor the refusal must name
    // its folder, /tmp/unpacked; the later cases compare only the start of the sentence.
    const QList<Case> cases{
        {"a lasting folder", u"/bin/sh"_s, false, true, u"Quillmoor opens quietly when you log in"_s},
        {"/tmp", u"/tmp/unpacked/Quillmoor"_s, false, false,
         u"Quillmoor runs from /tmp/unpacked, a temporary folder, so it can’t open at login. Move it to a lasting "
         u"folder, then turn this on."_s},
        {"/var/tmp", u"/var/tmp/q/bin/Quillmoor"_s, false, false, u"Quillmoor runs from /var/tmp/q/bin, a temporary folder"_s},
        {"/dev/shm", u"/dev/shm/q/Quillmoor"_s, false, false, u"Quillmoor runs from /dev/shm/q, a temporary folder"_s},
        {"an autostart folder that cannot be made", u"/bin/sh"_s, true, false,
         u"Couldn’t add Quillmoor to the apps that open at login: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempHome caseHome;
        if (c.blockAutostart) {
            // Makes the parent of the autostart folder, then puts a plain file at the folder's own
            // path. With the name taken by a file, the folder cannot be created and the entry
            // cannot be written.
            QDir().mkpath(QFileInfo(QFileInfo(LoginItem::entryPath()).absolutePath()).absolutePath());
            QFile blocker(QFileInfo(LoginItem::entryPath()).absolutePath());
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        Preferences loginDefaults = Preferences::inMemory();
        LoginItem item(loginDefaults, c.program);
        WelcomeFlow::Services s = services();
        // Refreshes before each answer, so the flow sees what is really there and not what an
        // earlier call remembered.
        s.loginStatus = [&item] {
            item.refresh();
            return item.status();
        };
        s.applyLoginChoice = [&item](bool open) { item.applyWelcomeChoice(open); };
        // Gives the card its reason when opening at login could not be arranged.
        s.loginProblem = [&item] { return item.lastError(); };
        WelcomeFlow flow(defaults, s);
        flow.present(store);
        // Two moves lead from the first card to the last, where the login question is asked.
        flow.next();
        flow.next();
        ASSERT_EQ(flow.tour()->step(), WelcomeTour::Step::always);
        WelcomeAlwaysCard card(store, flow);
        card.resize(736, 404);
        card.show();
        // Built on the same login item before anything is pressed, so it has to follow the change
        // made on the welcome card.
        LoginItemSettingsGroup settings(item, false);

        // Checks four things against one answer: the card's switch, its explanation, the entry on
        // disk and the switch in Settings.
        const auto shows = [&](bool on) {
            for (int pass = 0; pass < 3; ++pass)
                QApplication::processEvents();
            // Fetched inside the check, after the events have run, because the row gains its
            // switch only once a choice has been made.
            auto* toggle = card.loginRow()->findChild<QuillmoorSwitch*>();
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->isChecked(), on);
            const QStringList texts = visibleTexts(&card);
            EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.startsWith(c.detail); }))
                << texts.join(u" | "_s).toStdString();
            // Counts only an entry that is a file, so a folder of that name would not pass as
            // being set up.
            EXPECT_EQ(QFileInfo::exists(LoginItem::entryPath()) && !QFileInfo(LoginItem::entryPath()).isDir(), on);
            EXPECT_EQ(settings.toggle()->isChecked(), on);
        };
        auto* yes = card.findChild<QAbstractButton*>(u"welcomeLoginYes"_s);
        ASSERT_NE(yes, nullptr);
        yes->click();
        shows(c.opens);
        // Matches one case: the paths below /var/tmp start differently.
        if (c.program.startsWith(u"/tmp/"))
            picture(&card, u"welcome-always-login-refused"_s, 1.0);
        if (!c.opens) {
            // Turning the switch on tries again, and shows the same.
            card.loginRow()->findChild<QuillmoorSwitch*>()->click();
            shows(false);
        }
        // Done applies the choice once more; what was not done stays undone.
        flow.finish();
        // Asks the login item itself, so a refused case must still be off after the choice has
        // been applied again on finishing.
        EXPECT_EQ(item.status() == LoginItem::Status::enabled, c.opens);
    }
}

TEST_F(WelcomeViewsTest, UpdateCardStates) {
    UpdateController::Configuration configuration;
    configuration.feed = QUrl(u"https://updates.example/feed.json"_s);
    configuration.publicKey = QByteArray(32, 'k');
    configuration.installPrefix = u"/opt/quillmoor"_s;
    // Not started yet, so the groups built before start show a controller that is off for this
    // run.
    UpdateController controller(defaults, configuration, &timers);
    {
        // In its diagnostic form the group is drawn as if updates were running, although the
        // controller has not been started.
        UpdatesSettingsGroup diagnostic(controller, true);
        diagnostic.resize(560, diagnostic.sizeHint().height());
        EXPECT_EQ(diagnostic.versionLabel()->text(), u"Quillmoor 0.8"_s);
        EXPECT_EQ(diagnostic.status(), nullptr);
        EXPECT_TRUE(diagnostic.checksSwitch()->isChecked());
        EXPECT_FALSE(diagnostic.downloadsSwitch()->isChecked());
        EXPECT_TRUE(diagnostic.downloadsSwitch()->isEnabled());
        EXPECT_TRUE(diagnostic.isEnabled());
        // The diagnostic group shows the switches but takes no changes: after a click the beta
        // switch is still off.
        diagnostic.betaSwitch()->click();
        EXPECT_FALSE(diagnostic.betaSwitch()->isChecked());
    }
    // Off for this run: the whole card is disabled, and says why instead of a daily check.
    UpdatesSettingsGroup off(controller);
    EXPECT_FALSE(off.isEnabled());
    // Nothing checks, so no switch is drawn on, though the saved values stay as they were.
    defaults.setValue("updateBetaChannel", true);
    {
        UpdatesSettingsGroup offAgain(controller);
        // The saved preference still says yes while the switch is drawn off, so the switch shows
        // what happens and not what is stored.
        EXPECT_TRUE(controller.automaticallyChecks());
        EXPECT_FALSE(offAgain.checksSwitch()->isChecked());
        EXPECT_FALSE(offAgain.downloadsSwitch()->isChecked());
        EXPECT_FALSE(offAgain.betaSwitch()->isChecked());
        for (const double dpr : {1.0, 2.0})
            picture(&offAgain, u"update-card-off-%1x"_s.arg(dpr), dpr);
    }
    // Removed again so that the groups built further down do not start with the beta channel
    // chosen.
    defaults.remove(u"updateBetaChannel"_s);
    // A missing label gives an empty text, so the comparison fails with a message instead of
    // reading through a null pointer.
    const auto explanation = [](UpdatesSettingsGroup& group) {
        auto* label = group.findChild<QLabel*>(u"updateExplanation"_s);
        return label ? label->text() : QString();
    };
    EXPECT_TRUE(explanation(off).startsWith(u"Updates are off for this copy"_s)) << explanation(off).toStdString();
    {
        UpdateController::Configuration none;
        UpdateController withoutFeed(defaults, none, &timers);
        // Starting makes no difference without a feed: the group stays disabled and gives the
        // build, not this run, as the reason.
        withoutFeed.start();
        UpdatesSettingsGroup group(withoutFeed);
        EXPECT_FALSE(group.isEnabled());
        EXPECT_FALSE(group.checksSwitch()->isChecked());
        EXPECT_TRUE(explanation(group).startsWith(u"Updates are off in this build"_s));
        EXPECT_FALSE(explanation(group).contains(u"once a day"_s));
    }
    // From here on the controller is running, so a group built now reports results instead of
    // being switched off.
    controller.start();
    // A result with a message is a failure, and its text has to appear on the card word for word.
    controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), 3001, u"The update's signature is not valid."_s);
    UpdatesSettingsGroup failed(controller);
    failed.resize(560, failed.sizeHint().height());
    ASSERT_NE(failed.status(), nullptr);
    EXPECT_EQ(failed.status()->objectName(), u"updateFailure"_s);
    EXPECT_TRUE(visibleTexts(&failed).contains(u"The update's signature is not valid."_s));
    for (const double dpr : {1.0, 2.0})
        picture(&failed, u"update-card-failure-%1x"_s.arg(dpr), dpr);
    // This result carries no message. It replaces the failure, and the card goes back to telling
    // when it last checked.
    controller.cycleFinished(UpdateCheckOutcome::updaterErrorDomain(), 1001, std::nullopt);
    // Downloading depends on checking: with automatic checks off, the downloads switch must be
    // disabled.
    controller.setAutomaticallyChecks(false);
    UpdatesSettingsGroup checked(controller);
    ASSERT_NE(checked.status(), nullptr);
    EXPECT_EQ(checked.status()->objectName(), u"updateLastChecked"_s);
    EXPECT_FALSE(checked.downloadsSwitch()->isEnabled());
    // The last check's age reads as plain English, one or many.
    const struct {
        qint64 secondsAgo;
        const char16_t* text;
    } ages[] = {{5 * 60 + 10, u"Last checked 5 minutes ago."}, {3600 + 60, u"Last checked 1 hour ago."},
                {3 * 86400 + 60, u"Last checked 3 days ago."}};
    for (const auto& age : ages) {
        // Writes the time of the last check straight into the preferences that the controller was
        // built on, so no clock has to move.
        defaults.setValue(UpdateController::kLastCheckKey,
                          QDateTime::currentDateTimeUtc().addSecs(-age.secondsAgo));
        // Built after the time is stored, so its text is worked out from the new value.
        UpdatesSettingsGroup aged(controller);
        EXPECT_TRUE(visibleTexts(&aged).contains(QString::fromUtf16(age.text))) << visibleTexts(&aged).join(u" | "_s).toStdString();
    }
}

}  // namespace
}  // namespace quillmoor
