/*
 * Runs the keyboard traversal of the control diagnostics and reads back what it leaves in a
 * folder: controls.json and the focus images. A run makes fourteen rounds; each reaches a control
 * with Tab, then presses Space, Right and Left, and the report holds a state snapshot for each
 * stage. The tests compare these snapshots, the returned sentence and the image names. One changes
 * the application's Tab behaviour, and another uses the afterSpace hook to spoil the state and
 * provoke each failure.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include "app/diagnostics/keys_control_diagnostics.h"
#include "core/foundation/json.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace keys_controls_test {
namespace {

namespace Controls = quillmoor::ControlDiagnostics;
using quillmoor::testing::failureOf;

using namespace Qt::StringLiterals;

namespace {

// Builds the full sentence expected from a successful run, so that path and flag are checked
// together.
QString line(const QString& folder, bool fullKeyboardAccess) {
    return QStringLiteral("Control observations saved to %1. Full Keyboard Access: %2. Review controls.json and focus "
                          "images.")
        .arg(folder, fullKeyboardAccess ? QStringLiteral("true") : QStringLiteral("false"));
}

// A missing or unreadable report gives an empty object. Callers then see missing fields, which is
// why several of them ask for a default that cannot pass.
QJsonObject readReport(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("controls.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList images(const QString& folder) {
    QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Sorted the same way as expectedImages, so that the two lists can be compared directly.
    names.sort();
    return names;
}

QStringList expectedImages() {
    QStringList names{QStringLiteral("focus-reverse.png")};
    // One image for each of the fourteen rounds, which with the reverse one makes fifteen.
    for (int index = 0; index < 14; ++index)
        names << QStringLiteral("focus-%1.png").arg(index);
    // Sorting is by text, not by number: focus-10.png comes before focus-2.png.
    names.sort();
    return names;
}

class KeysControlsTest : public ::testing::Test {
protected:
    quillmoor::testing::TempHome home;
    QTemporaryDir out;
};

}  // namespace

// Tab reaches every control, each Space acts once, the slider steps and comes back, and
// the report and the fifteen images say so.
TEST_F(KeysControlsTest, TraversalExercisesEveryControlAndReportsFourteenSteps) {
    // Neither level exists yet, so the run has to create the whole path.
    const QString folder = QDir(out.path()).filePath(QStringLiteral("made/here"));
    // A precondition: with any other behaviour Tab would pass over some controls and the results
    // below would not hold.
    ASSERT_EQ(QGuiApplication::styleHints()->tabFocusBehavior(), Qt::TabFocusAllControls);

    EXPECT_EQ(Controls::run(folder), line(folder, true));

    EXPECT_EQ(images(folder), expectedImages());
    const QJsonObject report = readReport(folder);
    // The keys come back sorted, so the order here is alphabetical and not that of writing.
    EXPECT_EQ(report.keys(),
              (QStringList{u"accessibility"_s, u"disabledActions"_s, u"externalAccessibilityPermissionsRequested"_s,
                           u"fullKeyboardAccessEnabled"_s, u"keyboardAcceptance"_s, u"observations"_s, u"reverseTab"_s,
                           u"sampleDataOnly"_s}));
    // The default of -1 keeps a missing field from passing as zero.
    EXPECT_EQ(report.value(u"disabledActions"_s).toInt(-1), 0);
    EXPECT_TRUE(report.value(u"fullKeyboardAccessEnabled"_s).toBool());
    EXPECT_EQ(report.value(u"keyboardAcceptance"_s).toString(), QStringLiteral("Checks enforced below"));
    EXPECT_FALSE(report.value(u"accessibility"_s).toArray().isEmpty());
    const QJsonArray steps = report.value(u"observations"_s).toArray();
    ASSERT_EQ(steps.size(), 14);

    bool sliderHadFocus = false;
    QStringList responders;
    for (int index = 0; index < steps.size(); ++index) {
        const QJsonObject step = steps.at(index).toObject();
        EXPECT_EQ(step.value(u"index"_s).toInt(-1), index);
        responders << step.value(u"responder"_s).toString();
        const QJsonObject before = step.value(u"before"_s).toObject();
        const QJsonObject afterRight = step.value(u"afterRight"_s).toObject();
        const QJsonObject afterLeft = step.value(u"afterLeft"_s).toObject();
        // Matches the seven fields that the snapshot test at the end names one by one.
        EXPECT_EQ(before.size(), 7);
        // Right then Left on the slider Tab reached: up one step and back.
        if (responders.last().contains(QStringLiteral("QuillmoorSlider"))) {
            sliderHadFocus = true;
            // From 0.5 the slider goes to 0.55 and back. The tolerance is there because 0.05 has
            // no exact binary form.
            EXPECT_NEAR(afterRight.value(u"level"_s).toDouble(), before.value(u"level"_s).toDouble() + 0.05, 1e-9);
            EXPECT_NEAR(afterLeft.value(u"level"_s).toDouble(), before.value(u"level"_s).toDouble(), 1e-9);
        }
        EXPECT_EQ(step.value(u"afterSpace"_s).toObject().value(u"disabledPresses"_s).toInt(-1), 0);
    }
    // Without this, a traversal that never reached the slider would skip the two level checks and
    // still pass.
    EXPECT_TRUE(sliderHadFocus);
    // The disabled button is never a stop of the Tab chain.
    for (const QString& responder : responders)
        EXPECT_FALSE(responder.contains(QStringLiteral("Disabled press down"))) << responder.toStdString();
    // The snapshot after the last key press shows where the whole traversal ended: both the
    // segments and the module tabs must have moved to focus.
    const QJsonObject finalState = steps.last().toObject().value(u"afterLeft"_s).toObject();
    EXPECT_EQ(finalState.value(u"segment"_s).toString(), QStringLiteral("focus"));
    EXPECT_EQ(finalState.value(u"tab"_s).toString(), QStringLiteral("focus"));
    const QJsonObject reverse = report.value(u"reverseTab"_s).toObject();
    // Going backwards must land on another control; equal names would mean that focus had not
    // moved.
    EXPECT_NE(reverse.value(u"before"_s).toString(), reverse.value(u"after"_s).toString());
}

// The arrows of a round go to the control Tab reached: only the slider's own round moves
// the slider, and it comes back, so the level never drifts from 0.5.
TEST_F(KeysControlsTest, EachRoundsArrowsStayOnTheControlItNames) {
    ASSERT_EQ(Controls::run(out.path()), line(out.path(), true));
    const QJsonArray steps = readReport(out.path()).value(u"observations"_s).toArray();
    ASSERT_EQ(steps.size(), 14);
    for (const QJsonValue& value : steps) {
        const QJsonObject step = value.toObject();
        const QString responder = step.value(u"responder"_s).toString();
        SCOPED_TRACE(responder.toStdString());
        // Reads the level from one of the snapshots of this round. A missing snapshot gives 0,
        // which fails against 0.5.
        const auto level = [&step](const char16_t* key) {
            return step.value(QString::fromUtf16(key)).toObject().value(u"level"_s).toDouble();
        };
        // Holds for each round, so the slider's own round must have returned to its start before
        // the next begins.
        EXPECT_DOUBLE_EQ(level(u"before"), 0.5);
        EXPECT_NEAR(level(u"afterLeft"), 0.5, 1e-9);
        // The slider's round is left out because there Right is meant to raise the level.
        if (!responder.contains(QStringLiteral("QuillmoorSlider"))) {
            EXPECT_DOUBLE_EQ(level(u"afterRight"), 0.5);
        }
    }
}

// Without Full Keyboard Access the run still leaves everything behind and reports false.
TEST_F(KeysControlsTest, WithoutFullKeyboardAccessTheRunRecordsAndSaysFalse) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const Qt::TabFocusBehavior before = hints->tabFocusBehavior();
    // Style hints belong to the whole application. The guard is set up before the change and also
    // runs when a check ends the test early, so later tests find the old behaviour.
    const auto restore = qScopeGuard([&] { hints->setTabFocusBehavior(before); });
    hints->setTabFocusBehavior(Qt::TabFocusTextControls);

    EXPECT_EQ(Controls::run(out.path()), line(out.path(), false));
    EXPECT_EQ(images(out.path()).size(), 15);
    const QJsonObject report = readReport(out.path());
    // The default is true, so a missing field fails instead of passing for false.
    EXPECT_FALSE(report.value(u"fullKeyboardAccessEnabled"_s).toBool(true));
    EXPECT_EQ(report.value(u"keyboardAcceptance"_s).toString(),
              QStringLiteral("Requires manual Full Keyboard Access verification; settings unchanged"));
    // The run must report the setting as it finds it, without switching it on for its own use.
    EXPECT_EQ(hints->tabFocusBehavior(), Qt::TabFocusTextControls);
}

// A control that misbehaves ends the run with its rule's sentence.
TEST_F(KeysControlsTest, MisbehavingControlsFailWithTheirSentence) {
    const struct {
        const char* name;
        // Passed as the afterSpace option; it receives the live state and alters it as a faulty
        // control would.
        std::function<void(Controls::State&)> tamper;
        QString sentence;
        // Tells when the rule is applied. The double press ends the run before the report exists,
        // while the other three are found with the report already on disk, where it can still be
        // read.
        bool reportWritten;
    } cases[] = {
        {"disabled button fired",
         [](Controls::State& state) { state.disabledPresses = 1; },
         QStringLiteral("Disabled shared button activated during keyboard traversal."), true},
        {"one Space pressed twice",
         [](Controls::State& state) { ++state.presses; },
         QStringLiteral("One Space activated a control more than once."), false},
        {"shared buttons never act",
         [](Controls::State& state) { state.presses = state.nativePresses = 0; },
         QStringLiteral("Tab and Space did not activate both reference and shared buttons."), true},
        {"switch never toggles",
         [](Controls::State& state) { state.enabled = false; },
         QStringLiteral("Tab traversal did not exercise switch, slider arrows, segments and module tabs."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a report found there can only come from this run.
        QTemporaryDir folder;
        Controls::Options options;
        options.afterSpace = c.tamper;
        EXPECT_EQ(failureOf([&] { Controls::run(folder.path(), options); }), c.sentence);
        EXPECT_EQ(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("controls.json"))), c.reportWritten);
    }
}

// The snapshot records the seven fields under their report names.
TEST(KeysControlsSnapshotTest, SnapshotNamesTheSevenFields) {
    // Two fields are left alone on purpose: disabledPresses and the tab must appear with their
    // defaults, 0 and inbox.
    Controls::State state;
    state.nativePresses = 2;
    state.presses = 3;
    // Appears under segment and not under tab, so the two must be read from different fields.
    state.selection = quillmoor::QuillmoorModuleID::focus;
    state.enabled = true;
    state.level = 0.55;
    EXPECT_EQ(Controls::snapshot(state),
              (QJsonObject{{u"nativePresses"_s, 2},
                           {u"presses"_s, 3},
                           {u"disabledPresses"_s, 0},
                           {u"segment"_s, u"focus"_s},
                           {u"tab"_s, u"inbox"_s},
                           {u"switch"_s, true},
                           {u"level"_s, 0.55}}));
}

}  // namespace
}  // namespace keys_controls_test
