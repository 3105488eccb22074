/*
 * Gives a removal test a home folder, a launcher for the helper and a Services value wired to the
 * fixture's own members. SetUp works in order: Python first, because without it the test is
 * skipped, then the helper's script, the fake ssh and the services. Tests place files with write
 * or installApp and then call scan, remove and putBack, which wait for the callback and return its
 * value. The `installed` set ties these together: the code under test reads and changes it through
 * two callbacks, and tests inspect it directly.
 */
#pragma once

// The real approvals helper on this computer in a temporary home, and a fake ssh, for
// the removal tests.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/approvals/approval_helper_test_support.h"
#include "app/controllers/hooks/away_relay_controller.h"
#include "app/platform/session_presence.h"
#include "app/store/removal/claude_code_removal.h"
#include "app/store/store_preferences.h"
#include "core/approvals/approvals_helper_commands.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor::testing_support {

using namespace Qt::StringLiterals;

inline const QByteArray kAppHook = "# the app's hook\n"_ba;

// The real approvals helper on this computer in a temporary home, and a fake ssh that
// runs the same helper with $FAKE_REMOTES/<destination> as the machine's home (a missing
// folder is a machine that cannot be reached).
class RemovalHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this variable set, Claude Code's settings would be looked for somewhere other than
        // the .claude folder that installApp writes.
        qunsetenv("CLAUDE_CONFIG_DIR");
        // The undo record is shared by the whole program, so one left by an earlier test could be
        // put back in this one.
        ClaudeCodeRemoval::undo().reset();
        python = ApprovalHelper::localPython();
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        QFile script(QStringLiteral(QUILLMOOR_RESOURCES_SOURCE "/quillmoor_approvals_remote.py"));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QByteArray helper = script.readAll();
        launcher.findPython = [p = *python] { return std::optional<QString>(p); };
        // Only the helper's own name gets the real script. Other names get kAppHook, the same
        // bytes installApp writes, so the installed hook equals the one the launcher supplies.
        launcher.resource = [helper](QStringView name) -> std::optional<QByteArray> {
            return name == ApprovalHelperCommand::resourceName ? helper : kAppHook;
        };
        QDir().mkpath(remotes());
        qputenv("FAKE_REMOTES", remotes().toUtf8());
        // The loop leaves the last argument, the remote command, in `last`. The destination is
        // read as argument eight, so the script depends on the order in which the launcher passes
        // its ssh options. For "pi" the command runs with HOME set to $FAKE_REMOTES/pi. Exit code
        // 255 is what ssh itself returns when a connection fails.
        launcher.ssh = testing_support::writeFakeProgram(
            home.path(), u"ssh"_s,
            u"for last; do :; done\n"
            "dest=\"$8\"\n"
            "[ -d \"$FAKE_REMOTES/$dest\" ] || { echo \"ssh: connect to host $dest: No route to host\" >&2; exit 255; }\n"
            "HOME=\"$FAKE_REMOTES/$dest\" exec /bin/sh -c \"$last\""_s);

        services.launcher = launcher;
        services.defaults = &defaults;
        services.presence = &presence;
        services.installedMachines = [this] { return installed; };
        services.recordInstall = [this](const QString& machine, bool on) {
            if (on)
                installed.insert(machine);
            else
                installed.remove(machine);
        };
    }
    void TearDown() override { qunsetenv("FAKE_REMOTES"); }

    QString remotes() const { return home.path() + u"/remotes"_s; }
    QString file(const QString& relative) const { return home.path() + u'/' + relative; }
    // A file that cannot be opened gives the same empty result as an empty file. Tests that care
    // about the difference check for existence.
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The app's hook installed and named by the settings, in the home folder `root`.
    void installApp(const QString& root, const QByteArray& settings) {
        write(root + u"/.claude/settings.json"_s, settings);
        write(root + u"/.quillmoor/bin/quillmoor-approval-hook.py"_s, kAppHook);
    }

    ClaudeCodeRemoval::Plan scan(const QList<ApprovalMachine>& machines) {
        return *testing_support::waitFor<ClaudeCodeRemoval::Plan>(
            [&](auto done) { ClaudeCodeRemoval::scan(machines, services, nullptr, done); });
    }
    QStringList remove(const ClaudeCodeRemoval::Plan& plan) {
        return *testing_support::waitFor<QStringList>(
            [&](auto done) { ClaudeCodeRemoval::remove(plan, services, nullptr, done); });
    }
    QStringList putBack() {
        return *testing_support::waitFor<QStringList>([&](auto done) { ClaudeCodeRemoval::putBack(services, nullptr, done); });
    }

    testing::TempHome home;
    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
    Preferences defaults = Preferences::inMemory();
    AwayRelayController presence{Preferences::inMemory(), [] { return std::unique_ptr<SessionPresence>(); }};
    QSet<QString> installed;
    // Holds pointers to `defaults` and `presence` and callbacks that use `this`. Being declared
    // after them, it is destroyed before they are.
    ClaudeCodeRemoval::Services services;
};

}  // namespace quillmoor::testing_support
