/*
 * Checks the session page on two levels. The ThreadDetail tests build the page directly from a
 * session, a link and a curtain, then read its texts, buttons and rendered pixels. The
 * SessionPageTest tests go through the store: receive() sets the snapshot, showDetail() picks what
 * to show, and DetailPageContent::make() builds a widget for that state, so it is called again
 * once the state has changed. Opening links and starting programs end in recorders, so no terminal
 * or browser is launched.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "app/views/approvals/yolo_views.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/panel/detail_page_content.h"
#include "app/panel/quillmoor_unavailable_pane.h"
#include "app/panel/session_detail_page.h"
#include "app/platform/workspace.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "open_panel_fixture.h"

namespace quillmoor {
namespace {

using namespace quillmoor::testing;
namespace T = QuillmoorTheme;

const QString kID = QStringLiteral("0b7f6d2a-3c4e-4f10-9a8b-1c2d3e4f5a6b");

// A Codex session with every text the page can show. The two context figures are optional because
// an agent may report neither, or the tokens without the window.
CodexThread session(std::optional<qint64> tokens, std::optional<qint64> window) {
    CodexThread thread;
    thread.id = kID;
    thread.agent = QStringLiteral("codex");
    thread.title = QStringLiteral("Fix the login form");
    thread.project = QStringLiteral("webshop");
    thread.activity = QStringLiteral("Running the tests");
    thread.model = QStringLiteral("gpt-5");
    thread.contextTokens = tokens;
    thread.contextWindow = window;
    return thread;
}

// Keeps the page's button order, so comparing with a list checks order and number as well as
// wording.
QStringList buttonTexts(const ThreadDetail& page) {
    QStringList texts;
    for (QuillmoorButton* button : page.buttons())
        texts.append(button->text());
    return texts;
}

const Curtain kOpen;
// At this level the title, activity, project and host name are hidden, while the model and the
// token figures stay readable.
const Curtain kUp(CurtainLevel::details, {}, std::nullopt);

TEST(ThreadDetail, ListsTheSessionsAutomaticAnswersOnlyWhenThereAreAny) {
    AutoApprovalLog::Entry entry;
    entry.id = QString(32, QLatin1Char('a'));
    entry.at = 1'700'000'000;
    entry.toolName = QStringLiteral("Bash");
    entry.summary = QStringLiteral("npm test");
    ThreadDetail answered(session(1000, 10000), std::nullopt, {}, kOpen, {entry});
    // Looked up by type: with no entries the page has no such list at all, not an empty one.
    auto* list = answered.findChild<AutoApprovedList*>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->lines(), QStringList{QStringLiteral("Bash · npm test")});
    ThreadDetail none(session(1000, 10000), std::nullopt, {}, kOpen, {});
    EXPECT_FALSE(none.findChild<AutoApprovedList*>());
}

// The text rounds the percentage but the tone does not: 139,800 of 200,000 is 69.9%, which reads
// "70%" and is still neutral. In the same way 179,800 reads "90%" but keeps the accent tone, as
// 89.9 is below 90. A window of 0 gives a dash and an empty bar instead of a division, and 250,000
// of 200,000 is capped at 100% and a fraction of 1.
TEST(ThreadDetail, ContextToneAndTextFollowThePercentage) {
    struct Case {
        std::optional<qint64> tokens;
        std::optional<qint64> window;
        const char* text;
        QColor tone;
        double fraction;
    };
    // The tone below 70%, and also the one used when no percentage can be worked out.
    const QColor neutral = T::withOpacity(T::text(), 0.75);
    const Case cases[] = {
        {std::nullopt, 200000, "Not reported", neutral, 0},
        {1500, std::nullopt, "1.50k tokens", neutral, 0},
        {1500, 0, "1.50k / 0 · \u2014", neutral, 0},
        {140000, 200000, "140.0k / 200.0k · 70%", T::accent(), 0.7},
        {139800, 200000, "139.8k / 200.0k · 70%", neutral, 0.699},
        {150000, 200000, "150.0k / 200.0k · 75%", T::accent(), 0.75},
        {179800, 200000, "179.8k / 200.0k · 90%", T::accent(), 0.899},
        {180000, 200000, "180.0k / 200.0k · 90%", T::stateError(), 0.9},
        {250000, 200000, "250.0k / 200.0k · 100%", T::stateError(), 1},
    };
    for (const Case& c : cases) {
        const CodexThread thread = session(c.tokens, c.window);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ThreadDetail::contextText(thread), QString::fromUtf8(c.text));
        EXPECT_EQ(ThreadDetail::contextTone(thread.contextPercent()), c.tone);
        EXPECT_NEAR(ThreadDetail::contextFraction(thread), c.fraction, 0.001);
    }
    // Both thresholds belong to the higher tone: 70 is already accent and 90 is already error.
    EXPECT_EQ(ThreadDetail::contextTone(69.9), neutral);
    EXPECT_EQ(ThreadDetail::contextTone(70), T::accent());
    EXPECT_EQ(ThreadDetail::contextTone(89.9), T::accent());
    EXPECT_EQ(ThreadDetail::contextTone(90), T::stateError());
    // An empty bar still shows a stub 4 wide; beyond that the width is proportional, 0.5 of 300
    // being 150.
    EXPECT_EQ(ContextBar::fillWidth(0, 300), 4);
    EXPECT_EQ(ContextBar::fillWidth(0.5, 300), 150);
}

TEST(ThreadDetail, TheDetailLineDropsTheProjectUnderTheCurtain) {
    CodexThread thread = session(std::nullopt, std::nullopt);
    EXPECT_EQ(ThreadDetail::detailLine(thread, kOpen), QStringLiteral("webshop · gpt-5"));
    EXPECT_EQ(ThreadDetail::detailLine(thread, kUp), QStringLiteral("gpt-5"));
    thread.project.clear();
    thread.model.reset();
    // With project and model both gone no separator is left behind.
    EXPECT_EQ(ThreadDetail::detailLine(thread, kOpen), QString());
}

TEST(ThreadDetail, TheButtonsFollowTheLinkAndTheAgent) {
    // Three kinds of link: no host for a session on this computer, a plain alias, and an alias
    // starting with a dash. ssh would read the last one as an option, and ProxyCommand runs a
    // command, so that link offers a resume command but no terminal.
    const auto app = CodexThreadLink::make(kID, std::nullopt);
    const auto remote = CodexThreadLink::make(kID, QStringLiteral("devbox"));
    const auto noTerminal = CodexThreadLink::make(kID, QStringLiteral("-oProxyCommand=x"));
    // These are preconditions for the table: the remote cases below would mean nothing if the
    // links lacked these parts.
    ASSERT_TRUE(remote && remote->resume() && remote->resume()->terminal);
    ASSERT_TRUE(noTerminal && noTerminal->resume() && !noTerminal->resume()->terminal);
    CodexThread codex = session(std::nullopt, std::nullopt);
    CodexThread claude = codex;
    claude.agent = QStringLiteral("claude");
    CodexThread opencode = codex;
    opencode.agent = QStringLiteral("opencode");
    CodexThread unnamed = codex;
    // A session that names no agent is expected to get the same buttons as a local Codex one.
    unnamed.agent.reset();
    struct Case {
        const char* name;
        CodexThread thread;
        std::optional<CodexThreadLink> link;
        Curtain curtain;
        std::vector<const char*> buttons;
    };
    const Case cases[] = {
        {"local codex", codex, app, kOpen, {"Open in Codex", "Voice follow-up"}},
        {"remote codex", codex, remote, kOpen, {"Copy Resume Command", "Open Terminal on devbox", "Voice follow-up"}},
        {"remote, curtained", codex, remote, kUp,
         {"Copy Resume Command", "Open Terminal on Hidden", "Voice follow-up"}},
        {"remote, no terminal", codex, noTerminal, kOpen, {"Copy Resume Command", "Voice follow-up"}},
        {"claude", claude, std::nullopt, kOpen, {"Open in Claude"}},
        {"opencode", opencode, std::nullopt, kOpen, {"Open in OpenCode"}},
        {"no agent", unnamed, std::nullopt, kOpen, {"Open in Codex", "Voice follow-up"}},
    };
    for (const Case& c : cases) {
        ThreadDetail page(c.thread, c.link, {}, c.curtain, {});
        QStringList expected;
        for (const char* text : c.buttons)
            expected.append(QString::fromUtf8(text));
        EXPECT_EQ(buttonTexts(page), expected) << c.name;
    }
}

TEST(ThreadDetail, TheCurtainHidesTheTitleActivityAndProject) {
    const CodexThread thread = session(150000, 200000);
    ThreadDetail page(thread, std::nullopt, {}, kUp, {});
    // The agent's name takes the place of the hidden title.
    EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Codex"));
    EXPECT_NE(page.findChild<CurtainBar*>(), nullptr);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("threadActivity")), nullptr);
    EXPECT_EQ(page.detailLabel()->text(), QStringLiteral("gpt-5"));
    EXPECT_EQ(page.contextLabel()->text(), QStringLiteral("150.0k / 200.0k · 75%"));
}

// Renders the page on the panel's black canvas and keeps the PNG to look at.
QImage render(QWidget& page, const QString& name) {
    // The width is fixed first, because the height of wrapped text depends on it.
    page.setFixedWidth(736);
    page.adjustSize();
    // heightForWidth() returns -1 when the layout has no such dependence; the size hint then
    // decides.
    const QSize size(736, std::max(page.heightForWidth(736), page.sizeHint().height()));
    page.resize(size);
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Only children are drawn, not the page's own background, so this fill is what shows behind
    // them.
    image.fill(T::canvas());
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    // The image has two pixels per logical unit, so a caller doubles a page coordinate before
    // reading a pixel.
    return image;
}

TEST(ThreadDetail, ThePageRendersItsCardsAndBar) {
    CodexThread used = session(150000, 200000);
    used.usage = TokenUsage{120000, 30000, 8000, 2000, 999950};
    ThreadDetail page(used, CodexThreadLink::make(kID, QStringLiteral("devbox")), {}, kOpen, {});
    const QImage image = render(page, QStringLiteral("session-page"));
    // The filled part of the bar is the accent tone at three quarters.
    ContextBar* bar = page.contextBar();
    // The session is at 150,000 of 200,000, so the bar is filled to 75% of its width: the sample
    // at 50% falls inside the fill and the one at 90% on the bare track.
    const QPoint inside = bar->mapTo(&page, QPoint(int(bar->width() * 0.5), bar->height() / 2));
    const QColor fill = image.pixelColor(inside * 2);
    // A small tolerance, since the painted colour need not match the theme's value exactly.
    EXPECT_NEAR(fill.red(), T::accent().red(), 8);
    EXPECT_NEAR(fill.green(), T::accent().green(), 8);
    const QPoint track = bar->mapTo(&page, QPoint(int(bar->width() * 0.9), bar->height() / 2));
    EXPECT_LT(image.pixelColor(track * 2).red(), 60);

    ThreadDetail empty(session(std::nullopt, std::nullopt), CodexThreadLink::make(kID, QStringLiteral("devbox")), {},
                       kUp, {});
    // Index 1 follows "Copy Resume Command"; the host is replaced because this page is curtained.
    EXPECT_EQ(buttonTexts(empty)[1], QStringLiteral("Open Terminal on Hidden"));
    render(empty, QStringLiteral("session-page-curtained"));
    QStringList values;
    for (TokenCell* cell : empty.findChildren<TokenCell*>())
        values.append(cell->valueText());
    // Without reported usage the four token cells show a dash, not a zero.
    EXPECT_EQ(values, QStringList(4, QStringLiteral("\u2014")));
}

// ------------------------------------------------------------------ page router

struct FakeWorkspace final : Workspace {
    bool handler = false;
    QList<QUrl> opened;
    bool canOpen(const QUrl&) override { return handler; }
    bool open(const QUrl& url) override {
        opened.append(url);
        return handler;
    }
    bool openFolder(const QString&, const QString&) override { return false; }
    bool activate(const QString&) override { return false; }
};

// Adds to the open panel fixture a recorded desktop and a recorded program start, which the pages
// and the terminal hand-off use instead of the real ones.
class SessionPageTest : public OpenPanelTest {
protected:
    SessionPageTest() {
        m_store.setWorkspace(m_workspace);
        // Stores the program followed by its arguments, one string each, so a test sees exactly
        // how they are split. Returning true reports a successful start.
        m_start = [this](const QString& program, const QStringList& arguments) {
            m_started.append(QStringList{program} + arguments);
            return true;
        };
    }
    FakeWorkspace m_workspace;
    QList<QStringList> m_started;
    DetailPageContent::StartDetached m_start;
};

TEST_F(SessionPageTest, ASessionThatLeftTheSnapshotShowsTheUnavailablePage) {
    receive({thread(kID)});
    m_store.showDetail(QuillmoorDetail::thread(kID));
    // Made without a parent, so the test owns the widget and must delete it.
    std::unique_ptr<QWidget> page(DetailPageContent::make(m_store, nullptr, m_start));
    EXPECT_NE(qobject_cast<ThreadDetail*>(page.get()), nullptr);
    // The empty snapshot removes the session, but the store's chosen detail still points at it;
    // the page built next has to cope with that.
    receive({});
    page.reset(DetailPageContent::make(m_store, nullptr, m_start));
    EXPECT_EQ(page->objectName(), QStringLiteral("sessionGone"));
    EXPECT_EQ(page->accessibleName(), QStringLiteral("Session no longer in this source, Use Search Quillmoor to find "
                                                     "a current session."));
    EXPECT_TRUE(m_store.goBack());
    EXPECT_FALSE(m_store.detail().has_value());
}

TEST_F(SessionPageTest, ClaudeSessionsGetNoCodexLink) {
    CodexThread claude = thread(kID);
    claude.agent = QStringLiteral("claude");
    receive({claude});
    m_store.showDetail(QuillmoorDetail::thread(kID));
    std::unique_ptr<QWidget> page(DetailPageContent::make(m_store, nullptr, m_start));
    auto* detail = qobject_cast<ThreadDetail*>(page.get());
    ASSERT_NE(detail, nullptr);
    // Neither the Codex button nor the voice follow-up may appear for another agent's session.
    EXPECT_EQ(buttonTexts(*detail), QStringList{QStringLiteral("Open in Claude")});
}

TEST_F(SessionPageTest, TheTerminalHandOffNeverGoesThroughAShell) {
    // The panel is opened first so that expanded() can show whether a hand-off closed it.
    m_store.openPanel(std::nullopt, false, false);
    // A session of this computer, or a remote one without a terminal link: nothing happens.
    DetailPageContent::openTerminal(m_store, CodexThreadLink::make(kID, std::nullopt), m_start);
    DetailPageContent::openTerminal(m_store, CodexThreadLink::make(kID, QStringLiteral("-oProxyCommand=x")), m_start);
    DetailPageContent::openTerminal(m_store, std::nullopt, m_start);
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(m_workspace.opened.isEmpty());
    EXPECT_TRUE(m_store.expanded());

    // No ssh handler: the system's terminal runs ssh with the alias as one argument.
    const auto remote = CodexThreadLink::make(kID, QStringLiteral("dev@devbox"));
    DetailPageContent::openTerminal(m_store, remote, m_start);
    ASSERT_EQ(m_started.size(), 1);
    // Each item is a separate argument, so no shell ever parses the alias, and "--" ends ssh's
    // options so that the alias cannot be taken for one.
    EXPECT_EQ(m_started.first(), (QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e"),
                                               QStringLiteral("ssh"), QStringLiteral("--"),
                                               QStringLiteral("dev@devbox")}));
    EXPECT_FALSE(m_store.expanded());
    // With a handler the ssh link is opened instead.
    m_workspace.handler = true;
    // The hand-off before this closed the panel, so it is opened again for the next check.
    m_store.openPanel(std::nullopt, false, false);
    DetailPageContent::openTerminal(m_store, remote, m_start);
    // Still the one start from before: with a handler present no terminal program is launched.
    EXPECT_EQ(m_started.size(), 1);
    ASSERT_EQ(m_workspace.opened.size(), 1);
    EXPECT_EQ(m_workspace.opened.first(), *remote->resume()->terminal);
    EXPECT_FALSE(m_store.expanded());
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// The tokens page is where the session page is opened from: a tap on one of its
// sessions shows that session's page, and Back returns to the tokens page.
TEST_F(SessionPageTest, ASessionOfTheTokensPageOpensItsPageAndBackReturnsThere) {
    CodexThread small = thread(QStringLiteral("small"));
    small.title = QStringLiteral("Rename the settings keys");
    small.usage = TokenUsage{900, 0, 100, 0, 1000};
    CodexThread large = thread(kID);
    // The last figure is the total of the other four, 1,000,000 + 200,000 + 30,000 + 4,567 =
    // 1,234,567, which the row shortens to 1.23M.
    large.usage = TokenUsage{1'000'000, 200'000, 30'000, 4'567, 1'234'567};
    CodexThread none = thread(QStringLiteral("none"));
    none.title = QStringLiteral("Write the release notes");
    none.status = QStringLiteral("completed");
    // Delivered in an order other than the expected one, so the page has to sort the rows itself.
    receive({small, none, large});
    m_store.showDetail(QuillmoorDetail::machines());
    m_store.showDetail(QuillmoorDetail::metric(QuillmoorMetric::tokens), QuillmoorDetail::machines());
    std::unique_ptr<QWidget> page(DetailPageContent::make(m_store, nullptr, m_start));
    ASSERT_NE(page, nullptr);
    page->resize(720, 520);
    render(*page, QStringLiteral("tokens-page"));
    const QList<QuillmoorButton*> rows = page->findChildren<QuillmoorButton*>(QStringLiteral("metricSession"));
    ASSERT_EQ(rows.size(), 3);
    // Highest reported total first; a session without usage last.
    // Each row is read as one element: title, status word, tokens.
    EXPECT_EQ(rows[0]->accessibleName(), large.title + QStringLiteral(", Working, 1.23M"));
    EXPECT_EQ(rows[2]->accessibleName(), none.title + QStringLiteral(", Complete, —"));
    rows[0]->click();
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::thread(kID));
    EXPECT_EQ(m_store.backTitle(), QStringLiteral("Tokens"));
    // The click changes only the store's choice; the widget for it comes from a fresh make().
    std::unique_ptr<QWidget> opened(DetailPageContent::make(m_store, nullptr, m_start));
    EXPECT_NE(qobject_cast<ThreadDetail*>(opened.get()), nullptr);
    EXPECT_TRUE(m_store.goBack());
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::metric(QuillmoorMetric::tokens));
}

}  // namespace
}  // namespace quillmoor
