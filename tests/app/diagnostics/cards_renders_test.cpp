/*
 * Renders single fixtures to PNG files, checking both the returned names and what lands on disk,
 * and then checks the order of the two inventories. Approval and secondary fixtures are separate
 * families with their own render and inventory calls. The asserted positions are the render order,
 * so inserting a fixture shifts the indexes after it.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include "app/diagnostics/approval_visual_diagnostics.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/secondary_diagnostics.h"
#include "support/temp_home.h"

namespace cards_renders_test {
namespace {

using namespace quillmoor;

namespace {

QStringList pngsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

}  // namespace

// One name renders one image of the fixture's panel size; a name of another family or
// none at all renders nothing.
TEST(CardsRendersTest, ASingleNameWritesExactlyThatImage) {
    struct Case {
        const char* name;
        bool approval;  // else the secondary family
        QSize size;     // empty: nothing is written
    };
    // The rows with an empty size are near misses: a suffix too many, an approval name sent to the
    // secondary family, and a lower-case first letter.
    const Case cases[] = {
        {"Approval-card-short-accessibility", true, {520, 100}},
        {"Approval-question-compact", true, {520, 120}},
        {"Approval-plan-review", true, {520, 500}},
        {"Approval-question-compact-accessibility-x", true, {}},
        {"Settings-Look and feel-wide", false, {1060, 780}},
        {"Hook-review-blocked", false, {760, 760}},
        {"Run-notice-crashed", false, {720, 780}},
        {"Settings-approval-review", false, {640, 600}},
        {"Approval-card-short", false, {}},
        {"settings-Look and feel-wide", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps an earlier case's image out of the folder listing.
        quillmoor::testing::TempHome home;
        const QString folder = home.path();
        const QString name = QString::fromLatin1(c.name);
        const QStringList written = c.approval ? ApprovalVisualDiagnostics::render(folder, name)
                                               : SecondaryDiagnostics::render(folder, name);
        // A default QSize is -1 x -1, which isEmpty() counts as empty.
        if (c.size.isEmpty()) {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_TRUE(pngsIn(folder).isEmpty());
            continue;
        }
        EXPECT_EQ(written, QStringList{name});
        EXPECT_EQ(pngsIn(folder), QStringList{name + u".png"});
        const QImage image(QDir(folder).filePath(name + u".png"));
        ASSERT_FALSE(image.isNull());
        // Dividing by the pixel ratio compares logical sizes: 1040 x 200 pixels at ratio 2 would
        // be 520 x 100.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), c.size);
    }
}

TEST(CardsRendersTest, TheInventoriesListEveryFixtureInRenderOrder) {
    const QStringList approval = ApprovalVisualDiagnostics::inventory();
    ASSERT_EQ(approval.size(), 42);
    // The list is made of pairs, each plain name followed by its accessibility form, so 42 entries
    // are 21 fixtures. The even size asserted above keeps at(i + 1) in range.
    for (qsizetype i = 0; i < approval.size(); i += 2)
        EXPECT_EQ(approval.at(i + 1), approval.at(i) + u"-accessibility");
    EXPECT_EQ(approval.first(), QStringLiteral("Approval-card-short"));
    EXPECT_EQ(approval.indexOf(QStringLiteral("Approval-question-compact")), 6);
    EXPECT_FALSE(approval.contains(QStringLiteral("Approval-question-multiple-compact")));
    EXPECT_EQ(approval.last(), QStringLiteral("Approval-summary-legacy-accessibility"));

    QStringList secondary = SecondaryDiagnostics::inventory();
    EXPECT_EQ(secondary.first(), QStringLiteral("Hook-warning"));
    // Indexes 0 to 10 span eleven entries, the same count that the hook tests expect of
    // fixtures().
    EXPECT_EQ(secondary.at(10), QStringLiteral("Hook-put-back-outcome"));
    EXPECT_EQ(secondary.at(11), QStringLiteral("Settings-General"));
    EXPECT_EQ(secondary.at(19), QStringLiteral("Settings-General-wide"));
    EXPECT_EQ(secondary.at(33), QStringLiteral("Settings-Agent tools-accessibility"));
    EXPECT_EQ(secondary.at(35), QStringLiteral("Settings-accessibility"));
    EXPECT_EQ(secondary.size(), 53);
    // The install sheet sits between the removal phases and the run notices.
    EXPECT_EQ(secondary.indexOf(QStringLiteral("Settings-approval-review")),
              secondary.indexOf(QStringLiteral("Settings-removal-failure")) + 1);
    EXPECT_EQ(secondary.indexOf(QStringLiteral("Run-notice-login-off")),
              secondary.indexOf(QStringLiteral("Settings-approval-review")) + 1);
    EXPECT_EQ(secondary.last(), QStringLiteral("Run-notice-after-update"));
    // Removing duplicates changes the list and returns how many were dropped, so it comes last, on
    // a non-const copy.
    EXPECT_EQ(secondary.removeDuplicates(), 0);
}

}  // namespace
}  // namespace cards_renders_test
