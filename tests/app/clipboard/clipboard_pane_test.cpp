/*
 * Drives a clipboard history pane offscreen and checks its wording, sections, row actions,
 * searching and pasting, after table tests for the text helpers beneath it. Most pane tests follow
 * one path: fill() restores a prepared history into a monitor, pane() builds a view on that
 * monitor, and the test then clicks or types. Results are read back from the view, from the log of
 * written texts in the fake desktop, and from a counter that the pane's callback raises. Time is
 * fixed, so ages come out exact. Because fill() replaces the monitor, settings made on it, such as
 * the paste target, must come after fill().
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include "app/views/clipboard/clipboard_pane.h"
#include "app/views/clipboard/clipboard_row.h"
#include "app/views/clipboard/paste_confirmation.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/platform/own_pasteboard.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "core/foundation/relative_time_text.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// In seconds, since ages are subtracted as minutes times 60. The fake timers, the recorded items
// and the pane's own clock all start from this value, so "5 minutes ago" cannot drift while a test
// runs.
constexpr double kPaneNow = 1'800'000'000;
constexpr int kPaneWidth = 520;

// Enough of the desktop for the pane: the monitor's writes and keys are logged; nothing
// is copied behind the test's back.
struct PaneDesktop {
    int count = 1;
    bool xtest = true;
    QStringList written;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>(kPaneNow);

    ClipboardMonitor::Platform platform() {
        ClipboardMonitor::Platform platform;
        // Reports the same counter that writeText raises, so a write by the monitor looks like a
        // clipboard change, as it would on a desktop. It starts at 1 and stands at 2 after the
        // first write.
        platform.changeCount = [this] { return count; };
        // Answers at once with no offer, so the only history a test sees is what it put there
        // itself.
        platform.readOffer = [](auto done) { done(std::nullopt); };
        // No window is reported as active; a test that needs a paste target assigns `pasteTarget`
        // on the monitor directly.
        platform.activeWindow = [] { return std::optional<PasteTarget>(); };
        platform.canPostKeys = [this] { return xtest; };
        platform.writeText = [this](const QString& text) {
            ++count;
            written << text;
        };
        platform.raise = [](quint32) {};
        platform.postKeys = [](X11Keystrokes::PasteChord) { return true; };
        platform.timers = timers;
        // Holds its own shared pointer instead of `this`, and reads the same FakeTimers that the
        // monitor schedules on, so timers and clock cannot disagree.
        platform.clock = [timers = timers] { return timers->now(); };
        return platform;
    }
};

// The last field is the name that the confirmation title shows, as in "Paste 3 lines into GNOME
// Terminal?". Tests use this target to make multi-line text, or text with hidden direction
// characters, wait for an answer.
const PasteTarget kPaneTerminal{0x500001, u"gnome-terminal-server"_s, u"Gnome-terminal"_s, u"GNOME Terminal"_s};

class ClipboardPaneTest : public ::testing::Test {
protected:
    ClipboardPaneTest()
        : m_clipboard(std::nullopt, m_defaults, {}, m_desktop.platform()) {
        // This state is reached through a static call, not through the fixture, so a value left by
        // one test could otherwise carry over into the next.
        OwnPasteboard::changeCount().reset();
    }

    // Records `texts` oldest first, `minutesAgo` apart, then pins those named.
    void fill(const QList<std::tuple<QString, double, std::optional<QString>>>& texts, const QStringList& pins = {}) {
        ClipboardHistory history;
        for (const auto& [text, minutesAgo, app] : texts)
            history.record(text, kPaneNow - minutesAgo * 60, app);
        m_history = history;
        // The monitor's history is filled through its own loading path: a restore.
        ClipboardMonitor::HistoryReader reader = [history](const QString&) { return std::optional(history); };
        m_owned = std::make_unique<ClipboardMonitor>(m_home.path(), m_defaults, reader, m_desktop.platform());
        // The restore completes through the event loop, so events are pumped until it is done.
        // Looking for the items to pin any earlier could find an empty history.
        while (m_owned->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The items are copied out first and pinned in a second loop, so that togglePin does not
        // change the history while its items are being walked.
        QList<ClipboardItem> toPin;
        for (const ClipboardItem& item : m_owned->history().items())
            if (pins.contains(item.text()))
                toPin << item;
        for (const ClipboardItem& item : std::as_const(toPin))
            m_owned->togglePin(item);
    }
    // Gives the plain, empty monitor until fill() has run and the filled one afterwards. A pane
    // made before fill() was handed the first monitor and does not move over to the second.
    ClipboardMonitor& clipboard() { return m_owned ? *m_owned : m_clipboard; }

    // Each use of an item raises m_uses, which lets tests tell a completed paste or copy from one
    // still waiting for confirmation. The height is the pane's own size hint; tests that need a
    // small viewport resize it afterwards.
    std::unique_ptr<ClipboardPane> pane() {
        auto made = std::make_unique<ClipboardPane>(
            clipboard(), [this] { ++m_uses; }, [] { return kPaneNow; });
        made->resize(kPaneWidth, made->sizeHint().height());
        return made;
    }
    // The picture at 1× and 2×, at the pane's width and its own height.
    // Shown offscreen and laid out, as the panel shows it.
    static void settle(QWidget& view) {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static void look(QWidget& view, const QString& name) {
        settle(view);
        testing::savePictures(view, u"clipboard-"_s + name, kPaneWidth);
    }
    // Compares the whole text and searches only the rows that exist now, so an item that is
    // filtered out or not yet built gives null. Callers assert on the result before using it.
    static ClipboardRow* rowOf(ClipboardPane& view, const QString& text) {
        for (ClipboardRow* row : view.rows())
            if (row->item().text() == text)
                return row;
        return nullptr;
    }

    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    // Declared ahead of both monitors, since members are built in this order and destroyed in
    // reverse: the monitors' platform lambdas point into this object, so it must exist before them
    // and go after them.
    PaneDesktop m_desktop;
    ClipboardMonitor m_clipboard;
    std::unique_ptr<ClipboardMonitor> m_owned;
    ClipboardHistory m_history;
    int m_uses = 0;
};

// The paused case also has two items and can paste, which proves that pausing outranks the count.
// In the empty messages only a truly empty query gets the introduction; two spaces count as a
// query and are quoted back untrimmed.
TEST(ClipboardPaneText, StatusAndEmptyMessages) {
    ClipboardHistory two;
    two.record(u"a"_s, 1, std::nullopt);
    two.record(u"b"_s, 5, std::nullopt);
    const struct {
        const char* name;
        ClipboardHistory history;
        bool paused;
        bool canPaste;
        QString status;
    } cases[] = {
        {"empty", {}, false, true, u"Recording what you copy"_s},
        {"paused wins", two, true, true, u"Paused · copies aren’t recorded"_s},
        {"pasting", two, false, true, u"2 items · click to paste"_s},
        {"copying", two, false, false, u"2 items · click to copy"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardPane::status(c.history, c.paused, c.canPaste), c.status) << c.name;
    EXPECT_EQ(ClipboardPane::emptyMessage(QString()),
              u"Text you copy appears here. Passwords from password managers are never recorded."_s);
    EXPECT_EQ(ClipboardPane::emptyMessage(u"x"_s), u"Nothing you copied matches “x”."_s);
    EXPECT_EQ(ClipboardPane::emptyMessage(u"  "_s), u"Nothing you copied matches “  ”."_s);
}

// A missing app name drops out of the detail line together with its separator, and the line count
// is added for multi-line text. "a\nb\nc\n" is 3 lines because the final newline ends the third
// line and does not start a fourth.
TEST(ClipboardRowText, DetailLineAndSmartActions) {
    const auto item = [](const QString& text, double minutesAgo, std::optional<QString> app) {
        return ClipboardItem(QUuid::createUuid(), text, kPaneNow - minutesAgo * 60, false, std::move(app));
    };
    EXPECT_EQ(ClipboardRow::detail(item(u"one line"_s, 5, u"Firefox ESR"_s), kPaneNow),
              u"Firefox ESR · 5 minutes ago"_s);
    EXPECT_EQ(ClipboardRow::detail(item(u"a\nb\nc\n"_s, 60 * 24, std::nullopt), kPaneNow), u"yesterday · 3 lines"_s);

    using Kind = ClipboardRow::SmartAction::Kind;
    // The colour is read as hex pairs: ff is 255, 80 is 128, 00 is 0. The link case has a space
    // before it and a newline after it, and both must be gone from the address that is opened. The
    // last two cases make sure ordinary prose and code get no action.
    const struct {
        QString text;
        std::optional<ClipboardRow::SmartAction> action;
    } cases[] = {
        {u"#ff8000"_s, ClipboardRow::SmartAction{Kind::copyColor, u"Copy as rgb(255, 128, 0)"_s, u"eyedropper"_s,
                                                 u"rgb(255, 128, 0)"_s}},
        {u" https://example.org/a?b=1 \n"_s,
         ClipboardRow::SmartAction{Kind::openLink, u"Open link"_s, u"arrow.up.right"_s, u"https://example.org/a?b=1"_s}},
        {u"ada@example.org"_s, ClipboardRow::SmartAction{Kind::writeEmail, u"Write email"_s, u"square.and.pencil"_s,
                                                         u"mailto:ada@example.org"_s}},
        {u"plain words"_s, std::nullopt},
        {u"int main() {\n    return 0;\n}"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardRow::smartAction(item(c.text, 1, std::nullopt)), c.action) << c.text.toStdString();
}

TEST(RelativeTimeTextTest, NamesTheLargestUnit) {
    // Values sit on or near the points where the unit changes: 59 is still seconds while 60 is
    // already a minute. A negative age, meaning a time ahead of now, reads "now", as does anything
    // under a second. Larger units round down, so 15 days are 2 weeks and 800 days are 2 years,
    // and a single day, week, month or year has its own wording.
    const struct {
        double ago;
        QString text;
    } cases[] = {
        {-30, u"now"_s},         {0.5, u"now"_s},           {1, u"1 second ago"_s},
        {59, u"59 seconds ago"_s}, {60, u"1 minute ago"_s}, {300, u"5 minutes ago"_s},
        {7200, u"2 hours ago"_s}, {86400, u"yesterday"_s},  {3 * 86400, u"3 days ago"_s},
        {7 * 86400, u"last week"_s}, {15 * 86400, u"2 weeks ago"_s}, {40 * 86400, u"last month"_s},
        {400 * 86400, u"last year"_s}, {800 * 86400, u"2 years ago"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeTimeText::ago(kPaneNow - c.ago, kPaneNow), c.text) << c.ago;
}

// The first pane runs on the monitor that fill() never touched. The later fill() creates a second
// monitor, so the search half of the test needs a new pane.
TEST_F(ClipboardPaneTest, EmptyPausedAndNoMatch) {
    auto view = pane();
    EXPECT_EQ(view->header()->heading().status, u"Recording what you copy"_s);
    ASSERT_NE(view->emptyState(), nullptr);
    EXPECT_TRUE(view->emptyState()->messageLabel()->text().contains(
        u"Text you copy appears here. Passwords from password managers are never recorded."_s));
    EXPECT_FALSE(view->clearButton()->isEnabled());
    // An empty state takes the height the panel gives it.
    view->setMinimumHeight(260);
    look(*view, u"empty"_s);
    // The empty state says it all: no list, so no footer under a list cut to a sliver.
    const auto* footer = view->findChild<QWidget*>(u"clipboardFooter"_s);
    ASSERT_NE(footer, nullptr);
    // isVisibleTo asks whether the footer would show if the pane did, so the answer concerns the
    // footer's own state and not whether the pane is on screen.
    EXPECT_FALSE(footer->isVisibleTo(view.get()));

    clipboard().setPaused(true);
    // Delivers whatever setPaused queued, so that the header and button are read after any pending
    // refresh and not before it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->header()->heading().status, u"Paused · copies aren’t recorded"_s);
    EXPECT_EQ(view->pauseButton()->symbol(), u"play.fill"_s);
    EXPECT_EQ(view->pauseButton()->toolTip(), u"Resume recording copies"_s);
    look(*view, u"paused"_s);

    fill({{u"hello"_s, 3, std::nullopt}});
    auto searched = pane();
    searched->searchField()->setText(u"x"_s);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(searched->emptyState(), nullptr);
    EXPECT_TRUE(searched->emptyState()->messageLabel()->text().contains(u"Nothing you copied matches “x”."_s));
    searched->setMinimumHeight(260);
    look(*searched, u"no-match"_s);
    EXPECT_FALSE(searched->findChild<QWidget*>(u"clipboardFooter"_s)->isVisibleTo(searched.get()));
    // Cleared again, the list and its footer come back whole.
    searched->searchField()->clear();
    QCoreApplication::sendPostedEvents();
    settle(*searched);
    const auto* shown = searched->findChild<QWidget*>(u"clipboardFooter"_s);
    EXPECT_TRUE(shown->isVisibleTo(searched.get()));
    // The label is found by its text. Being visible is not enough: a label narrower than its size
    // hint would have its sentence cut off, hence the width check at the end.
    const QLabel* words = nullptr;
    for (const QLabel* label : shown->findChildren<QLabel*>())
        if (label->text() == u"Passwords from password managers are never recorded."_s)
            words = label;
    ASSERT_NE(words, nullptr);
    EXPECT_GE(words->width(), words->sizeHint().width()) << "the footer is cut";
}

TEST_F(ClipboardPaneTest, SectionsRowsHoverAndTheFooter) {
    fill({{u"#ff8000"_s, 240, u"GIMP"_s},
          {u"https://example.org/docs"_s, 90, u"Firefox ESR"_s},
          {u"git status\ngit add -A\ngit commit"_s, 12, u"Text Editor"_s},
          {u"Quarterly notes"_s, 2, std::nullopt}},
         {u"https://example.org/docs"_s});
    auto view = pane();
    settle(*view);
    EXPECT_EQ(view->header()->heading().status, u"4 items · click to paste"_s);
    EXPECT_EQ(view->sections(), (QStringList{u"Pinned"_s, u"Recent"_s}));
    EXPECT_NE(view->findChild<QWidget*>(u"clipboardFooter"_s), nullptr);
    EXPECT_TRUE(view->clearButton()->isEnabled());

    ClipboardRow* color = rowOf(*view, u"#ff8000"_s);
    ASSERT_NE(color, nullptr);
    // Actions appear only on hover for an unpinned row. This row then has three, its colour action
    // first, and a trailing width of 72, which is 24 for each. The three-line row below reports
    // 48, room for two at that width, although it is not hovered.
    EXPECT_TRUE(color->visibleActions().isEmpty());
    EXPECT_EQ(color->mainButton()->leadingSymbol(), QString());  // the swatch
    color->setHovered(true);
    ASSERT_EQ(color->visibleActions().size(), 3);
    EXPECT_EQ(color->visibleActions().first()->toolTip(), u"Copy as rgb(255, 128, 0)"_s);
    EXPECT_EQ(color->trailingWidth(), 72);

    ClipboardRow* lines = rowOf(*view, u"git status\ngit add -A\ngit commit"_s);
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->mainButton()->detail().endsWith(u" · 3 lines"_s));
    EXPECT_EQ(lines->trailingWidth(), 48);
    EXPECT_EQ(lines->mainButton()->toolTip(), u"git status\ngit add -A\ngit commit"_s);

    // A pinned row not hovered shows only its filled pin.
    ClipboardRow* pinned = rowOf(*view, u"https://example.org/docs"_s);
    ASSERT_NE(pinned, nullptr);
    ASSERT_EQ(pinned->visibleActions().size(), 1);
    EXPECT_EQ(pinned->visibleActions().first()->symbol(), u"pin.fill"_s);
    // The menu depends on the item: "Open link" comes from its text being an address, and "Unpin"
    // takes the place of pinning because it is already pinned.
    EXPECT_EQ(pinned->menuTitles(), (QStringList{u"Paste"_s, QString(), u"Open link"_s, u"Unpin"_s, u"Remove"_s}));
    look(*view, u"sections-hovered-colour"_s);

    // Search narrows the sections; pins stay through Clear.
    view->searchField()->setText(u"git"_s);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->sections(), QStringList{u"Recent"_s});
    // Clear is pressed while the search shows only the git item, yet it removes every unpinned
    // item. Emptying the search afterwards brings back the Pinned section alone, so the colour and
    // the notes went too. With only pins left, the button turns itself off.
    view->clearButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->sections(), QStringList());
    view->searchField()->clear();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->sections(), QStringList{u"Pinned"_s});
    EXPECT_FALSE(view->clearButton()->isEnabled());
}

TEST_F(ClipboardPaneTest, CurtainedRowsHideTheirText) {
    fill({{u"#ff8000"_s, 5, u"GIMP"_s}, {u"secret plan"_s, 1, u"Text Editor"_s}});
    auto view = pane();
    ViewContext context;
    context.setCurtain(Curtain(CurtainLevel::details, {}, u"Show Until Call Ends"_s));
    // Attached after the pane has built its rows, so this also checks that existing rows pick up a
    // curtain and not only rows created under one.
    ViewContext::attach(view.get(), &context);
    // Shown, the pane and its rows follow the context they are now in.
    settle(*view);
    ClipboardRow* color = rowOf(*view, u"#ff8000"_s);
    ASSERT_NE(color, nullptr);
    EXPECT_TRUE(color->mainButton()->curtained());
    // Uncurtained, this row has no symbol because it draws a swatch of the copied colour. Under
    // the curtain a generic palette replaces it, since the swatch would give the content away just
    // as the text, tooltip or accessible name would.
    EXPECT_EQ(color->mainButton()->leadingSymbol(), u"paintpalette"_s);
    EXPECT_EQ(color->mainButton()->toolTip(), QString());
    EXPECT_EQ(color->mainButton()->accessibleName(), u"Hidden"_s);
    // Counts and sections stay.
    EXPECT_EQ(view->header()->heading().status, u"2 items · click to paste"_s);
    EXPECT_EQ(view->sections(), QStringList{u"Recent"_s});
    look(*view, u"curtained"_s);
}

// The click must leave everything untouched until it is answered: no use counted, nothing written.
// Cancelling then has to clear both the view's confirmation and the monitor's pending paste, while
// the item itself stays in the list.
TEST_F(ClipboardPaneTest, ARiskyPasteWaitsAndCancelWritesNothing) {
    fill({{u"make clean\nmake\nmake install\n"_s, 1, u"Text Editor"_s}});
    clipboard().pasteTarget = kPaneTerminal;
    auto view = pane();
    view->rows().first()->mainButton()->click();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view->confirmation(), nullptr);
    EXPECT_EQ(m_uses, 0);
    EXPECT_TRUE(m_desktop.written.isEmpty());
    EXPECT_EQ(view->confirmation()->titleLabel()->text(), u"Paste 3 lines into GNOME Terminal?"_s);
    EXPECT_EQ(view->confirmation()->detailLabel()->text(), u"A terminal can run each line as soon as it arrives."_s);
    EXPECT_EQ(view->confirmation()->keyHint()->text(), u"Ctrl+Return"_s);
    look(*view, u"confirmation-lines"_s);

    view->confirmation()->cancelButton()->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_FALSE(clipboard().pendingPaste().has_value());
    EXPECT_TRUE(m_desktop.written.isEmpty());
    EXPECT_EQ(view->rows().size(), 1);
}

TEST_F(ClipboardPaneTest, CtrlReturnPastesLikeThePasteButton) {
    fill({{u"echo \u202Egnp.exe\n"_s, 1, std::nullopt}});
    clipboard().pasteTarget = kPaneTerminal;
    auto view = pane();
    view->show();
    // Qt gives keyboard focus and window shortcuts to the active window only, so the key presses
    // further down depend on this.
    QApplication::setActiveWindow(view.get());
    view->rows().first()->mainButton()->click();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view->confirmation(), nullptr);
    EXPECT_EQ(view->confirmation()->titleLabel()->text(), u"Paste 1 line into GNOME Terminal?"_s);
    EXPECT_EQ(view->confirmation()->detailLabel()->text(),
              u"Contains hidden direction characters, shown here as ⟨…⟩."_s);
    // The override is spelled out as a visible mark, and the leading U+200E, a left-to-right mark,
    // sets the direction in which the shown text is laid out. Both belong to the display only: the
    // text written in the end is the copied original, override included.
    EXPECT_TRUE(view->confirmation()->textLabel()->text().contains(u"⟨RLO⟩"_s));
    EXPECT_TRUE(view->confirmation()->textLabel()->text().startsWith(QChar(0x200E)));
    look(*view, u"confirmation-bidi"_s);

    // Plain Return confirms nothing; Ctrl+Return does.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(m_desktop.written.isEmpty());
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(m_uses, 1);
    EXPECT_EQ(m_desktop.written, QStringList{u"echo \u202Egnp.exe\n"_s});
}

// The pinned item is the oldest of the three, so choosing it first shows that pins outrank age.
TEST_F(ClipboardPaneTest, ReturnInTheSearchUsesTheFirstPinThenTheFirstRecentButNotWhileComposing) {
    fill({{u"pinned one"_s, 9, std::nullopt}, {u"older"_s, 5, std::nullopt}, {u"newest"_s, 1, std::nullopt}},
         {u"pinned one"_s});
    auto view = pane();
    // While an input method is composing, Return belongs to it and accepts the composed text, so
    // it must not paste anything as well.
    clipboard().returnCommitsComposition = true;
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(m_uses, 0);
    EXPECT_TRUE(m_desktop.written.isEmpty());

    clipboard().returnCommitsComposition = false;
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(m_desktop.written, QStringList{u"pinned one"_s});
    // No events are processed between changing the query and pressing Return, so the key has to
    // act on the new query at once. "old" matches only "older", which is used although "newest" is
    // more recent.
    view->searchField()->setText(u"old"_s);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(m_desktop.written, (QStringList{u"pinned one"_s, u"older"_s}));
    EXPECT_EQ(m_uses, 2);
}

TEST_F(ClipboardPaneTest, BuildsItsRowsOnceWhenMade) {
    fill({{u"first"_s, 3, std::nullopt}, {u"second"_s, 2, std::nullopt}, {u"third"_s, 1, std::nullopt}});
    auto view = pane();
    // A QPointer turns null when its row is destroyed. With plain pointers, a new row placed at a
    // freed address could pass for the old one and hide a rebuild.
    QList<QPointer<ClipboardRow>> made;
    for (ClipboardRow* row : view->rows())
        made << row;
    ASSERT_EQ(made.size(), 3);
    settle(*view);
    QList<QPointer<ClipboardRow>> shown;
    for (ClipboardRow* row : view->rows())
        shown << row;
    EXPECT_EQ(shown, made);
}

// A full history: only the rows near the view are built, the list keeps its whole
// height, and scrolling or Tab builds the rest in order.
TEST_F(ClipboardPaneTest, AFullHistoryBuildsTheRowsNearTheView) {
    QList<std::tuple<QString, double, std::optional<QString>>> texts;
    // Index 0 is the oldest and the last index is one minute old. Every fourth text has three
    // lines, so the list mixes both kinds of row; index 5 is a plain one and can be pinned by its
    // simple text.
    for (int index = 0; index < int(ClipboardHistory::capacity); ++index)
        texts.append({index % 4 == 0 ? u"int f%1() {\n    return 0;\n}"_s.arg(index) : u"copied text %1"_s.arg(index),
                      double(ClipboardHistory::capacity - index), u"Notes"_s});
    fill(texts, {u"copied text 5"_s});
    auto view = pane();
    view->resize(kPaneWidth, 420);
    settle(*view);
    const qsizetype built = view->rows().size();
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 40);
    EXPECT_EQ(view->sections(), (QStringList{u"Pinned"_s, u"Recent"_s}));
    auto* scroll = view->findChild<ModuleScroll*>();
    ASSERT_NE(scroll, nullptr);
    // Taken while only a few rows exist, and compared at the end with the height once all of them
    // are built. A difference would make the scroll bar jump as rows are filled in.
    const int whole = scroll->widget()->sizeHint().height();

    // Tab walks the rows in the list's order, beyond those built at first.
    QApplication::setActiveWindow(view.get());
    view->searchField()->setFocus();
    // Collects the names of the row buttons that receive focus and skips other stops. The loop
    // aims for ten more rows than were built at first, so Tab has to cause new rows to be built;
    // the limit on presses keeps a stuck focus from looping forever.
    QStringList order;
    // The pinned row's pin takes the focus too.
    for (int press = 0; press < 3 * int(built) && order.size() < built + 10; ++press) {
        ASSERT_NE(QApplication::focusWidget(), nullptr) << press;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (auto* focused = qobject_cast<ClipboardRowButton*>(QApplication::focusWidget()))
            order << focused->accessibleName();
    }
    const QList<ClipboardItem> items = clipboard().history().search(QString());
    // The pinned item leads the list, so it is put first by hand and passed over in the loop. The
    // remaining names follow the history's order, up to as many as Tab reached.
    QStringList expected{u"copied text 5"_s};
    for (const ClipboardItem& item : items)
        if (!item.pinned() && expected.size() < order.size())
            expected << item.preview();
    EXPECT_EQ(order, expected);

    // Jumping to the end builds further rows, which can take several rounds. The limit of 100
    // steps ends the loop if rows stop arriving, and the size check after it then fails.
    for (int step = 0; step < 100 && view->rows().size() < items.size(); ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view->rows().size(), items.size());
    EXPECT_EQ(view->rows().last()->item().text(), items.last().text());
    // The space that stood in for the rows was as tall as the rows are.
    EXPECT_EQ(scroll->widget()->sizeHint().height(), whole);
}

// Typed keys search only the items the query can still match, and the list is rebuilt
// only when what it shows changes.
TEST_F(ClipboardPaneTest, EachKeySearchesOnlyWhereTheQueryCanStillMatch) {
    QList<std::tuple<QString, double, std::optional<QString>>> texts;
    // Gives 30 texts starting "deploy script" and 30 starting "design review". They share "de" and
    // part at the third letter, and that is where the expected counts drop from 60 to 30.
    for (int index = 0; index < 60; ++index)
        texts.append({index % 2 == 0 ? u"deploy script %1"_s.arg(index) : u"design review %1"_s.arg(index),
                      double(60 - index), index % 3 == 0 ? std::optional(u"Terminal"_s) : std::nullopt});
    fill(texts);
    auto view = pane();
    view->resize(kPaneWidth, 420);
    settle(*view);
    QApplication::setActiveWindow(view.get());
    view->searchField()->setFocus();
    struct Key {
        Qt::Key key;
        qsizetype searched;
        qsizetype shown;  // items found; 0 shows the empty state
        bool rebuilt;
    };
    // A longer query can only match what the shorter one found, so typing searches the previous
    // finds: 30 for "desi", none after "desix" found 0. A shorter query keeps the previous finds
    // and searches just the rest: going back from "desi" to "des" looks into 60 − 30 = 30 items,
    // all deploy scripts, finds nothing new, and so the rows stay.
    const QList<Key> keys = {
        {Qt::Key_D, 60, 60, false},          // every item holds "d": the rows stay
        {Qt::Key_E, 60, 60, false},
        {Qt::Key_S, 60, 30, true},           // "des": the designs
        {Qt::Key_I, 30, 30, false},          // only the designs are looked into
        {Qt::Key_X, 30, 0, true},
        {Qt::Key_Y, 0, 0, false},            // nothing left to look into
        {Qt::Key_Backspace, 60, 0, false},   // "desix": what "desixy" did not find
        {Qt::Key_Backspace, 60, 30, true},   // "desi"
        {Qt::Key_Backspace, 30, 30, false},  // "des": only what "desi" did not find
    };
    for (const Key& key : keys) {
        QList<QPointer<ClipboardRow>> before;
        for (ClipboardRow* row : view->rows())
            before << row;
        QTest::keyClick(view->searchField(), key.key);
        QCoreApplication::processEvents();
        // processEvents can leave deleteLater requests waiting. Sending them here destroys dropped
        // rows now, so their QPointers in `before` turn null and a rebuild shows up in the
        // comparison.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString query = view->searchField()->text();
        EXPECT_EQ(view->search().lastSearched(), key.searched) << query.toStdString();
        EXPECT_EQ(view->emptyState() != nullptr, key.shown == 0) << query.toStdString();
        if (key.shown > 0) {
            EXPECT_EQ(view->sections(), QStringList{u"Recent"_s}) << query.toStdString();
        }
        QList<QPointer<ClipboardRow>> after;
        for (ClipboardRow* row : view->rows())
            after << row;
        EXPECT_EQ(after != before, key.rebuilt) << query.toStdString();
        // A direct search of the whole history serves as the reference, so items lost by the
        // pane's narrowed search would show up as a different first row.
        const QList<ClipboardItem> expected = clipboard().history().search(query);
        EXPECT_EQ(expected.size(), key.shown) << query.toStdString();
        if (!after.isEmpty()) {
            EXPECT_EQ(after.first()->item().text(), expected.first().text()) << query.toStdString();
        }
    }
}

// The same kind of text and target makes a paste wait for confirmation elsewhere. Here no keys can
// be sent to the terminal, so a click only fills the clipboard: it is written at once, counted as
// a use, and nothing is asked.
TEST_F(ClipboardPaneTest, WithoutXTestRowsCopyAndNothingAsks) {
    m_desktop.xtest = false;
    fill({{u"a\nb\nc"_s, 1, std::nullopt}});
    clipboard().pasteTarget = kPaneTerminal;
    auto view = pane();
    EXPECT_EQ(view->header()->heading().status, u"1 item · click to copy"_s);
    ClipboardRow* row = view->rows().first();
    EXPECT_EQ(row->menuTitles().first(), u"Copy"_s);
    EXPECT_TRUE(row->mainButton()->accessibleDescription().contains(u"Copies this to the clipboard"_s));
    look(*view, u"copy-only"_s);
    view->rows().first()->mainButton()->click();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_EQ(m_uses, 1);
    EXPECT_EQ(m_desktop.written, QStringList{u"a\nb\nc"_s});
}

}  // namespace
}  // namespace quillmoor
