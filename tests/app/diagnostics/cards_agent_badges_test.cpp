/*
 * Checks the agent badge diagnostics from their rules up to a full run that writes files, plus the
 * accessible help of a single ring. The small tests pin the width limit, the refusal of bad input
 * and the list of modes. The last test runs the whole check into a temporary home and compares the
 * report it writes with that same list.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QApplication>

#include <QtGui/QAccessible>

#include "app/diagnostics/agent_badge_diagnostics.h"
#include "app/views/inbox/agent_badge_group.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/json.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace cards_agent_badges_test {
namespace {

using namespace quillmoor;
using namespace std::chrono_literals;

TEST(CardsAgentBadgesTest, TheCrownMayBeTheHousingPlusTwoWingsOf88Points) {
    struct Case {
        double width;
        bool within;
    };
    const double notch = 185;
    // Two wings of 88 add 176 to the housing of 185, so 361 is the widest that passes. 361.5
    // already fails, so there is no half-point tolerance.
    for (const Case c : {Case{notch, true}, Case{notch + 176, true}, Case{notch + 176.5, false}, Case{notch + 177, false}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(AgentBadgeDiagnostics::withinWingBudget(c.width, notch), c.within);
    }
}

TEST(CardsAgentBadgesTest, UnknownSituationsAndLiveStoresAreRefusedBeforeAnyWindow) {
    quillmoor::testing::TempHome home;
    // Compared with the count at the end instead of zero, because widgets from elsewhere in the
    // process may still exist.
    const auto before = QApplication::topLevelWidgets().size();
    // The empty name and the capitalised "Resting" are refused like a made-up one, so modes match
    // by exact letter case.
    for (const QString& mode : {QStringLiteral("nope"), QString(), QStringLiteral("Resting")}) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_EQ(quillmoor::testing::failureOf([&] { ModuleDiagnostics::runAsync([&] { return AgentBadgeDiagnostics::show(mode); }, 5s); }),
                  QStringLiteral("Unknown agent badge fixture."));
    }
    QuillmoorStore live(false);
    // The mode is spelled properly here, which leaves the store as the reason for the refusal, as
    // the different message confirms.
    EXPECT_EQ(quillmoor::testing::failureOf([&] { AgentBadgeDiagnostics::prepare(live, QStringLiteral("resting")); }),
              QStringLiteral("Agent badge fixtures require isolated diagnostic preferences."));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    // Expanded has to stay last: the full check covers the first nine modes and is compared with
    // first(9).
    EXPECT_EQ(AgentBadgeDiagnostics::modes().size(), 10);
    EXPECT_EQ(AgentBadgeDiagnostics::modes().last(), QStringLiteral("expanded"));
}

// A screen reader asks a ring for its help and gets the count sentence with the action.
TEST(CardsAgentBadgesTest, ARingOffersItsTooltipAsItsAccessibleHelp) {
    AgentBadgeGroup group;
    const AgentNotificationBadge badge{Agent::claude, 2, AgentNotificationBadge::Tone::needsYou, false};
    group.setBadges({badge}, CrownBadgeLayout{}, std::nullopt);
    // Stops the test here if there is no cell, since calling first() on an empty list is invalid.
    ASSERT_EQ(group.cells().size(), 1);
    // Qt owns the returned interface, so the test must not delete it.
    QAccessibleInterface* ring = QAccessible::queryAccessibleInterface(group.cells().first());
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->text(QAccessible::Help),
              QStringLiteral("Claude Code: 2 sessions needing you or with unseen updates. Open Inbox"));
    // An explicit What's This text takes precedence over the tooltip, and the interface already
    // held reports it.
    group.cells().first()->setWhatsThis(QStringLiteral("Opens the Inbox."));
    EXPECT_EQ(ring->text(QAccessible::Help), QStringLiteral("Opens the Inbox."));
}

// Every situation passes on the real crown: nine images and nine report objects in
// check order.
TEST(CardsAgentBadgesTest, TheCheckWritesAnImageAndAReportObjectPerSituation) {
    quillmoor::testing::TempHome home;
    // Neither folder level is created here, so the check has to make both.
    const QString folder = QDir(home.path()).filePath(QStringLiteral("out/badges"));
    QString line;
    // The helper returns only the failure text, so the check's own result leaves the lambda
    // through the captured variable.
    const QString failure = quillmoor::testing::failureOf([&] { line = AgentBadgeDiagnostics::check(folder); });
    ASSERT_EQ(failure.toStdString(), std::string());
    EXPECT_EQ(line, QStringLiteral("Compact agent ring native geometry, accessibility, notice and activation fixtures checked."));
    QFile file(QDir(folder).filePath(QStringLiteral("agent-badges.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Group and others must have no read access: a mode of 0600 passes this mask, while 0644 fails
    // it.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QJsonArray report = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(report.size(), 9);
    QStringList fixtures;
    for (const QJsonValue& entry : report) {
        const QJsonObject object = entry.toObject();
        fixtures << object.value(u"fixture").toString();
        EXPECT_TRUE(object.value(u"sampleDataOnly").toBool());
        EXPECT_GT(object.value(u"width").toDouble(), 0);
        EXPECT_FALSE(object.value(u"accessibility").toArray().isEmpty());
        // The picture's name is built from the fixture just appended, so a report entry without
        // its image fails here.
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(u"Agent-badges-" + fixtures.last() + u".png")));
    }
    // Comparing whole lists catches a missing, repeated or reordered situation, which the count of
    // nine alone would not.
    EXPECT_EQ(fixtures, AgentBadgeDiagnostics::modes().first(9));
}

}  // namespace
}  // namespace cards_agent_badges_test
