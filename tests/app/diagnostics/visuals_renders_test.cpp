/*
 * Renders visual fixtures by name into temporary folders and checks the files, the image sizes and
 * the state left behind. The core interface fixtures and the surface states are two families, and
 * a name unknown to the family asked writes nothing. Some core fixtures also hand their store to
 * an inspection, which here is replaced by functions that record the call and write a small
 * report. Inspections and the approval list are shared by the process, so the tests that replace
 * inspections clear them again, and the approval list must be empty after a render.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/visual_state_diagnostics.h"
#include "app/diagnostics/visuals_core_ui_diagnostics.h"
#include "app/diagnostics/visuals_surface_state_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace visuals_renders_test {
namespace {

using namespace quillmoor;
using quillmoor::testing::failureOf;

namespace {

// Sorted by name so that the result can be compared with a sorted list of expected files.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Stands in for the two inspections: records which fixtures asked for which report and
// writes a marker file there, so the test sees where the renderer put it.
struct RecordedInspections {
    // Installs functions that capture this, so the object must exist before render() is called and
    // must not be copied or moved while they are in place.
    RecordedInspections() {
        CoreUIVisualDiagnostics::Inspections inspections;
        inspections.prompterSearch = [this](QWidget&, QuillmoorStore& store, QSize canvas, const QString& report) {
            searches << QFileInfo(report).fileName();
            // The canvas and the selected module are noted during the call, because the store
            // belongs to the renderer and the test has no access to it afterwards.
            searchCanvas = canvas;
            prompterSelected = store.modules().selected() == QuillmoorModuleID::prompter;
            mark(report);
        };
        inspections.crownControls = [this](QuillmoorStore& store, const QString& report) {
            controls << QFileInfo(report).fileName();
            closedWhenInspected = !store.expanded();
            mark(report);
        };
        CoreUIVisualDiagnostics::setInspections(std::move(inspections));
    }
    // Puts empty inspections back at the end of the scope, also when an ASSERT leaves the test
    // early. Otherwise the process would keep functions that point to a destroyed object.
    ~RecordedInspections() { CoreUIVisualDiagnostics::setInspections({}); }

    // Returns void because ASSERT requires it. A failed open ends just this function, and the
    // missing report then shows up in the file list.
    static void mark(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    QStringList searches;
    QStringList controls;
    QSize searchCanvas;
    // Both flags start false, so an inspection that did not run cannot pass for one that saw the
    // right state.
    bool prompterSelected = false;
    bool closedWhenInspected = false;
};

}  // namespace

// One name writes one image of its canvas, plus the report its inspection writes; a
// name of another family writes nothing.
TEST(VisualsRendersTest, ASingleNameWritesThatImageAndItsReport) {
    struct Case {
        const char* name;
        bool coreInterface;  // else the surface states
        int width;           // 0: nothing is written
        const char* report;  // the inspection's report beside the image, if any
        // Set just for the rows whose height is checked. The default lets the other rows leave it
        // out.
        std::optional<int> height = std::nullopt;
    };
    // The rows with width 0 cover names close to real ones: one belongs to another family, one has
    // an extra "-x" at the end. A name must match as a whole, not by its beginning.
    const Case cases[] = {
        {"Crown-needs-you-count-accessibility", true, 768, "-controls.json"},
        {"Crown-muted-then-focus", true, 768, "-controls.json"},
        {"Crown-offline-camera-only", true, 768, "-controls.json"},
        {"Dock-constrained-catalogue", true, 768, nullptr},
        {"Prompter-paused-search", true, 768, "-input.json"},
        {"Settings-display-disconnected", true, 520, nullptr, 300},
        {"Settings-presentation-readings-accessibility", true, 520, nullptr, 500},
        {"Settings-Look and feel-wide", true, 0, nullptr},
        {"Crown-needs-you-count-accessibility-x", true, 0, nullptr},
        {"Inbox-first-run", false, 768, nullptr},
        {"Metric-cpu-trend", false, 768, nullptr},
        {"Weekly-recap-share", false, 360, nullptr, 520},
        {"Approval-card-short", false, 0, nullptr},
        {"Nope", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own home, so files from an earlier row cannot appear in the folder
        // listing.
        quillmoor::testing::TempHome home;
        const QString folder = home.path() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString name = QString::fromLatin1(c.name);
        RecordedInspections inspections;
        QStringList written;
        const QString failure = failureOf([&] {
            written = c.coreInterface ? CoreUIVisualDiagnostics::render(folder, name)
                                      : SurfaceStateDiagnostics::render(folder, name);
        });
        // An empty text means that no failure was raised. Checking it first shows the renderer's
        // own sentence instead of a puzzling difference in files.
        ASSERT_EQ(failure, QString());
        if (c.width == 0) {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_TRUE(filesIn(folder).isEmpty());
            continue;
        }
        EXPECT_EQ(written, QStringList{name});
        QStringList expected{name + u".png"};
        if (c.report)
            expected << name + QString::fromLatin1(c.report);
        // "-" sorts before ".", so a "-controls.json" report comes ahead of the ".png" although it
        // was added second.
        expected.sort();
        EXPECT_EQ(filesIn(folder), expected);
        const QImage image(QDir(folder).filePath(name + u".png"));
        ASSERT_FALSE(image.isNull());
        // Pixels divided by the ratio give points, and rounding absorbs a fraction left by the
        // division.
        EXPECT_EQ(qRound(image.width() / image.devicePixelRatio()), c.width);
        if (c.height) {
            EXPECT_EQ(qRound(image.height() / image.devicePixelRatio()), *c.height);
        }
        // Each inspection runs for its own fixtures only.
        const bool controls = c.report && QString::fromLatin1(c.report) == u"-controls.json";
        const bool search = c.report && QString::fromLatin1(c.report) == u"-input.json";
        EXPECT_EQ(inspections.controls.size(), controls ? 1 : 0);
        EXPECT_EQ(inspections.searches.size(), search ? 1 : 0);
        if (controls) {
            EXPECT_TRUE(inspections.closedWhenInspected);
        }
        if (search) {
            EXPECT_TRUE(inspections.prompterSelected);
            EXPECT_EQ(inspections.searchCanvas.width(), 768);
        }
        // The shared approval list is left empty after every variant.
        EXPECT_TRUE(ApprovalCenter::shared().local().isEmpty());
    }
}

// The collision fixtures fill the shared approval list; it is emptied again even when
// a later step fails.
TEST(VisualsRendersTest, TheSharedApprovalsAreClearedAfterAFailedInspection) {
    // The inspection fails on purpose in the middle of a render, after the fixture has put its
    // approvals into the shared list.
    quillmoor::testing::TempHome home;
    CoreUIVisualDiagnostics::Inspections failing;
    failing.crownControls = [](QuillmoorStore&, const QString&) {
        ModuleDiagnostics::fail(QStringLiteral("Rendered recording control must match the panel's direct-stop hit "
                                               "rectangle."));
    };
    CoreUIVisualDiagnostics::setInspections(std::move(failing));
    const QString failure = failureOf(
        [&] { CoreUIVisualDiagnostics::render(home.path(), QStringLiteral("Crown-recording-approval-completion")); });
    // failureOf() has caught the failure, so this line is reached and later tests do not inherit
    // the failing inspection.
    CoreUIVisualDiagnostics::setInspections({});
    EXPECT_EQ(failure, QStringLiteral("Rendered recording control must match the panel's direct-stop hit rectangle."));
    EXPECT_TRUE(ApprovalCenter::shared().local().isEmpty());
    // The image written before the failure stays.
    EXPECT_TRUE(QFile::exists(QDir(home.path()).filePath(QStringLiteral("Crown-recording-approval-completion.png"))));
}

TEST(VisualsRendersTest, TheInventoriesListEveryFixtureInOrder) {
    const QStringList core = CoreUIVisualDiagnostics::inventory();
    // Stops on a wrong size, since the loop reads i + 1 and the fixed positions below need these
    // entries to exist.
    ASSERT_EQ(core.size(), 64);
    // The list is made of 32 pairs: the plain name at an even index and its accessibility variant
    // right after it. Positions 16 and 40 are therefore plain names.
    for (qsizetype i = 0; i < core.size(); i += 2)
        EXPECT_EQ(core.at(i + 1), core.at(i) + u"-accessibility");
    EXPECT_EQ(core.first(), QStringLiteral("Dock-all-sections"));
    EXPECT_EQ(core.at(16), QStringLiteral("Crown-quiet-camera-only"));
    EXPECT_EQ(core.at(40), QStringLiteral("Crown-needs-you-count"));
    EXPECT_EQ(core.last(), QStringLiteral("Prompter-paused-search-accessibility"));

    EXPECT_EQ(SurfaceStateDiagnostics::inventory(),
              (QStringList{QStringLiteral("Inbox-first-run"), QStringLiteral("Inbox-usage-high"),
                           QStringLiteral("Crown-usage-high"), QStringLiteral("Search-no-matches"),
                           QStringLiteral("Weekly-recap-share"), QStringLiteral("Metric-cpu-trend"),
                           QStringLiteral("Music-disabled")}));

}

// Each refused row breaks a different condition: too few values although they differ, enough
// values that are all equal, or a value that is not finite. {12, nan, 24} has three entries and is
// still refused.
TEST(VisualsRendersTest, TheCpuTrendNeedsThreeVaryingFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        QList<double> values;
        bool varies;
    } cases[] = {
        {{12, 31, 24, 68, 43, 56}, true},
        {{12, 31, 24}, true},
        {{12, 31}, false},
        {{40, 40, 40, 40}, false},
        {{12, nan, 24}, false},
        {{12, infinity, 24}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurfaceStateDiagnostics::trendVaries(c.values), c.varies) << c.values.size();
}

// Three working sessions and a usage window in the 80s: the two crown rules most easily
// broken by the sample sessions' clock.
TEST(VisualsRendersTest, TheWorkingLipAndHighUsageFixturesHoldTheirRules) {
    quillmoor::testing::TempHome home;
    // The renderer checks the fixture's rules itself and raises a failure when one is broken, so
    // an empty text means they held.
    EXPECT_EQ(failureOf([&] { CoreUIVisualDiagnostics::render(home.path(), QStringLiteral("Crown-working-lip")); }),
              QString());
    EXPECT_EQ(failureOf([&] { SurfaceStateDiagnostics::render(home.path(), QStringLiteral("Crown-usage-high")); }),
              QString());
}

}  // namespace
}  // namespace visuals_renders_test
