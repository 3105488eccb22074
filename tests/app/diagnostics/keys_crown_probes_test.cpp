/*
 * Checks the crown's recording frame, its buttons and the teleprompter's Search by calling the
 * probe functions and reading back the JSON reports they write. The first two tests feed plain
 * geometry to the helpers; the others build a store, bring it into a given state and run a probe
 * on it. A probe's refusal arrives as a sentence through failureOf, where an empty string means it
 * passed, so the store tests look at that sentence before they turn to the report on disk.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/diagnostics/keys_crown_probes.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/crown/crown_presentation.h"
#include "core/foundation/json.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace keys_crown_probes_test {
namespace {

namespace Inspections = quillmoor::CrownProbes;
using quillmoor::QuillmoorModuleID;
using quillmoor::QuillmoorStore;
using quillmoor::testing::failureOf;

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened, or that does not parse as a JSON object, gives an empty object, so
// a caller sees missing keys instead of a crash.
QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Both members are made before a test body starts and outlive the stores and views it creates,
// since those are locals destroyed before the fixture.
class KeysCrownProbesTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
    QTemporaryDir out;
};

}  // namespace

// The drawn recording control may be off its hit rectangle by under a point on each of
// origin and size; a point off, an empty frame or one sticking out of the host fails.
TEST(KeysCrownProbesFrameTest, RecordingFrameMatchesWithinUnderAPoint) {
    // The expected frame spans 100 to 124 across and 4 to 28 down, inside a 200 by 32 host. The
    // 25-high case ends at 29, still inside, so only the size rule can reject it, while the frame
    // at x 180 ends at 204, past the host's edge at 200.
    const QRectF expected(100, 4, 24, 24);
    const QRectF bounds(0, 0, 200, 32);
    const struct {
        const char* name;
        QRectF reported;
        bool matches;
    } cases[] = {
        {"exact", expected, true},
        {"0.9 off in x", expected.translated(0.9, 0), true},
        {"0.9 narrower", expected.adjusted(0, 0, -0.9, 0), true},
        {"1 off in y", expected.translated(0, 1), false},
        {"1 taller, still inside", QRectF(100, 4, 24, 25), false},
        {"empty", QRectF(), false},
        {"sticking out", QRectF(180, 4, 24, 24), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inspections::recordingFrameMatches(c.reported, expected, bounds), c.matches) << c.name;
}

// The text is the origin pair followed by the size pair, with whole numbers written without a
// decimal point and a zero height kept. The closed crown test relies on the all-zero form.
TEST(KeysCrownProbesFrameTest, FramesAndPointsReadAsTheReportsWriteThem) {
    EXPECT_EQ(Inspections::rectText(QRectF(10, 2.5, 24, 0)), QStringLiteral("{{10, 2.5}, {24, 0}}"));
    EXPECT_EQ(Inspections::rectText(QRectF()), QStringLiteral("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(Inspections::pointText(QPointF(320.5, 16)), QStringLiteral("{320.5, 16}"));
}

// The Search inspection needs the active teleprompter in front: otherwise it fails
// before hosting anything and writes no report.
TEST_F(KeysCrownProbesTest, SearchNeedsTheActivePrompterStage) {
    QuillmoorStore store(true);
    quillmoor::QuillmoorUXDiagnostics::prepare(store, {quillmoor::ThreadState::working}, false);
    store.modules().setEnabled(QuillmoorModuleID::prompter, true);
    // The module is enabled and selected, but neither setExpanded nor the teleprompter's start is
    // called, unlike in the next test.
    store.modules().select(QuillmoorModuleID::prompter);
    QWidget view;
    const QString report = QDir(out.path()).filePath(QStringLiteral("Prompter-input.json"));
    EXPECT_EQ(failureOf([&] { Inspections::checkPrompterSearch(view, store, QSize(768, 400), report); }),
              QStringLiteral("Search control inspection requires the active production Prompter stage."));
    EXPECT_FALSE(QFile::exists(report));
}

// On the reading teleprompter, the crown's Search is drawn, spoken as an enabled button
// and opens the palette when the mouse presses and releases on it.
TEST_F(KeysCrownProbesTest, SearchOnTheReadingPrompterOpensThePalette) {
    QuillmoorStore store(true);
    quillmoor::QuillmoorUXDiagnostics::prepare(store, {quillmoor::ThreadState::working}, false);
    store.modules().setEnabled(QuillmoorModuleID::prompter, true);
    store.selectModule(QuillmoorModuleID::prompter);
    store.setExpanded(true);
    store.modules().prompter().start();
    quillmoor::NotchView view(store, quillmoor::NotchPointer::system());
    const QString report = QDir(out.path()).filePath(QStringLiteral("Prompter-input.json"));

    EXPECT_EQ(failureOf([&] {
                  Inspections::checkPrompterSearch(view, store, QSize(768, int(store.panelFit().cap())), report);
              }),
              QString());
    const QJsonObject written = readObject(report);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical, and comparing the
    // whole list also catches a key that was added or dropped.
    EXPECT_EQ(written.keys(), (QStringList{u"accessibility"_s, u"expanded"_s, u"mouseInput"_s, u"paletteVisible"_s, u"searchFrame"_s,
                                           u"windowClickPoint"_s}));
    EXPECT_TRUE(written.value(u"paletteVisible"_s).toBool());
    EXPECT_TRUE(written.value(u"expanded"_s).toBool());
    EXPECT_EQ(written.value(u"mouseInput"_s).toString(),
              QStringLiteral("passed: native window mouseDown/mouseUp opened production palette"));
    EXPECT_EQ(written.value(u"accessibility"_s).toString(),
              QStringLiteral("passed enabled Search and visible frame assertions"));
}

// A closed crown without a recording: the report records its width and buttons.
TEST_F(KeysCrownProbesTest, ClosedCrownWritesItsControlsReport) {
    QuillmoorStore store(true);
    quillmoor::QuillmoorUXDiagnostics::prepare(store, {quillmoor::ThreadState::waiting}, false);
    store.setExpanded(false);
    const QString report = QDir(out.path()).filePath(QStringLiteral("Crown-controls.json"));

    EXPECT_EQ(failureOf([&] { Inspections::checkCrownControls(store, report); }), QString());
    const QJsonObject written = readObject(report);
    EXPECT_EQ(written.keys(), (QStringList{u"accessibility"_s, u"buttons"_s, u"recordingFrame"_s, u"width"_s}));
    // The reported width must equal the store's own collapsed width, so the two cannot drift
    // apart.
    EXPECT_DOUBLE_EQ(written.value(u"width"_s).toDouble(), store.collapsedWidth());
    EXPECT_EQ(written.value(u"recordingFrame"_s).toString(), QStringLiteral("{{0, 0}, {0, 0}}"));
    EXPECT_TRUE(written.value(u"buttons"_s).isArray());
}

// A crown with nothing to show is camera-only: no recording frame and no buttons, its
// hidden controls included.
TEST_F(KeysCrownProbesTest, CameraOnlyCrownMountsNoButtons) {
    QuillmoorStore store(true);
    store.setExpanded(false);
    // No sessions are prepared here, unlike in the test above. This guard stops the test if the
    // crown is not bare to begin with, because the empty button list is expected for that width.
    ASSERT_EQ(store.crownPresentation(store.environment().now()).width(), quillmoor::CrownPresentation::Width::bare);
    const QString report = QDir(out.path()).filePath(QStringLiteral("Crown-bare-controls.json"));

    EXPECT_EQ(failureOf([&] { Inspections::checkCrownControls(store, report); }), QString());
    EXPECT_EQ(readObject(report).value(u"buttons"_s).toArray(), QJsonArray());
}

}  // namespace
}  // namespace keys_crown_probes_test
