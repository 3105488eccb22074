// The clipboard monitor and the paste on a real X server: another process owns
// CLIPBOARD, and a window of the test's own stands in for the application in front.

#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/platform/own_pasteboard.h"
#include "app/platform/x11_clipboard_reader.h"
#include "app/platform/x11_connection.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr double kX11Start = 1'800'000'000;

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Another process owning CLIPBOARD with the given offer, until the object goes.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QStringList& arguments, const QByteArray& repeat = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!repeat.isEmpty())
            environment.insert(u"CLIPBOARD_OWNER_REPEAT"_s, QString::fromLatin1(repeat));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QUILLMOOR_CLIPBOARD_OWNER), arguments);
        testing::HangGuard guard("the clipboard owner's start");
        m_process.waitForStarted(-1);
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);  // wait: poll
    }
    ~ClipboardOwner() {
        m_process.kill();
        m_process.waitForFinished(-1);
    }

private:
    QProcess m_process;
};

// A window of the test's own connection, named by WM_CLASS and made the active one the
// way a window manager would; it logs the keys it receives.
class FrontWindow {
public:
    FrontWindow(const QByteArray& instance, const QByteArray& className) {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const quint32 mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const QByteArray wmClass = instance + '\0' + className + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            wmClass.size(), wmClass.constData());
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        sync();
    }
    ~FrontWindow() {
        xcb_destroy_window(m_connection, m_window);
        xcb_disconnect(m_connection);
    }

    xcb_window_t id() const { return m_window; }

    // Names another client's window active, as a window manager would.
    static void activateExisting(xcb_window_t window) {
        xcb_connection_t* connection = X11Connection::get();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, X11Connection::root(),
                            atomNamed(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    void activate() {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atomNamed(m_connection, "_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &m_window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        sync();
    }

    // The key presses delivered so far, as (keysym, state): after the sender's requests
    // reached the server, one round trip here brings every event they caused.
    QList<std::pair<xcb_keysym_t, quint16>> presses() {
        sync();
        QList<std::pair<xcb_keysym_t, quint16>> keys;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                keys << std::pair(xcb_key_symbols_get_keysym(symbols, press->detail, 0), press->state);
            }
            free(event);
        }
        xcb_key_symbols_free(symbols);
        return keys;
    }

    // Reads PRIMARY as UTF-8 text, the way xterm does when Shift+Insert reaches it. The
    // owner may be this very process, so the GUI thread keeps turning while it waits.
    std::optional<QByteArray> pastePrimary() {
        const xcb_atom_t primary = XCB_ATOM_PRIMARY;
        const xcb_atom_t property = atomNamed(m_connection, "QUILLMOOR_TEST_PASTE");
        xcb_convert_selection(m_connection, m_window, primary, atomNamed(m_connection, "UTF8_STRING"), property,
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        testing::HangGuard guard("the selection owner's answer");
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool answer = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                const bool refused =
                    answer && reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
                free(event);
                if (!answer)
                    continue;
                if (refused)
                    return std::nullopt;
                auto* reply = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 1, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                    nullptr);
                const QByteArray text = reply ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                                           xcb_get_property_value_length(reply))
                                              : QByteArray();
                free(reply);
                return text;
            }
        }
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// PRIMARY's text as another application reads it now, read on a thread of its own
// while the GUI thread (which may own PRIMARY) turns.
std::optional<QString> primaryText() {
    auto read = std::async(std::launch::async, [] {
        return X11ClipboardReader::read({}, X11ClipboardReader::stepTimeoutMs, QByteArrayLiteral("PRIMARY"));
    });
    while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto offer = read.get();
    return offer ? offer->text : std::nullopt;
}

// Waits for PRIMARY to hold `text`, a minute at most.
bool primaryBecomes(const QString& text) {
    QElapsedTimer waited;
    waited.start();
    bool held = false;
    while (!(held = primaryText() == text) && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return held;
}

void syncQtConnection() {
    if (xcb_connection_t* connection = X11Connection::get())
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

class ClipboardX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!X11Connection::get())
            GTEST_SKIP() << "no X connection";
        OwnPasteboard::changeCount().reset();
        (void)OwnPasteboard::currentChangeCount();
    }

    // The desktop's own platform on a clock the test moves, polling as where the server
    // announces no changes. The change count is Qt's plus the test's own bumps: whether
    // Qt also counts an owner's exit depends on timing, so the test says itself when a
    // new owner is in place.
    std::unique_ptr<ClipboardMonitor> monitor() {
        ClipboardMonitor::Platform platform = ClipboardMonitor::systemPlatform();
        platform.changeCount = [bumps = m_bumps] { return OwnPasteboard::currentChangeCount() + *bumps; };
        platform.watchChanges = {};
        return monitorOn(std::move(platform));
    }
    // A monitor once its first read of the file has ended: a save asked for before that
    // waits for the load, and would not be on the file thread when the test waits there.
    std::unique_ptr<ClipboardMonitor> monitorOn(ClipboardMonitor::Platform platform) {
        platform.timers = m_timers;
        platform.clock = [timers = m_timers] { return timers->now(); };
        platform.presence = {};
        auto clipboard = std::make_unique<ClipboardMonitor>(m_home.path(), m_defaults, ClipboardMonitor::HistoryReader(),
                                                            std::move(platform));
        testing::HangGuard guard("the monitor's first load");
        while (clipboard->loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return clipboard;
    }
    // Runs polls until the history holds `count` items.
    void pollUntil(ClipboardMonitor& clipboard, qsizetype count) {
        testing::HangGuard guard("the monitor recording the copy");
        while (clipboard.history().items().size() < count) {
            m_timers->advance(0.75);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Polls once and lets the read finish: a change that records nothing.
    void pollAndSettle(ClipboardMonitor& clipboard) {
        m_timers->advance(0.75);
        testing::HangGuard guard("the read of the owner's offer");
        while (clipboard.reading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(kX11Start);
    std::shared_ptr<int> m_bumps = std::make_shared<int>(0);
};

TEST_F(ClipboardX11Test, TheReaderTakesTheOwnersOffer) {
    {
        ClipboardOwner owner({u"--text"_s, u"grüße aus X"_s});
        const auto offer = X11ClipboardReader::read();
        ASSERT_TRUE(offer.has_value());
        EXPECT_TRUE(offer->types.contains(u"UTF8_STRING"_s));
        EXPECT_EQ(offer->text, u"grüße aus X"_s);
    }
    {
        // Larger than one property: INCR pieces up to the whole text.
        ClipboardOwner owner({u"--text"_s, u"0123456789"_s, u"--incr"_s}, "10000");
        const auto offer = X11ClipboardReader::read();
        ASSERT_TRUE(offer.has_value());
        ASSERT_TRUE(offer->text.has_value());
        EXPECT_EQ(offer->text->size(), 100'000);
    }
    {
        // Past the history's limit the text is not read to its end.
        ClipboardOwner owner({u"--text"_s, u"0123456789"_s, u"--incr"_s}, "13108");
        const auto offer = X11ClipboardReader::read();
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->text, std::nullopt);
    }
    {
        ClipboardOwner owner({u"--text"_s, u"hunter2"_s, u"--hint"_s, u"secret"_s});
        const auto offer = X11ClipboardReader::read();
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->passwordManagerHint, "secret");
        EXPECT_EQ(offer->text, std::nullopt);  // never even fetched
    }
    {
        ClipboardOwner owner({u"--image"_s});
        const auto offer = X11ClipboardReader::read();
        ASSERT_TRUE(offer.has_value());
        EXPECT_TRUE(offer->types.contains(u"image/png"_s));
        EXPECT_EQ(offer->text, std::nullopt);
    }
}

TEST_F(ClipboardX11Test, AnOwnerThatNeverAnswersLeavesTheGuiThreadResponsive) {
    auto clipboard = monitor();
    clipboard->start();
    ClipboardOwner owner({u"--silent"_s});
    ++*m_bumps;
    // The poll hands the read to the worker and returns while the read still waits on the
    // silent owner (a read done in the poll would have ended, its answer taken).
    m_timers->advance(0.75);
    EXPECT_TRUE(clipboard->reading());
    // The GUI thread keeps turning while the worker waits out its bound.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(10);
    QElapsedTimer waited;
    waited.start();
    while (clipboard->reading() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(clipboard->reading()) << "the read never gave up on the silent owner";
    EXPECT_GE(turns, 2) << "the GUI thread's timers did not run while the worker waited";
    EXPECT_TRUE(clipboard->history().items().isEmpty());
    clipboard->stop();
}

TEST_F(ClipboardX11Test, TheMonitorKeepsACopyWithItsSourceAndLeavesOutWhatItMust) {
    FrontWindow browser("Navigator", "firefox-esr");
    FrontWindow keepass("keepassxc", "KeePassXC");
    browser.activate();
    auto clipboard = monitor();
    clipboard->start();

    {
        ClipboardOwner owner({u"--text"_s, u"copied in the browser"_s});
        ++*m_bumps;
        pollUntil(*clipboard, 1);
    }
    const ClipboardItem kept = clipboard->history().items().first();
    EXPECT_EQ(kept.text(), u"copied in the browser"_s);
    EXPECT_EQ(kept.sourceApp(), u"firefox-esr"_s);  // no desktop entry names it here
    m_timers->advance(2);
    ASSERT_TRUE(clipboard->waitForFileJobs());
    const QString file = m_home.path() + u"/clipboard.json"_s;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ClipboardMonitor::read(file), clipboard->history());

    // Not kept: the secret hint, KeePassXC in front, the app's own write.
    {
        ClipboardOwner owner({u"--text"_s, u"hunter2"_s, u"--hint"_s, u"secret"_s});
        ++*m_bumps;
        pollAndSettle(*clipboard);
    }
    keepass.activate();
    {
        ClipboardOwner owner({u"--text"_s, u"vault entry"_s});
        ++*m_bumps;
        pollAndSettle(*clipboard);
    }
    browser.activate();
    // The app's own write: Qt counts it at once.
    clipboard->use(kept, false);
    pollAndSettle(*clipboard);
    ASSERT_EQ(clipboard->history().items().size(), 1);
    EXPECT_EQ(clipboard->history().items().first().text(), u"copied in the browser"_s);

    // A later copy is kept again.
    {
        ClipboardOwner owner({u"--text"_s, u"second copy"_s});
        ++*m_bumps;
        pollUntil(*clipboard, 2);
    }
    clipboard->stop();
}

TEST_F(ClipboardX11Test, ACopyIsSeenWhenTheServerAnnouncesItWithoutAPollTimer) {
    FrontWindow browser("Navigator", "firefox-esr");
    browser.activate();
    // The desktop's platform as the app has it: Xvfb offers XFixes.
    auto clipboard = monitorOn(ClipboardMonitor::systemPlatform());
    clipboard->start();
    ASSERT_EQ(clipboard->pollInterval(), std::nullopt);
    ASSERT_EQ(m_timers->pending(), 0);

    const auto recorded = [&](qsizetype count) {
        testing::HangGuard guard("the announced copy");
        while (clipboard->history().items().size() < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    {
        ClipboardOwner owner({u"--text"_s, u"announced copy"_s});
        recorded(1);
    }
    EXPECT_EQ(clipboard->history().items().first().text(), u"announced copy"_s);
    EXPECT_EQ(clipboard->history().items().first().sourceApp(), u"firefox-esr"_s);
    {
        ClipboardOwner owner({u"--text"_s, u"and another"_s});
        recorded(2);
    }
    EXPECT_EQ(clipboard->history().items().first().text(), u"and another"_s);
    // The clock never moved, and the one wait is the history's write, not a poll.
    EXPECT_EQ(clipboard->pollInterval(), std::nullopt);
    EXPECT_EQ(m_timers->waits(), std::vector<double>{ClipboardMonitor::saveDelay});
    clipboard->stop();
}

TEST_F(ClipboardX11Test, PastesOnlyIntoTheTargetAndAsksBeforeATerminal) {
    const xcb_keysym_t v = 0x0076;
    const quint16 shift = XCB_MOD_MASK_SHIFT;
    const quint16 control = XCB_MOD_MASK_CONTROL;
    const auto pasteOf = [&](FrontWindow& window) -> std::optional<quint16> {
        for (const auto& [keysym, state] : window.presses())
            if (keysym == v)
                return quint16(state & (shift | control));
        return std::nullopt;
    };
    auto clipboard = monitor();
    ASSERT_TRUE(clipboard->canPaste()) << "Xvfb offers XTEST";
    const ClipboardItem threeLines(QUuid::createUuid(), u"cd /tmp\nls\npwd\n"_s, 1, false, std::nullopt);

    FrontWindow editor("gedit", "org.gnome.gedit");
    editor.activate();
    clipboard->pasteTarget = ClipboardMonitor::systemActiveWindow();
    EXPECT_EQ(clipboard->pasteRisk(threeLines), std::nullopt);
    clipboard->use(threeLines, true);
    m_timers->advance(ClipboardMonitor::pasteDelay);
    syncQtConnection();
    EXPECT_EQ(pasteOf(editor), control);

    FrontWindow terminal("gnome-terminal-server", "Gnome-terminal");
    terminal.activate();
    clipboard->pasteTarget = ClipboardMonitor::systemActiveWindow();
    const std::optional<PasteRisk> risk = clipboard->pasteRisk(threeLines);
    ASSERT_TRUE(risk.has_value());
    EXPECT_EQ(risk->lineCount, 3);
    // Confirmed: Ctrl+Shift+V.
    clipboard->use(threeLines, true);
    m_timers->advance(ClipboardMonitor::pasteDelay);
    syncQtConnection();
    EXPECT_EQ(pasteOf(terminal), quint16(control | shift));

    // The app's own window in front is no paste target.
    QWidget own;
    own.show();
    FrontWindow::activateExisting(xcb_window_t(own.winId()));
    EXPECT_EQ(ClipboardMonitor::systemActiveWindow(), std::nullopt);
    terminal.activate();

    // Another window active when the keys are due: nothing is typed anywhere.
    clipboard->use(threeLines, true);
    editor.activate();
    m_timers->advance(ClipboardMonitor::pasteDelay);
    syncQtConnection();
    EXPECT_EQ(pasteOf(terminal), std::nullopt);
    EXPECT_EQ(pasteOf(editor), std::nullopt);
}

TEST_F(ClipboardX11Test, APasteIntoXtermGivesTheUsersSelectionBack) {
    const xcb_keysym_t insert = 0xff63;
    const QString selected = u"words the user selected"_s;
    ClipboardOwner selection({u"--selection"_s, u"PRIMARY"_s, u"--text"_s, selected});
    ASSERT_EQ(primaryText(), selected);
    auto clipboard = monitor();
    ASSERT_TRUE(clipboard->canPaste()) << "Xvfb offers XTEST";
    FrontWindow xterm("xterm", "XTerm");
    xterm.activate();
    clipboard->pasteTarget = ClipboardMonitor::systemActiveWindow();
    const auto pasteKeys = [&] {
        testing::HangGuard guard("the paste keys");
        for (;;) {
            for (const auto& [keysym, state] : xterm.presses())
                if (keysym == insert && (state & XCB_MOD_MASK_SHIFT))
                    return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            m_timers->advance(0.02);
        }
    };

    // xterm pastes PRIMARY on Shift+Insert and gets the item; then the user's words return.
    const ClipboardItem deploy(QUuid::createUuid(), u"make deploy"_s, 1, false, std::nullopt);
    clipboard->use(deploy, true);
    pasteKeys();
    EXPECT_EQ(xterm.pastePrimary(), QByteArray("make deploy"));
    EXPECT_TRUE(primaryBecomes(selected)) << "PRIMARY still holds " << primaryText().value_or(u"nothing"_s).toStdString();

    // A selection the user makes while the text is lent is theirs to keep.
    const ClipboardItem push(QUuid::createUuid(), u"git push"_s, 1, false, std::nullopt);
    clipboard->use(push, true);
    pasteKeys();
    const QString newer = u"newer words"_s;
    ClipboardOwner newerSelection({u"--selection"_s, u"PRIMARY"_s, u"--text"_s, newer});
    m_timers->advance(ClipboardMonitor::primaryLoanSeconds);
    QCoreApplication::processEvents();
    EXPECT_EQ(primaryText(), newer);
}

}  // namespace
}  // namespace quillmoor
