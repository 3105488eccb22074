#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/update_lifecycle_diagnostics.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::update_lifecycle_diagnostics_test {
namespace {

// The seven scenarios against the real controller, on a fake clock: the hold's rules pass,
// and the user's stored switches read the same afterwards.
TEST(UpdateLifecycleDiagnosticsTest, TheScenariosPassOnAFakeClockAndLeaveTheSwitchesAsTheyWere) {
    struct Case {
        const char* name;
        std::optional<bool> storedDownloads;
    };
    const QList<Case> cases{{"nothing stored", std::nullopt}, {"downloads stored off", false},
                            {"downloads stored on", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences defaults = Preferences::inMemory();
        if (c.storedDownloads)
            defaults.setValue("SUAutomaticallyUpdate", *c.storedDownloads);
        FakeTimers timers;
        double waited = 0;
        UpdateLifecycleDiagnostics::Clock clock{&timers, [&](double seconds) {
                                                     waited += seconds;
                                                     timers.advance(seconds);
                                                 }};
        QString summary;
        try {
            summary = UpdateLifecycleDiagnostics::check(clock, &defaults);
        } catch (const DiagnosticFailure& failure) {
            FAIL() << failure.message().toStdString();
        }
        EXPECT_EQ(summary, u"7 update lifecycle scenarios passed. Inactive Quillmoor updater; fake install handlers; "
                           "no network or app termination."_s);
        // Each wait ends at the 2 s hold it waits for, then 2.3 s for a run that must not
        // come: 4.3; 10.3; 8.3; 2 x 4.3; 4.
        EXPECT_NEAR(waited, 35.5, 1e-6);
        EXPECT_EQ(defaults.boolean(u"SUAutomaticallyUpdate"_s), c.storedDownloads);
        EXPECT_FALSE(defaults.boolean(u"SUEnableAutomaticChecks"_s).has_value());
    }
}

// The app's own defaults are only read: the file the switches are stored in stays as it was.
TEST(UpdateLifecycleDiagnosticsTest, TheStepLeavesTheStoredPreferencesUntouched) {
    testing::TempHome home;
    {
        Preferences stored;
        stored.setValue("SUAutomaticallyUpdate", false);
        ASSERT_TRUE(stored.sync());
    }
    const QString file = Preferences().fileName();
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    FakeTimers timers;
    const QString summary = UpdateLifecycleDiagnostics::check({&timers, [&](double s) { timers.advance(s); }});
    EXPECT_TRUE(summary.startsWith(u"7 update lifecycle scenarios passed."_s));
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(Preferences().boolean(u"SUAutomaticallyUpdate"_s), false);
}

}  // namespace
}  // namespace quillmoor::update_lifecycle_diagnostics_test
