// The real program in a temporary home on an X server of the test's own, ended the ways a
// desktop ends it: a Today item, a copy and a note made just before, then SIGHUP (a closed
// terminal, a session scope stopped), SIGTERM, the X server killed (a logout, XWayland
// gone) or SIGKILL. Whatever no handler sees may cost the last moments; everything else is
// on disk afterwards.

#include <sys/prctl.h>

#include <csignal>
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include "core/foundation/preferences.h"
#include "core/modules/module_settings.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"
#include "support/x11_client.h"
#include "support/x_test_server.h"

namespace quillmoor {
namespace {

constexpr int kHangGuard = 60'000;

// An X server for one launch, which the test may kill as a logout does.
class EndingServer {
public:
    EndingServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.start(xvfb, testing::xvfbArguments());
        QByteArray number;
        QDeadlineTimer guard(kHangGuard);
        while (!number.contains('\n') && m_server.waitForReadyRead(int(guard.remainingTime())))
            number += m_server.readAllStandardOutput();
        if (number.contains('\n'))
            m_display = u':' + QString::fromLatin1(number.trimmed());
    }
    ~EndingServer() { kill(); }
    EndingServer(const EndingServer&) = delete;
    EndingServer& operator=(const EndingServer&) = delete;

    // Empty when no server started.
    const QString& display() const { return m_display; }
    void kill() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished(kHangGuard);
    }

private:
    QProcess m_server;
    QString m_display;
};

// The test's own client of that server: who has the keyboard, typing through XTest, and a
// ping that the app answers only once it has handled every event sent to it before.
class EndingDisplay : public testing::X11Client {
public:
    explicit EndingDisplay(const QString& display)
        : X11Client(display.toLatin1().constData()) {
        if (!ok())
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
        // Qt answers a ping to the root window, for those who hear its structure's events.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection(), m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection());
    }

    // Types lower-case letters and spaces, then the keys given by keysym.
    bool type(const QString& text, std::initializer_list<xcb_keysym_t> then = {}) const {
        std::vector<xcb_keysym_t> keys;
        for (const QChar c : text)
            keys.push_back(xcb_keysym_t(c.unicode()));
        keys.insert(keys.end(), then);
        return X11Client::type(keys.cbegin(), keys.cend());
    }

    // The pixels of the window's row `down` pixels below its top; empty when unreadable.
    QByteArray row(xcb_window_t window, int down) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
        if (!geometry)
            return {};
        const uint16_t width = geometry->width;
        free(geometry);
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection(),
            xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, int16_t(down), width, 1, ~0u),
            nullptr);
        if (!image)
            return {};
        const QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                xcb_get_image_data_length(image));
        free(image);
        return pixels;
    }

    // Waits until the row shows something and stays the same over a few of the app's
    // turns (its opening has settled).
    bool settled(xcb_window_t window, int down) {
        QByteArray last;
        int same = 0;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kHangGuard) {  // wait: hang guard
            if (!pinged(window))
                return false;
            const QByteArray now = row(window, down);
            const bool drawn = std::any_of(now.cbegin(), now.cend(), [](char c) { return c != 0; });
            same = drawn && now == last ? same + 1 : 0;
            if (same >= 20)
                return true;
            last = now;
        }
        return false;
    }

    // A click at the horizontal centre of `window`, `down` pixels below its top.
    bool click(xcb_window_t window, int down) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
        if (!geometry)
            return false;
        const int x = geometry->x + geometry->width / 2;
        const int y = geometry->y + down;
        free(geometry);
        xcb_test_fake_input(connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(x), int16_t(y), 0);
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)})
            xcb_test_fake_input(connection(), type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection());
        return true;
    }

    // Pings `window` and waits for its answer: by then the app has handled what the server
    // sent it before the ping (the keys typed so far).
    bool pinged(xcb_window_t window) {
        const uint32_t stamp = ++m_stamp;
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = window;
        ping.type = atom("WM_PROTOCOLS");
        ping.data.data32[0] = atom("_NET_WM_PING");
        ping.data.data32[1] = stamp;
        ping.data.data32[2] = window;
        xcb_send_event(connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
        xcb_flush(connection());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kHangGuard) {  // wait: hang guard
            xcb_generic_event_t* event = xcb_poll_for_event(connection());
            if (!event) {
                if (!ok())
                    return false;
                QTest::qWait(10);  // wait: poll
                continue;
            }
            const bool answer = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[1] == stamp;
            free(event);
            if (answer)
                return true;
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name) { return testing::x11Atom(connection(), name); }

    xcb_window_t m_root = XCB_NONE;
    uint32_t m_stamp = 0;
};

enum class Ending : quint8 { hangUp, terminate, serverGone, killed };

struct EndingCase {
    const char* name;
    Ending ending;
};

class AppEndingX11Test : public ::testing::TestWithParam<EndingCase> {};

// Waits until `done` holds; false when a minute passes or the program ends first.
template <typename Done>
bool endingWaitFor(Done done, const QProcess& program) {
    bool held = false;
    return QTest::qWaitFor([&] { return (held = done()) || program.state() != QProcess::Running; }, kHangGuard) &&
           held;
}

QByteArray endingRead(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_P(AppEndingX11Test, WhatTheUserDidJustBeforeTheEndIsOnDisk) {
    const EndingCase ending = GetParam();
    const testing::HangGuard guard("the app's ending", std::chrono::minutes(3));
    EndingServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "Skipped: no X display (Xvfb could not start)";
    EndingDisplay display(server.display());
    ASSERT_TRUE(display.ok());

    // A home whose user finished the welcome and keeps Today, the clipboard and notes.
    testing::TempHome home;
    {
        Preferences defaults;
        defaults.setValue("welcomeCompleted", true);
        QuillmoorModuleSettings({QuillmoorModuleID::today, QuillmoorModuleID::clipboard, QuillmoorModuleID::notes})
            .save(defaults);
    }
    const QString runtime = home.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "WAYLAND_DISPLAY", "QUILLMOOR_PERSPECTIVE_PREVIEW", "SESSION_MANAGER"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No bus or sound server of the desktop the tests run on.
    const QString nowhere = QStringLiteral("unix:path=") + runtime + QStringLiteral("/none");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), nowhere);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), nowhere);
    environment.insert(QStringLiteral("PULSE_SERVER"), nowhere);

    const auto launch = [&](QProcess& program, const QString& link) {
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        // Gone with the test; hang-ups reach it as they reach a program a desktop starts.
        program.setChildProcessModifier([] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::signal(SIGHUP, SIG_DFL);
        });
        program.start(QStringLiteral(QUILLMOOR_APP_PATH), {link});
        return program.waitForStarted(kHangGuard);
    };
    QProcess app;
    QByteArray log;
    const auto appLog = [&]() -> const QByteArray& { return log += app.readAll(); };
    ASSERT_TRUE(launch(app, QStringLiteral("quillmoor://open/today")));
    const auto endApp = [&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(kHangGuard);
        }
        return appLog().toStdString();
    };
    const auto appWindow = [&]() -> std::optional<xcb_window_t> {
        const auto focus = display.focused();
        return focus && focus->second == app.processId() ? std::optional(focus->first) : std::nullopt;
    };
    std::optional<xcb_window_t> window;
    if (!endingWaitFor([&] { return (window = appWindow()).has_value(); }, app))
        FAIL() << "the panel never took the keyboard: " << endApp();

    const QString preferences = home.path() + QStringLiteral("/.config/Quillmoor/app.quillmoor.conf");
    const QString clipboard = home.path() + QStringLiteral("/.local/share/Quillmoor/clipboard.json");
    const auto stored = [&](const QByteArray& text) { return endingRead(preferences).contains(text); };
    const QByteArray task = "ship the release";
    const QByteArray copied = "the copied line";
    const QByteArray begun = "call the printer";
    const QByteArray note = "call the printer people about the toner";

    // A Today item: a click in the new task's field (the first row under the morning
    // card, at the panel's centre), the task typed, Return. It is stored at once.
    ASSERT_TRUE(display.settled(*window, 226)) << "the panel never settled: " << endApp();
    ASSERT_TRUE(display.click(*window, 226));
    ASSERT_TRUE(display.type(QString::fromLatin1(task), {0xff0d}));
    if (!endingWaitFor([&] { return stored(task); }, app))
        FAIL() << "the Today item never reached the preferences (is its field where the test clicks?): " << endApp();

    // The Notes pane, opened by a second launch's link; the note's first words are saved
    // after their pause, which shows that the editor has the keys.
    QProcess second;
    ASSERT_TRUE(launch(second, QStringLiteral("quillmoor://open/notes")));
    ASSERT_TRUE(second.waitForFinished(kHangGuard));
    ASSERT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    if (!endingWaitFor([&] { return appLog().contains("Opening quillmoor://open/notes"); }, app))
        FAIL() << "the link never reached the app: " << endApp();
    ASSERT_TRUE(display.pinged(*window)) << endApp();
    ASSERT_TRUE(display.type(QString::fromLatin1(begun)));
    if (!endingWaitFor([&] { return stored(begun); }, app))
        FAIL() << "the note's first words never reached the preferences: " << endApp();

    // Then, just before the end, a copy in another program and the rest of the note.
    QProcess owner;
    owner.setProcessEnvironment(environment);
    owner.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    owner.start(QStringLiteral(QUILLMOOR_CLIPBOARD_OWNER),
                {QStringLiteral("--tell"), QStringLiteral("--text"), QString::fromLatin1(copied)});
    QByteArray told;
    if (!endingWaitFor(
            [&] {
                owner.waitForReadyRead(10);  // wait: poll
                return (told += owner.readAllStandardOutput()).contains("served");
            },
            app))
        FAIL() << "the app never read the copy: " << endApp();
    ASSERT_TRUE(display.type(QString::fromLatin1(note.mid(begun.size()))));
    ASSERT_TRUE(display.pinged(*window)) << endApp();

    switch (ending.ending) {
    case Ending::hangUp:
        ::kill(pid_t(app.processId()), SIGHUP);
        break;
    case Ending::terminate:
        ::kill(pid_t(app.processId()), SIGTERM);
        break;
    case Ending::serverGone:
        server.kill();
        break;
    case Ending::killed: {
        // Nothing sees this ending: what was done reaches the disk by itself, soon.
        QElapsedTimer since;
        since.start();
        const auto kept = [&] { return stored(note) && endingRead(clipboard).contains(copied); };
        if (!endingWaitFor(kept, app))
            FAIL() << "not on disk while the app ran: " << endApp();
        std::printf("On disk %lld ms after the last key\n", qint64(since.elapsed()));
        ::kill(pid_t(app.processId()), SIGKILL);
        break;
    }
    }
    ASSERT_TRUE(app.waitForFinished(kHangGuard)) << endApp();
    const std::string ended = endApp();
    if (ending.ending != Ending::killed) {
        // Ended, not crashed: the signals through the quit path, a lost server through Qt's exit.
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << ended;
        EXPECT_EQ(app.exitCode(), ending.ending == Ending::serverGone ? 1 : 0) << ended;
    }
    owner.kill();
    owner.waitForFinished(kHangGuard);

    EXPECT_TRUE(stored(task)) << "the Today item\n" << ended;
    EXPECT_TRUE(stored(note)) << "the note\n" << ended;
    EXPECT_TRUE(endingRead(clipboard).contains(copied)) << "the copy\n" << ended;
}

INSTANTIATE_TEST_SUITE_P(Endings, AppEndingX11Test,
                         ::testing::Values(EndingCase{"SIGHUP", Ending::hangUp}, EndingCase{"SIGTERM", Ending::terminate},
                                           EndingCase{"XServerGone", Ending::serverGone},
                                           EndingCase{"SIGKILL", Ending::killed}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmoor

