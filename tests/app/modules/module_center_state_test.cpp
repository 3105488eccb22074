#include <gtest/gtest.h>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(ModuleCenterState, HoldsTheYearViewAndReportsOnlyChanges) {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    ModuleCenter center(defaults, std::nullopt, [] { return 1.8e9; });
    EXPECT_EQ(center.yearView(), YearViewPreferences());

    int changes = 0;
    QObject::connect(&center, &ModuleCenter::yearViewChanged, [&] { ++changes; });
    const auto born = YearViewBirthDate::make(1990, 7, 4).value();
    const YearViewPreferences chosen{YearViewLifeConfiguration::make(born, 90, 1.8e9, Calendar()).value()};
    center.setYearView(chosen);
    center.setYearView(chosen);
    EXPECT_EQ(center.yearView(), chosen);
    EXPECT_EQ(changes, 1);
}

TEST(ModuleCenterState, TheTeleprompterKeepsThePanelBusyUntilStopped) {
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    ModuleCenter center(defaults, std::nullopt, [] { return 1.8e9; });
    EXPECT_FALSE(center.prompter().playing());

    Teleprompter prompter = center.prompter().teleprompter();
    prompter.play(100);
    center.prompter().setTeleprompter(prompter);
    EXPECT_TRUE(center.prompter().playing());
    prompter.pause(110, 500);
    center.prompter().setTeleprompter(prompter);
    EXPECT_TRUE(center.prompter().playing());
    prompter.stop();
    center.prompter().setTeleprompter(prompter);
    EXPECT_FALSE(center.prompter().playing());
}

}  // namespace
}  // namespace quillmoor
