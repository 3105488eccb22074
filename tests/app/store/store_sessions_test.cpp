/*
 * Checks how the store opens a session, by terminal hand-off, app link or a command on the
 * clipboard, and how it sends follow-up prompts. The base fixture puts its own workspace, terminal
 * preparation and process runner into the store and records what reaches them. Tests call start,
 * then report snapshots to the live sources under this machine's key or the SSH name; the source
 * decides which way a session opens. Hand-offs and prompt replies finish later, so tests wait for
 * a state of the store before they read the records. The derived fixture adds a recording prompt
 * sender and starts from a state in which a send succeeds.
 */
#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/preferences.h"
#include "core/crown/notice_destination.h"
#include "fake_workspace.h"
#include "store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

// Serves both as the destination given to the store and as the source key of reported snapshots.
// The two must match for those snapshots to count as coming from the SSH machine.
const QString kRemote = QStringLiteral("box");
// Codex sessions open only under a well-formed UUID, so tests that expect one to open use these
// ids.
const QString kUuidA = QStringLiteral("0F6B7E0A-1C2D-4E5F-8A9B-0C1D2E3F4A5B");
const QString kUuidB = QStringLiteral("1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D");

// The working folder and the link stay unset unless given. Several tests depend on that, since
// without a folder an OpenCode session has no project link.
CodexThread thread(const QString& id, const QString& agent, std::optional<QString> cwd = std::nullopt,
                   std::optional<QString> link = std::nullopt) {
    CodexThread t;
    t.id = id;
    t.agent = agent;
    t.title = QStringLiteral("Session ") + id;
    t.status = QStringLiteral("waiting");
    t.cwd = std::move(cwd);
    t.link = std::move(link);
    return t;
}

// The sample time is a parameter because the store judges freshness by it, against the fake clock.
Snapshot snapshotOf(double at, const QList<CodexThread>& threads) {
    Snapshot snapshot;
    snapshot.sampledAt = at;
    snapshot.machine.hostname = QStringLiteral("host");
    snapshot.codex.threads = threads;
    return snapshot;
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

class StoreSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written and synced before the store is built, so that it starts outside demo mode and
        // watching this machine.
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", true);
        defaults.sync();
        m_collector = m_home.path() + QStringLiteral("/collector.py");
        QFile file(m_collector);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print(1)\n");
        file.close();
        m_store = std::make_unique<QuillmoorStore>(false, m_clock.environment(m_collector));
        settle(*m_store);
        m_store->setWorkspace(m_workspace);
        // Called through m_steps at run time, so a test can replace m_steps after SetUp and still
        // be heard.
        m_store->terminalPreparation = [this](const QString& id, const std::optional<QString>& cwd) {
            // Atomic because the preparation can run on a pool thread while the test reads the
            // count from its own.
            m_prepared.fetchAndAddRelaxed(1);
            return m_steps(id, cwd);
        };
        // Records each run as one line of tool, arguments and time limit, for example "tool x /5",
        // and starts no process.
        m_store->terminalRunner = [this](const QString& tool, const QStringList& arguments, double timeout,
                                         std::function<void()> done) {
            m_runs.append(tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                          QStringLiteral(" /%1").arg(timeout));
            // Completion is posted rather than called at once, so the steps follow each other
            // through the event loop as with a real process. With the store as context, nothing
            // fires once the store is gone.
            QTimer::singleShot(0, m_store.get(), std::move(done));
        };
        // A known text, so that a test can show that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        m_store->stop();
        settle(*m_store);
        // Preparation on the pool uses members of this fixture, so it has to end before they are
        // destroyed. The events it posted are run afterwards.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    void start(bool remote) {
        // An empty destination leaves the SSH source off.
        m_store->setDestination(remote ? kRemote : QString());
        m_store->start();
    }
    // Reports a snapshot directly to the live sources, so no collector has to produce it. It is
    // received at the current fake time, whatever its own sample time.
    void deliver(const QString& source, const Snapshot& snapshot) {
        LiveSources::Event event;
        event.kind = LiveSources::Event::Kind::received;
        event.snapshot = snapshot;
        event.source = source;
        m_store->live().report(event, m_clock.now);
    }
    void local(const QList<CodexThread>& threads) { deliver(LiveSources::thisMacKey(), snapshotOf(m_clock.now, threads)); }
    void remote(const QList<CodexThread>& threads) { deliver(kRemote, snapshotOf(m_clock.now, threads)); }
    bool handoffDone() { return !m_store->terminalHandoffRunning(); }

    TempHome m_home;
    FakeClock m_clock;
    QString m_collector;
    FakeWorkspace m_workspace;
    std::unique_ptr<QuillmoorStore> m_store;
    // By default there are no terminal steps, which sends an open on to the session's link.
    std::function<QuillmoorStore::TerminalSteps(const QString&, const std::optional<QString>&)> m_steps =
        [](const QString&, const std::optional<QString>&) { return std::nullopt; };
    QAtomicInt m_prepared;
    QStringList m_runs;
};

TEST_F(StoreSessionsTest, RemoteCodexSessionPutsItsResumeCommandOnTheClipboard) {
    start(true);
    remote({thread(kUuidA, QStringLiteral("codex"))});
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(kUuidA);
    const auto link = m_store->codexLink(kUuidA);
    ASSERT_TRUE(link && link->resume());
    EXPECT_TRUE(link->resume()->command.startsWith(QStringLiteral("codex resume ")));
    EXPECT_EQ(clipboardText(), link->resume()->command);
    // The count remembered for the app's own write equals the current one, so the last change of
    // the clipboard was the app's.
    EXPECT_EQ(OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
    // A successful open closes the panel, whether it ended in a link or in a copied command.
    EXPECT_FALSE(m_store->expanded());
    EXPECT_TRUE(m_workspace.opened.isEmpty());
}

TEST_F(StoreSessionsTest, WithTheSshSourceOffACodexSessionOpensItsAppLink) {
    start(false);
    ASSERT_EQ(m_store->live().remotePhase(), LiveSources::Phase::off);
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(kUuidA);  // not in any snapshot: straight to the link
    ASSERT_EQ(m_workspace.opened.size(), 1);
    const QUrl url = m_workspace.opened.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("codex"));
    EXPECT_EQ(url.host(), QStringLiteral("threads"));
    // The letter case of the id in the link is left open; the id itself must match.
    EXPECT_EQ(url.path().compare(QLatin1Char('/') + kUuidA, Qt::CaseInsensitive), 0);
    EXPECT_FALSE(m_store->expanded());
}

TEST_F(StoreSessionsTest, ACodexIdThatIsNotAUuidDoesNothing) {
    start(true);
    remote({thread(QStringLiteral("not-a-uuid"), QStringLiteral("codex"))});
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(QStringLiteral("not-a-uuid"));
    // A refusal leaves all as it was: the panel stays open, nothing is copied and no link is
    // opened.
    EXPECT_TRUE(m_store->expanded());
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(m_workspace.opened.isEmpty());
}

TEST_F(StoreSessionsTest, ClaudeLinksAreFollowedOnlyInTheirStrictForm) {
    start(true);
    // This first, valid link is the one that the store remembers for c1 through all that follows.
    remote({thread(QStringLiteral("c1"), QStringLiteral("claude"), std::nullopt, QStringLiteral("claude://code/cse_good"))});
    // Each breaks the form in one way: a query after the id, further path parts, or a web address
    // in place of the claude scheme.
    const QString bad[] = {QStringLiteral("claude://code/cse_a?prompt=x"), QStringLiteral("claude://code/cse_a/../../x"),
                           QStringLiteral("https://claude.ai/code/cse_a")};
    for (const QString& link : bad) {
        remote({thread(QStringLiteral("c1"), QStringLiteral("claude"), std::nullopt, link),
                thread(QStringLiteral("c2"), QStringLiteral("claude"), std::nullopt, link)});
        // Both sessions now carry the same bad link. c1 falls back to its remembered good one,
        // while c2 never had one and gets the general page.
        EXPECT_EQ(m_store->threadURL(QStringLiteral("c1")), QUrl(QStringLiteral("claude://code/cse_good"))) << link.toStdString();
        EXPECT_EQ(m_store->threadURL(QStringLiteral("c2")), QUrl(QStringLiteral("claude://code/needs-input"))) << link.toStdString();
    }
    // Gone from the snapshot, still a Claude session with its remembered link.
    remote({});
    EXPECT_EQ(m_store->agent(QStringLiteral("c1")), Agent::claude);
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(QStringLiteral("c1"));
    EXPECT_EQ(m_workspace.opened, QList<QUrl>{QUrl(QStringLiteral("claude://code/cse_good"))});
    EXPECT_FALSE(m_store->expanded());
}

TEST_F(StoreSessionsTest, OpenCodeOnThisMachineOpensItsProjectLink) {
    start(false);
    // Each of the characters &, =, space and # would change the meaning of a link if left
    // unescaped.
    const QString folder = QStringLiteral("/home/me/a&b=c #1");
    local({thread(QStringLiteral("ses_1"), QStringLiteral("opencode"), folder),
           thread(QStringLiteral("ses_2"), QStringLiteral("opencode"))});
    const auto url = m_store->threadURL(QStringLiteral("ses_1"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("opencode"));
    EXPECT_EQ(url->host(), QStringLiteral("open-project"));
    const QUrlQuery query(*url);
    // A single item with the whole folder shows the escaping worked: a bare & would have split the
    // value, and a bare # would have cut it off.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{QStringLiteral("directory"), folder}}));

    // Without a working folder nothing opens and the panel stays.
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(QStringLiteral("ses_2"));
    // The panel is expected to stay open, so its state cannot signal the end; the test waits for
    // the hand-off itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return handoffDone(); }, 60'000));
    EXPECT_TRUE(m_workspace.opened.isEmpty());
    EXPECT_TRUE(m_store->expanded());
}

TEST_F(StoreSessionsTest, OpenCodeOnTheSshMachineCopiesItsCommandOnlyForSafeIds) {
    start(true);
    remote({thread(QStringLiteral("ses_1"), QStringLiteral("opencode"), QStringLiteral("/srv")),
            thread(QStringLiteral("x;rm -rf ~"), QStringLiteral("opencode"), QStringLiteral("/srv"))});
    m_store->openPanel(std::nullopt, false, false);
    // In a shell the semicolon would end the opencode command and start another, so such an id
    // must not reach the clipboard. It is tried first, while the clipboard still holds the known
    // text.
    m_store->openThread(QStringLiteral("x;rm -rf ~"));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(m_store->expanded());

    m_store->openThread(QStringLiteral("ses_1"));
    EXPECT_EQ(clipboardText(), QStringLiteral("opencode -s ses_1"));
    EXPECT_FALSE(m_store->expanded());
}

TEST_F(StoreSessionsTest, ARefusedLinkPutsTheSessionIdOnTheClipboardAsTheAppsOwnWrite) {
    start(false);
    // The workspace now reports that it could not open the link.
    m_workspace.opens = false;
    m_store->openThread(kUuidA);
    // The bare id is copied, not the link that was refused.
    EXPECT_EQ(clipboardText(), kUuidA);
    // Must hold before the count is dereferenced on the next line.
    ASSERT_TRUE(OwnPasteboard::changeCount());
    EXPECT_EQ(*OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
}

TEST_F(StoreSessionsTest, HandOffRunsProcessesFirstThenBringsAppsForward) {
    start(false);
    local({thread(kUuidA, QStringLiteral("codex"), QStringLiteral("/work"))});
    m_workspace.installed = {QStringLiteral("org.term")};
    m_workspace.runningApps = {QStringLiteral("org.term")};
    // The steps mix process runs with app actions on purpose, so the store has to sort them into
    // the two kinds.
    m_steps = [](const QString& id, const std::optional<QString>& cwd) -> QuillmoorStore::TerminalSteps {
        return QList<TerminalStep>{TerminalStep::openFolder(QStringLiteral("org.term"), cwd.value_or(QString())),
                                   TerminalStep::run(QStringLiteral("/usr/bin/tmux"), {QStringLiteral("select"), id}),
                                   TerminalStep::activate(QStringLiteral("org.term")),
                                   TerminalStep::appleScript(QStringLiteral("tell app"))};
    };
    m_store->openPanel(std::nullopt, false, false);
    m_store->openThread(kUuidA);
    // The panel closes at the end of a hand-off, so both records are complete once it has.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->expanded(); }, 60'000));
    // A script step is run through osascript with a limit of 25, where a plain run gets 5.
    EXPECT_EQ(m_runs, (QStringList{QStringLiteral("/usr/bin/tmux select ") + kUuidA + QStringLiteral(" /5"),
                                   QStringLiteral("/usr/bin/osascript -e tell app /25")}));
    EXPECT_EQ(m_workspace.calls, (QStringList{QStringLiteral("openFolder org.term /work"),
                                              QStringLiteral("activate org.term")}));
    // Steps were found, so the session's link is not opened as well.
    EXPECT_TRUE(m_workspace.opened.isEmpty());
}

TEST_F(StoreSessionsTest, ASecondOpenSupersedesTheFirstHandOff) {
    start(false);
    local({thread(kUuidA, QStringLiteral("codex")), thread(kUuidB, QStringLiteral("codex"))});
    m_steps = [](const QString& id, const std::optional<QString>&) -> QuillmoorStore::TerminalSteps {
        // The id is passed as the argument, so the record shows whose hand-off ran.
        return QList<TerminalStep>{TerminalStep::run(QStringLiteral("tool"), {id})};
    };
    int collapses = 0;
    m_store->onPanelOpen = [](bool) {};
    m_store->openPanel(std::nullopt, false, false);
    QObject::connect(m_store.get(), &QuillmoorStore::changed, [&] {
        // Counts only changes from open to closed, because the signal comes for other changes too.
        // It starts at true because the panel was opened just before.
        static bool was = true;
        if (was && !m_store->expanded())
            ++collapses;
        was = m_store->expanded();
    });
    m_store->openThread(kUuidA);
    m_store->openThread(kUuidB);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->expanded(); }, 60'000));
    // The first preparation may still be on the pool when the panel closes. Letting it end and
    // running its events gives a late first hand-off the chance to show itself.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_runs, QStringList{QStringLiteral("tool ") + kUuidB + QStringLiteral(" /5")});
    EXPECT_EQ(collapses, 1);
}

TEST_F(StoreSessionsTest, NoStepsFallsBackToTheLinkForOpenButNotForJump) {
    start(false);
    local({thread(kUuidA, QStringLiteral("codex"))});
    m_store->openPanel(std::nullopt, false, false);
    m_store->jumpToTerminal(kUuidA);
    // A jump without steps changes nothing visible, so the waits follow its stages: the
    // preparation is called, its pool work ends, and the store finishes the hand-off.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_prepared.loadRelaxed() == 1; }, 60'000));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(QTest::qWaitFor([this] { return handoffDone(); }, 60'000));
    EXPECT_TRUE(m_store->expanded());
    EXPECT_TRUE(m_workspace.opened.isEmpty());

    // The same session, again without steps: an open goes on to the link and closes the panel,
    // where the jump did neither.
    m_store->openThread(kUuidA);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->expanded(); }, 60'000));
    EXPECT_EQ(m_workspace.opened.size(), 1);
}

TEST_F(StoreSessionsTest, CollapsingStopsARunningHandOff) {
    start(false);
    local({thread(kUuidA, QStringLiteral("codex"))});
    m_workspace.runningApps = {QStringLiteral("org.term")};
    m_steps = [](const QString&, const std::optional<QString>&) -> QuillmoorStore::TerminalSteps {
        // Only the first of these may take effect; the second run and the activation both come
        // after the collapse.
        return QList<TerminalStep>{TerminalStep::run(QStringLiteral("a"), {}), TerminalStep::run(QStringLiteral("b"), {}),
                                   TerminalStep::activate(QStringLiteral("org.term"))};
    };
    m_store->terminalRunner = [this](const QString& tool, const QStringList&, double, std::function<void()> done) {
        m_runs.append(tool);
        m_store->collapse();  // the user closes the panel while the first step runs
        // Completion is still reported, so what holds back the second step is the collapse and not
        // a missing callback.
        QTimer::singleShot(0, m_store.get(), std::move(done));
    };
    m_store->openThread(kUuidA);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_runs.isEmpty(); }, 60'000));
    // Nothing signals that a step was not run, so a few rounds of events give the remaining steps
    // time to appear.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_runs, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(m_workspace.calls.isEmpty());
}

TEST_F(StoreSessionsTest, ClickedNoticesLeadWhereTheirIdSays) {
    start(false);
    QuillmoorEvent module;
    // The destination is written into the notice's id, and openEvent reads it back from there.
    module.id = NoticeDestination::module(QuillmoorModuleID::weather).eventID(u"n1");
    m_store->openEvent(module);
    EXPECT_TRUE(m_store->expanded());
    EXPECT_EQ(m_store->selectedModule(), QuillmoorModuleID::weather);
    // The count adds up over the whole test: each opened notice is dismissed once, whatever it
    // leads to.
    EXPECT_EQ(m_clock.count<NoticeArbiter::Input::Dismiss>(), 1);

    m_store->collapse();
    QuillmoorEvent link;
    link.id = NoticeDestination::link(QUrl(QStringLiteral("https://example.com/x"))).eventID(u"n2");
    m_store->openEvent(link);
    EXPECT_EQ(m_workspace.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
    // A link notice leaves the panel closed, unlike a module notice, which has to open it.
    EXPECT_FALSE(m_store->expanded());
    EXPECT_EQ(m_clock.count<NoticeArbiter::Input::Dismiss>(), 2);

    QuillmoorEvent session;
    // A plain id carries no destination, so the session id of the event decides.
    session.id = QStringLiteral("n3");
    session.threadID = kUuidA;
    m_store->openEvent(session);
    // No snapshot was reported, so the unknown session goes straight to its link and no wait is
    // needed. The two count this link and the one before.
    EXPECT_EQ(m_workspace.opened.size(), 2);  // the session's Codex link
    EXPECT_EQ(m_clock.count<NoticeArbiter::Input::Dismiss>(), 3);
    // A title would come from the session's entry in a snapshot, and there is none.
    EXPECT_FALSE(m_store->eventThreadTitle(session));
}

// ------------------------------------------------------------------ prompts

class StorePromptsTest : public StoreSessionsTest {
protected:
    void SetUp() override {
        StoreSessionsTest::SetUp();
        // Records each send as destination, session and text, so one string shows both where a
        // prompt went and what it said.
        m_store->promptSender = [this](const QString& destination, const QString& id, const QString& text,
                                       std::function<void(const QuillmoorStore::PromptReply&)> done) {
            m_sent.append(destination + QLatin1Char('|') + id + QLatin1Char('|') + text);
            // The reply comes through the event loop, which leaves the store visibly sending in
            // between. It is read only then, so a test can change m_reply before a send.
            QTimer::singleShot(0, m_store.get(), [this, done] { done(m_reply); });
        };
        start(true);
        remote({thread(kUuidA, QStringLiteral("codex"))});
        // The chosen chat must be in the reported snapshot; an unknown one is refused.
        m_store->setPromptThreadID(kUuidA);
        // The blanks around the text show whether a send trims it, and whether the draft keeps
        // them.
        m_store->setPromptDraft(QStringLiteral("  Please rerun the tests \n"));
    }
    QStringList m_sent;
    // Either the text of a success or, as an unexpected value, the text of a failure. Both end up
    // as the prompt status.
    QuillmoorStore::PromptReply m_reply = QStringLiteral("Follow-up sent to the active turn.");
};

// A blank draft, running dictation, an unknown chat, a send in flight, demo mode and old data all
// give this one sentence. A chat on this machine gets another.
const QString kRefusal = QStringLiteral("Connect, select a chat and review your prompt before sending.");

TEST_F(StorePromptsTest, ASendDeliversTheTrimmedDraftAndKeepsIt) {
    m_store->sendPrompt();
    EXPECT_TRUE(m_store->sendingPrompt());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->sendingPrompt(); }, 60'000));
    EXPECT_EQ(m_sent, QStringList{kRemote + QLatin1Char('|') + kUuidA + QStringLiteral("|Please rerun the tests")});
    EXPECT_EQ(m_store->promptStatus(), QStringLiteral("Follow-up sent to the active turn."));
    // Trimming applies to the text sent, not to the draft, which stays as typed even after a
    // success.
    EXPECT_EQ(m_store->promptDraft(), QStringLiteral("  Please rerun the tests \n"));

    m_reply = std::unexpected(QStringLiteral("The Codex connection was interrupted."));
    m_store->sendPrompt();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->sendingPrompt(); }, 60'000));
    EXPECT_EQ(m_store->promptStatus(), QStringLiteral("The Codex connection was interrupted."));
    EXPECT_EQ(m_store->promptDraft(), QStringLiteral("  Please rerun the tests \n"));
}

TEST_F(StorePromptsTest, EachRefusalSendsNothing) {
    // Each case breaks one condition of a state that could otherwise be sent.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"blank draft", [this] { m_store->setPromptDraft(QStringLiteral(" \n\t ")); }},
        {"listening", [this] { m_store->voice().setListening(true); }},
        {"no such chat", [this] { m_store->setPromptThreadID(kUuidB); }},
        {"in flight", [this] { m_store->setSendingPrompt(true); }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        // Cleared after arranging, so the sentence checked below comes from this attempt and not
        // from the case before.
        m_store->setPromptStatus(std::nullopt);
        m_store->sendPrompt();
        EXPECT_EQ(m_store->promptStatus(), kRefusal);
        EXPECT_TRUE(m_sent.isEmpty());
        // Back to a sendable state for the next case.
        m_store->setSendingPrompt(false);
        m_store->voice().setListening(false);
        m_store->setPromptDraft(QStringLiteral("again"));
        m_store->setPromptThreadID(kUuidA);
    }
}

TEST_F(StorePromptsTest, NothingIsSentInDemoModeOrFromAStaleOrSilentSource) {
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"demo", [this] { m_store->setDemoMode(true); }},
        {"stale snapshot", [this] { m_clock.now += 6; }},
        // The local source still reports, so the store is online, but the SSH one is silent.
        {"source not live", [this] { m_clock.now += 6; local({}); }},
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        // Demo mode and a silent source cannot be undone by a setter or two, so the store is
        // stopped and built anew. The clock keeps its advance, but SetUp stamps its snapshot with
        // the current time, so each case starts fresh.
        TearDown();
        m_store.reset();
        SetUp();
        arrange();
        m_store->sendPrompt();
        EXPECT_EQ(m_store->promptStatus(), kRefusal);
        EXPECT_TRUE(m_sent.isEmpty());
    }
}

TEST_F(StorePromptsTest, AChatOnThisMachineIsRefusedWithItsOwnSentence) {
    // Ends the run with the SSH destination that SetUp began, so that the next one has only this
    // machine as its source.
    m_store->stop();
    start(false);
    local({thread(kUuidB, QStringLiteral("codex"))});
    m_store->setPromptThreadID(kUuidB);
    m_store->sendPrompt();
    EXPECT_EQ(m_store->promptStatus(),
              QStringLiteral("Replies go to chats on SSH machines. Open this chat in Codex on this computer."));
    EXPECT_TRUE(m_sent.isEmpty());
}

TEST_F(StorePromptsTest, StoppingDictationReplacesTheDraftWithTheTranscript) {
    m_store->voice().setListening(true);
    m_store->voice().setTranscript(QStringLiteral("spoken words"));
    m_store->toggleDictation();
    EXPECT_FALSE(m_store->voice().isListening());
    EXPECT_EQ(m_store->promptDraft(), QStringLiteral("spoken words"));

    // Starting leaves the draft alone; without a sound input it fails plainly.
    qputenv("PULSE_SERVER", "unix:/nonexistent/quillmoor-no-server");
    m_store->toggleDictation();
    // The recognizer's model loads first, which takes a moment on a busy machine.
    QElapsedTimer clock;
    clock.start();
    // Runs events in slices of up to 20 ms until an error is set, and gives up after 60 seconds so
    // that a start without an error cannot hang the test.
    while (!m_store->voice().lastError() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Restored before the assertion, which would leave the test on failure and pass the setting on
    // to later ones.
    qunsetenv("PULSE_SERVER");
    ASSERT_TRUE(m_store->voice().lastError().has_value());
    EXPECT_FALSE(m_store->voice().hasSession());
    EXPECT_EQ(m_store->promptDraft(), QStringLiteral("spoken words"));
}

// The bridge itself is tested against a fake ssh; here only its input check, which
// refuses before any connection is made.
TEST_F(StorePromptsTest, TheBuiltInBridgeChecksItsInputBeforeConnecting) {
    // Without a sender of its own, the store uses the built-in bridge.
    m_store->promptSender = nullptr;
    // The id is in the snapshot, so the store's own checks let it through and the refusal comes
    // from the bridge: "plain" is not a valid session id.
    remote({thread(QStringLiteral("plain"), QStringLiteral("codex"))});
    m_store->setPromptThreadID(QStringLiteral("plain"));
    m_store->sendPrompt();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->sendingPrompt(); }, 60'000));
    EXPECT_EQ(m_store->promptStatus(), QStringLiteral("Choose a session and a prompt under 32 KB."));
}

TEST_F(StorePromptsTest, TheComposerOpensOnTheShownSessionElseTheFirst) {
    remote({thread(kUuidA, QStringLiteral("codex")), thread(kUuidB, QStringLiteral("codex"))});
    m_store->setPromptStatus(QStringLiteral("old"));
    // The second session is put on screen, so choosing it cannot be confused with taking the
    // first.
    m_store->showDetail(QuillmoorDetail::thread(kUuidB));
    m_store->showVoicePrompt();
    EXPECT_EQ(m_store->promptThreadID(), kUuidB);
    // Opening the composer clears the status of an earlier send.
    EXPECT_FALSE(m_store->promptStatus());
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::voice());
    EXPECT_TRUE(m_store->expanded());
    // With no page left, no session is shown and the first is taken. The earlier choice of B is
    // not kept.
    m_store->resetNavigation();
    m_store->showVoicePrompt();
    EXPECT_EQ(m_store->promptThreadID(), kUuidA);
}

TEST_F(StoreSessionsTest, ALineThatRepeatsTheLastButForTheMachinesReadingsRedrawsNothingWhileThePanelIsClosed) {
    start(false);
    // One line is reported again and again with small changes, so each step differs from the last
    // only in what the test sets.
    Snapshot line = snapshotOf(m_clock.now, {thread(kUuidA, QStringLiteral("codex"))});
    line.system.memoryUsedBytes = 1e9;
    deliver(LiveSources::thisMacKey(), line);
    // The second line is the history's first comparison.
    m_clock.now += 2;
    line.sampledAt = m_clock.now;
    deliver(LiveSources::thisMacKey(), line);
    ASSERT_FALSE(m_store->expanded());
    // Watches from here on, after the lines that had to redraw.
    QSignalSpy changed(m_store.get(), &QuillmoorStore::changed);

    // The collector's next line: the same sessions, the machine's new readings.
    m_clock.now += 2;
    line.sampledAt = m_clock.now;
    line.system.memoryUsedBytes = 2e9;
    line.system.loadAverage = {0.5, 0.4, 0.3};
    deliver(LiveSources::thisMacKey(), line);
    // Nothing is redrawn, yet the checks below find the new readings and sample time in the store.
    // Skipping the signal must not mean skipping the data.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(m_store->snapshot().has_value());
    EXPECT_EQ(m_store->snapshot()->system.memoryUsedBytes, 2e9);
    EXPECT_EQ(m_store->snapshot()->sampledAt, m_clock.now);
    // The store counts as online because it took over the new sample time; with the old one the
    // source would go stale behind a closed panel.
    EXPECT_TRUE(m_store->online(m_clock.now));

    // A session that changed is shown at once.
    m_clock.now += 2;
    line.sampledAt = m_clock.now;
    line.codex.threads[0].status = QStringLiteral("working");
    deliver(LiveSources::thisMacKey(), line);
    EXPECT_GT(changed.count(), 0);
    ASSERT_EQ(m_store->snapshot()->codex.threads.size(), 1);
    EXPECT_EQ(m_store->snapshot()->codex.threads[0].status, QStringLiteral("working"));

    // With the panel open the readings are on screen: each line is drawn.
    m_store->setExpanded(true);
    // Opening the panel may itself signal a change, so the count starts again before the next
    // line.
    changed.clear();
    m_clock.now += 2;
    line.sampledAt = m_clock.now;
    line.system.memoryUsedBytes = 3e9;
    deliver(LiveSources::thisMacKey(), line);
    // Only a reading changed, as in the silent step above; the open panel alone makes the
    // difference.
    EXPECT_GT(changed.count(), 0);
}

}  // namespace
