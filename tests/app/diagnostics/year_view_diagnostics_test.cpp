#include <gtest/gtest.h>

#include "app/diagnostics/year_view_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "core/foundation/preferences.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::year_view_diagnostics_test {
namespace {

// On its own suite the check passes its eleven assertions; on preferences that keep
// answering a birth date nobody confirmed (an override pinned over the stored value) it
// fails with the consent rule.
TEST(YearViewDiagnosticsTest, PassesOnItsOwnSuiteAndFailsOnPreferencesThatPinALife) {
    testing::TempHome home;
    int count = 0;
    EXPECT_EQ(testing::failureOf([&] { count = YearViewDiagnostics::checkRoutes(); }), QString());
    EXPECT_EQ(count, 11);

    Preferences pinned = Preferences::inMemory();
    pinned.setOverride(QString::fromLatin1(ModuleCenter::yearViewKey),
                       QByteArray(R"({"life":{"birthDate":{"year":1990,"month":5,"day":1},"lifespanYears":80}})"));
    EXPECT_EQ(testing::failureOf([&] { YearViewDiagnostics::checkRoutes(&pinned); }).toStdString(),
              "No life consent must store no birth date.");
}

}  // namespace
}  // namespace quillmoor::year_view_diagnostics_test
