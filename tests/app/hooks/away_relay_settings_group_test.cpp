/*
 * Runs the away relay settings group against a controller, a helper launcher and a temporary home,
 * and checks Claude Code's settings, the presence file and the stored preferences after each
 * choice. A click or begin() starts asynchronous work: either a sheet asks for confirmation or
 * working() turns false with a message, and confirming the sheet carries the change through. The
 * tests wait for these states instead of assuming an order in time. FakePresence plays the screen
 * lock, which decides whether the presence file exists while the relay is on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/away_relay_settings_group.h"
#include "app/views/hooks/away_relay_sheet.h"
#include "app/controllers/hooks/away_relay_controller.h"
#include "app/platform/session_presence.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/hooks/hook_views_test_support.h"
#include "core/foundation/json.h"
#include "support/hang_guard.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing_support::render;
using testing_support::waitUntil;

// A failed stat gives 0, so a missing file cannot pass for one with mode 0600 or 0700.
unsigned mode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
}

// A presence source the test drives.
class FakePresence : public SessionPresence {
public:
    FakePresence() : SessionPresence(nullptr) {}
    // The tests look at the controller straight after this call, so the signal has to reach it
    // synchronously.
    void set(bool away) { Q_EMIT awayChanged(away); }
};

class AwayRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the shell could point Claude Code's settings outside the
        // temporary home.
        qunsetenv("CLAUDE_CONFIG_DIR");
        python = ApprovalHelper::localPython();
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        launcher = testing_support::realLauncher(*python);
        // The controller owns the source; the fixture keeps a bare pointer to drive it, which is
        // valid only while the controller holds that source. The factory has to have run by the
        // end of start(), because a test may use the pointer first thing.
        controller = std::make_unique<AwayRelayController>(Preferences::inMemory(), [this] {
            auto source = std::make_unique<FakePresence>();
            presence = source.get();
            return std::unique_ptr<SessionPresence>(std::move(source));
        });
        controller->start();
        // Turning the relay on must not touch an installed approval hook; TurnOnThenOff compares
        // the script with these bytes afterwards.
        hookBefore = "#!/usr/bin/env python3\n# an older hook, left alone\n"_ba;
        write(u".quillmoor/bin/quillmoor-approval-hook.py"_s, hookBefore);
        host.resize(640, 520);
        (new QVBoxLayout(&host))->addStretch(1);
    }
    void TearDown() override {
        // TearDown also runs after SetUp skipped for lack of Python, and then there is no
        // controller yet.
        if (controller)
            controller->stop();
    }

    QString file(const QString& relative) const { return home.path() + u'/' + relative; }
    // A file that cannot be opened reads as a marker text, so a test can tell a missing file from
    // an empty one.
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // A failed assertion here returns from write() alone; the calling test runs on with the
    // failure recorded.
    void write(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Inserts the group before the stretch that SetUp added: with just the stretch in the layout,
    // count() - 1 is 0. The host widget becomes the group's parent and so deletes it, unless a
    // test does so first.
    AwayRelaySettingsGroup* group(bool diagnostic = false) {
        AwayRelaySettingsGroup::Options o;
        o.diagnostic = diagnostic;
        o.controller = controller.get();
        o.launcher = launcher;
        auto* result = new AwayRelaySettingsGroup(std::move(o), &host);
        static_cast<QVBoxLayout*>(host.layout())->insertWidget(host.layout()->count() - 1, result);
        // Shown because isVisible() is false for a child of a hidden window, and a test relies on
        // it for the note.
        host.show();
        // The settings are read asynchronously, and until the first answer setting() is empty.
        // Waiting here lets each test start from a known state.
        EXPECT_TRUE(waitUntil([&] { return result->setting().has_value(); }));
        return result;
    }

    testing::TempHome home;
    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
    std::unique_ptr<AwayRelayController> controller;
    FakePresence* presence = nullptr;
    QByteArray hookBefore;
    // Declared last and so destroyed first: the group inside it holds a plain pointer to the
    // controller, which still exists at that point.
    QWidget host;
};

TEST_F(AwayRelayTest, TurnOnThenOff) {
    write(u".claude/settings.json"_s, "{\n  \"theme\": \"dark\"\n}\n"_ba);
    AwayRelaySettingsGroup* relay = group();
    EXPECT_TRUE(relay->relaySwitch()->isEnabled());
    EXPECT_FALSE(relay->relaySwitch()->isChecked());
    render(&host, u"away-relay-settings-off"_s);

    relay->relaySwitch()->click();
    // The switch shows what is in force, not what was asked for, so the click leaves it off until
    // the change is confirmed and applied.
    EXPECT_FALSE(relay->relaySwitch()->isChecked());
    // The wait also ends when the work stops without a sheet, so a failure is reported with its
    // message below instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return relay->sheet() != nullptr || !relay->working(); }));
    AwayRelaySheet* sheet = relay->sheet();
    ASSERT_NE(sheet, nullptr) << relay->message().value_or(QString()).toStdString();
    EXPECT_EQ(sheet->windowTitle(), u"Skip phone pushes while this computer is unlocked?"_s);
    EXPECT_EQ(sheet->confirmButton()->text(), u"Turn On"_s);
    const QImage image = render(sheet, u"away-relay-sheet-on"_s);
    EXPECT_GE(image.height(), 400);
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !relay->working(); }));
    const QString message = relay->message().value_or(QString());
    ASSERT_TRUE(message.startsWith(u"Claude Code skips Remote Control pushes while this computer is unlocked. Your previous "
                                   "settings are saved at "_s))
        << message.toStdString();
    const QJsonObject settings = QJsonDocument::fromJson(read(u".claude/settings.json"_s)).object();
    EXPECT_EQ(settings[u"env"_s][u"CLAUDE_CLIENT_PRESENCE_FILE"_s].toString(), home.path() + u"/.quillmoor/presence"_s);
    // The edit adds its entry and keeps the user's other keys.
    EXPECT_EQ(settings[u"theme"_s].toString(), u"dark"_s);
    EXPECT_TRUE(QFile::exists(file(u".quillmoor/presence"_s)));
    // The file carries no content; its existence is the whole signal.
    EXPECT_EQ(QFileInfo(file(u".quillmoor/presence"_s)).size(), 0);
    EXPECT_EQ(mode(file(u".quillmoor/presence"_s)), 0600u);
    EXPECT_EQ(mode(file(u".quillmoor"_s)), 0700u);
    EXPECT_EQ(controller->defaults().boolean(u"awayRelayEnabled"_s), true);
    EXPECT_EQ(read(u".quillmoor/bin/quillmoor-approval-hook.py"_s), hookBefore);
    // The switch may follow later than the end of the work, hence a second wait.
    ASSERT_TRUE(waitUntil([&] { return relay->relaySwitch()->isChecked(); }));
    render(&host, u"away-relay-settings-on"_s);

    // Locking deletes the file, unlocking brings it back.
    presence->set(true);
    EXPECT_TRUE(controller->locked());
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/presence"_s)));
    presence->set(false);
    EXPECT_TRUE(QFile::exists(file(u".quillmoor/presence"_s)));

    relay->relaySwitch()->click();
    ASSERT_TRUE(waitUntil([&] { return relay->sheet() != nullptr || !relay->working(); }));
    ASSERT_NE(relay->sheet(), nullptr);
    EXPECT_EQ(relay->sheet()->windowTitle(), u"Send phone pushes as before?"_s);
    EXPECT_EQ(relay->sheet()->confirmButton()->text(), u"Turn Off"_s);
    relay->sheet()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !relay->working(); }));
    EXPECT_TRUE(relay->message().value_or(QString()).startsWith(u"Claude Code sends Remote Control pushes as before."_s));
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/presence"_s)));
    // Searches the raw text: the env object came with turning on, so the whole object has to go,
    // not just the entry inside it.
    EXPECT_FALSE(read(u".claude/settings.json"_s).contains("env"));
    EXPECT_EQ(controller->defaults().boolean(u"awayRelayEnabled"_s), false);
}

TEST_F(AwayRelayTest, LockedStoresTheChoiceWithoutAFile) {
    // Locked before the group exists, and the settings already hold the app's own entry. That
    // leaves the stored choice as the one thing begin(true) has to change.
    presence->set(true);
    const QString own = home.path() + u"/.quillmoor/presence"_s;
    write(u".claude/settings.json"_s, "{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \""_ba + own.toUtf8() + "\"}}"_ba);
    AwayRelaySettingsGroup* relay = group();
    EXPECT_FALSE(relay->relaySwitch()->isChecked());  // the entry is there but the choice is off
    relay->begin(true);
    ASSERT_TRUE(waitUntil([&] { return !relay->working(); }));
    EXPECT_EQ(relay->sheet(), nullptr);  // nothing to write
    // No sentence about saved settings follows here, unlike in TurnOnThenOff, because the settings
    // file was not rewritten.
    EXPECT_EQ(relay->message(), u"Claude Code skips Remote Control pushes while this computer is unlocked."_s);
    EXPECT_EQ(controller->defaults().boolean(u"awayRelayEnabled"_s), true);
    // The choice is on, but the screen is locked, so there must be no file yet.
    EXPECT_FALSE(QFile::exists(own));
}

TEST_F(AwayRelayTest, AnotherToolsValueIsLeftAlone) {
    write(u".claude/settings.json"_s, "{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \"/tmp/other-tool\"}}"_ba);
    AwayRelaySettingsGroup* relay = group();
    // With another program's path in the entry the switch is disabled, so a click cannot replace
    // it, and the note names the path that was found.
    EXPECT_FALSE(relay->relaySwitch()->isEnabled());
    EXPECT_TRUE(relay->otherNote()->isVisible());
    EXPECT_EQ(relay->otherNote()->text(), u"Claude Code's settings already point CLAUDE_CLIENT_PRESENCE_FILE at "
                                          "/tmp/other-tool, so Quillmoor leaves it alone."_s);
    render(&host, u"away-relay-settings-other"_s);
}

TEST_F(AwayRelayTest, OversizedSettingsHaveNoEntry) {
    const QString own = home.path() + u"/.quillmoor/presence"_s;
    const QByteArray head = "{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \""_ba + own.toUtf8() + "\"}, \"pad\": \""_ba;
    const QByteArray tail = "\"}"_ba;
    // Pads a valid settings text with x characters to exactly the given number of bytes, so the
    // size alone decides whether it is read.
    const auto sized = [&](qint64 total) -> QByteArray { return head + QByteArray(total - head.size() - tail.size(), 'x') + tail; };
    const QString path = file(u".claude/settings.json"_s);
    // A file of exactly the maximum size is still read; one byte more, further down, is refused.
    write(u".claude/settings.json"_s, sized(AwayRelaySettingsGroup::maximumSettingsBytes));
    EXPECT_EQ(AwayRelay::setting(AwayRelaySettingsGroup::readSettings(path)), AwayRelay::Setting::quillmoor());
    // The byte 0xff cannot occur in UTF-8, so even a small file that holds it counts as
    // unreadable.
    write(u".claude/settings.json"_s, "{\"a\": \"\xff\"}"_ba);
    EXPECT_EQ(AwayRelaySettingsGroup::readSettings(path), std::nullopt);

    write(u".claude/settings.json"_s, sized(AwayRelaySettingsGroup::maximumSettingsBytes + 1));
    EXPECT_EQ(AwayRelaySettingsGroup::readSettings(path), std::nullopt);
    AwayRelaySettingsGroup* relay = group();
    // Settings that cannot be read look to the group like settings without the entry, so the
    // switch stays enabled.
    EXPECT_EQ(relay->setting(), AwayRelay::Setting::absent());
    EXPECT_TRUE(relay->relaySwitch()->isEnabled());
}

TEST_F(AwayRelayTest, AFifoOrLinkInPlaceOfTheSettingsIsNeverOpened) {
    QDir().mkpath(file(u".claude"_s));
    const QString path = file(u".claude/settings.json"_s);
    // Opening a FIFO for reading normally blocks until a writer appears. The guard below is there
    // so that such a hang does not stall the test run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const testing::HangGuard guard("reading a FIFO in place of the settings");
    EXPECT_EQ(AwayRelaySettingsGroup::readSettings(path), std::nullopt);
    AwayRelaySettingsGroup* relay = group();
    EXPECT_EQ(relay->setting(), AwayRelay::Setting::absent());

    // The path the group reads has its links resolved; a link handed in is not followed.
    const QString own = home.path() + u"/.quillmoor/presence"_s;
    write(u"elsewhere.json"_s, "{\"env\": {\"CLAUDE_CLIENT_PRESENCE_FILE\": \""_ba + own.toUtf8() + "\"}}"_ba);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(file(u"elsewhere.json"_s), path));
    // The same link gives two results: readSettings() refuses it as a path, while settingsPath()
    // returns the file it leads to, and that is what the group reads.
    EXPECT_EQ(AwayRelaySettingsGroup::readSettings(path), std::nullopt);
    EXPECT_EQ(AwayRelaySettingsGroup::settingsPath(), file(u"elsewhere.json"_s));
    relay->refresh();
    ASSERT_TRUE(waitUntil([&] { return relay->setting() == AwayRelay::Setting::quillmoor(); }));
}

TEST_F(AwayRelayTest, AnApplyFinishedAfterTheGroupClosedIsStillRecorded) {
    write(u".claude/settings.json"_s, "{\n  \"theme\": \"dark\"\n}\n"_ba);
    AwayRelaySettingsGroup* relay = group();
    relay->begin(true);
    ASSERT_TRUE(waitUntil([&] { return relay->sheet() != nullptr || !relay->working(); }));
    ASSERT_NE(relay->sheet(), nullptr) << relay->message().value_or(QString()).toStdString();
    relay->sheet()->confirmButton()->click();
    // The helper must still be at work here, otherwise deleting the group would prove nothing.
    ASSERT_TRUE(relay->working());
    // Deleting a child widget also takes it out of its parent, so the host does not delete it a
    // second time.
    delete relay;  // the settings window closes while the helper writes

    // The group is gone, so the test watches the controller's preferences. The settings and the
    // presence file are checked once the choice is recorded there.
    ASSERT_TRUE(waitUntil([&] { return controller->defaults().boolean(u"awayRelayEnabled"_s) == true; }, 60));
    const QJsonObject settings = QJsonDocument::fromJson(read(u".claude/settings.json"_s)).object();
    EXPECT_EQ(settings[u"env"_s][u"CLAUDE_CLIENT_PRESENCE_FILE"_s].toString(), home.path() + u"/.quillmoor/presence"_s);
    EXPECT_TRUE(QFile::exists(file(u".quillmoor/presence"_s)));
}

TEST_F(AwayRelayTest, CancelWritesNothingAndTheReminderReevaluates) {
    AwayRelaySettingsGroup* relay = group();
    relay->begin(true);
    ASSERT_TRUE(waitUntil([&] { return relay->sheet() != nullptr || !relay->working(); }));
    ASSERT_NE(relay->sheet(), nullptr);
    relay->sheet()->reject();  // Escape
    EXPECT_EQ(relay->sheet(), nullptr);
    EXPECT_FALSE(relay->message().has_value());
    // No settings file existed before, and a cancelled change must not leave one behind.
    EXPECT_EQ(read(u".claude/settings.json"_s), "<none>"_ba);
    // The key has to be absent altogether; a stored false would mean that a choice had been made.
    EXPECT_FALSE(controller->defaults().contains(u"awayRelayEnabled"_s));

    int evaluations = 0;
    // Connected after the cancel, so the count covers the reminder click alone, which must cause
    // exactly one evaluation.
    QObject::connect(controller.get(), &AwayRelayController::evaluated, [&] { ++evaluations; });
    EXPECT_TRUE(relay->reminderSwitch()->isChecked());
    relay->reminderSwitch()->click();
    EXPECT_EQ(controller->defaults().boolean(u"waitingReminderEnabled"_s), false);
    EXPECT_FALSE(controller->reminderOn());
    EXPECT_EQ(evaluations, 1);
}

// In diagnostic mode the group shows its defaults, relay off and reminder on, and clicks on either
// switch neither start work nor store a preference.
TEST_F(AwayRelayTest, DiagnosticTouchesNothing) {
    AwayRelaySettingsGroup* relay = group(true);
    EXPECT_TRUE(relay->relaySwitch()->isEnabled());
    EXPECT_FALSE(relay->relaySwitch()->isChecked());
    EXPECT_TRUE(relay->reminderSwitch()->isChecked());
    relay->relaySwitch()->click();
    EXPECT_FALSE(relay->working());
    relay->reminderSwitch()->click();
    EXPECT_TRUE(controller->defaults().keys().isEmpty());
    render(&host, u"away-relay-settings-diagnostic"_s);
}

TEST(AwayRelayControllerStart, SetsThePresenceFileAtOnce) {
    // Needs neither Python nor the fixture: it handles the controller directly in a home of its
    // own.
    const testing::TempHome home;
    const QString path = home.path() + u"/.quillmoor/presence"_s;
    QDir().mkpath(home.path() + u"/.quillmoor"_s);
    QFile leftover(path);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // A file left by a crash goes at launch when the relay is off...
    {
        // Fresh preferences hold no relay choice, which counts as off.
        AwayRelayController controller(Preferences::inMemory(), {});
        controller.start();
        EXPECT_FALSE(QFile::exists(path));
        controller.stop();
    }
    // ...and comes at launch when it is on and the screen is unlocked.
    Preferences on = Preferences::inMemory();
    on.setValue("awayRelayEnabled", true);
    AwayRelayController controller(std::move(on), {});
    EXPECT_EQ(controller.file(), path);
    controller.start();
    EXPECT_TRUE(QFile::exists(path));
    // With an empty presence factory the controller counts as unlocked after start(), so the file
    // appears.
    EXPECT_FALSE(controller.locked());
    controller.stop();
    // Stopping removes the file even though the relay stays on, so it does not claim presence
    // after the app has quit.
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace quillmoor
