#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>

#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/flights_location_cancel_diagnostics.h"
#include "app/diagnostics/flights_recovery_diagnostics.h"
#include "app/controllers/flights/flights_controller.h"
#include "core/foundation/json.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace flights_setup_recovery_diagnostics_test {
namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor;
using quillmoor::testing::failureOf;

namespace {

QStringList recoverySuitesLeft() {
    const QDir folder(QFileInfo(paths::preferencesFile(u"x"_s)).absolutePath());
    return folder.entryList({u"app.quillmoor.diagnostics.flights-recovery*"_s}, QDir::Files | QDir::Hidden);
}

class FlightsSetupRecoveryTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
};

}  // namespace

// The location-setup cancellation on the real controller, with the switch of callouts
// put back as it was found, also when nothing was stored and when the check fails.
TEST_F(FlightsSetupRecoveryTest, LocationCancellationPassesAndPutsTheCalloutSwitchBack) {
    const QString automaticKey = QString::fromLatin1(FlightsController::automaticKey);
    struct Case {
        const char* what;
        bool storeHome;
        QVariant automatic;  // invalid: none stored
        QString sentence;
    };
    const Case cases[] = {
        {"home confirmed, callouts on", true, true, {}},
        {"home confirmed, nothing stored for callouts", true, {}, {}},
        // The failed setup has no home to fall back to, so the fix's area never comes back.
        {"no confirmed home", false, true, QString::fromUtf16(FlightsDiagnostics::kFlightsTimedOut)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Preferences defaults = Preferences::inMemory();
        if (test.storeHome)
            defaults.setData(FlightsController::placeKey,
                             json::toBytes(FlightsDiagnostics::homePlace().toJson()));
        if (test.automatic.isValid())
            defaults.setValue(FlightsController::automaticKey, test.automatic);
        EXPECT_EQ(failureOf([&] { FlightsLocationCancelDiagnostics::check(defaults); }), test.sentence);
        EXPECT_EQ(defaults.value(automaticKey), test.automatic);
    }
}

// The recovery check on the real controller; its suite goes whether it passes or fails.
TEST_F(FlightsSetupRecoveryTest, RecoveryPassesAndLeavesNoSuiteEitherWay) {
    const FlightsPlace inside = FlightsDiagnostics::homePlace();
    const FlightsPlace outside = FlightsDiagnostics::outsidePlace();
    EXPECT_EQ(failureOf([&] { FlightsRecoveryDiagnostics::check(inside, outside); }), QString());
    EXPECT_TRUE(recoverySuitesLeft().isEmpty());

    // A "home" the board does not cover is never confirmed, so nothing comes back.
    EXPECT_EQ(failureOf([&] { FlightsRecoveryDiagnostics::check(outside, outside); }),
              u"Failed location setup must restore the enabled home with stale data."_s);
    EXPECT_TRUE(recoverySuitesLeft().isEmpty());
}

}  // namespace
}  // namespace flights_setup_recovery_diagnostics_test
