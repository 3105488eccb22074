#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include "app/palette/custom_actions_controller.h"
#include "app/palette/portal_color_picking.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using quillmoor::testing::TempHome;

CustomAction shell(const QString& title, const QString& command, bool confirm = false) {
    return CustomAction::make(QUuid::createUuid(), title, std::nullopt, CustomAction::Kind::shell, command, confirm);
}

// Runs the event loop until `done` or five seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(CustomActionsController, ReadsTheStoredActions) {
    TempHome home;
    Preferences defaults;
    const CustomAction stored = shell(u"Build"_s, u"make"_s);
    defaults.setData(QString::fromLatin1(CustomActionList::defaultsKey),
                     json::toBytes(CustomActionList({stored}).toJson()));
    CustomActionsController controller(defaults);
    ASSERT_EQ(controller.list().size(), 1);
    EXPECT_EQ(controller.list().first().title, u"Build"_s);
}

TEST(CustomActionsController, ACommandRunsWithoutAShellOfOursAndReportsItsLastLine) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<std::pair<bool, QString>> results;
    controller.onResult = [&](const CustomAction&, bool ok, const QString& detail) { results.append({ok, detail}); };
    // The command line reaches the login shell as one argument, quotes and all.
    const CustomAction echo = shell(u"Echo"_s, u"printf 'one\\ntwo; $HOME'"_s);
    controller.run(echo);
    EXPECT_TRUE(controller.running().contains(echo.id));
    controller.run(echo);  // not twice
    ASSERT_TRUE(waitFor([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().first);
    EXPECT_EQ(results.first().second, u"two; $HOME"_s);
    EXPECT_FALSE(controller.running().contains(echo.id));

    controller.run(shell(u"Fail"_s, u"exit 3"_s));
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_FALSE(results.last().first);
}

TEST(CustomActionsController, AConfirmedActionRunsOnlyWhenTheUserAgrees) {
    TempHome home;
    Preferences defaults;
    CustomActionsController controller(defaults);
    QList<QString> ran;
    controller.runner = [&](const CustomAction& action) { ran.append(action.title); };
    bool answer = false;
    controller.confirm = [&](const CustomAction&, std::function<void(bool)> reply) { reply(answer); };
    controller.run(shell(u"Deploy"_s, u"true"_s, true));
    EXPECT_TRUE(ran.isEmpty());
    answer = true;
    controller.run(shell(u"Deploy"_s, u"true"_s, true));
    EXPECT_EQ(ran, QList<QString>{u"Deploy"_s});
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

TEST(PortalColorPicking, ACancelledOrMalformedResponsePicksNothing) {
    EXPECT_EQ(PortalColorPicking::hexOfResponse(1, {}), std::nullopt);  // cancelled
    EXPECT_EQ(PortalColorPicking::hexOfResponse(0, {}), std::nullopt);
    EXPECT_EQ(PortalColorPicking::hexOfResponse(0, {{QStringLiteral("color"), 3}}), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
