#pragma once

// `--check-controls DIR`: the shared pane controls under keyboard traversal. One titled
// window holds an inert fixture (no store, monitors, network or permissions): a plain
// reference button, a press-down button, a disabled press-down button, the segmented
// control, the switch, the slider and two module dock tabs. Tab walks them, Space acts
// on each, the arrows move the slider; fifteen PNGs of the focused states and a report
// of every step land in DIR. Full Keyboard Access (Qt's tab focus behaviour) is read,
// never changed; with it off only the checks that do not need it are enforced.

#include <functional>

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "core/modules/quillmoor_modules.h"

namespace quillmoor::ControlDiagnostics {

// What the fixture's controls have done; each control changes only its own field.
struct State {
    int nativePresses = 0;
    int presses = 0;
    int disabledPresses = 0;  // must stay 0
    QuillmoorModuleID selection = QuillmoorModuleID::inbox;
    QuillmoorModuleID tab = QuillmoorModuleID::inbox;
    bool enabled = false;
    double level = 0.5;

    // The fixture shows every change it is told of.
    std::function<void()> changed;
    void touch() const {
        if (changed)
            changed();
    }
};

// The seven fields as a report records them: "nativePresses", "presses",
// "disabledPresses", "segment", "tab", "switch", "level".
QJsonObject snapshot(const State& state);

// The fixture: the controls, top to bottom, 440 × 360 on the panel surface.
class Fixture : public QWidget {
public:
    explicit Fixture(State& state, QWidget* parent = nullptr);
    ~Fixture() override { m_state.changed = nullptr; }

private:
    void refresh();

    State& m_state;
    std::function<void()> m_show;
};

// What a run may change, for tests: a hook that runs after every Space (it may tamper
// with the state to prove a rule).
struct Options {
    std::function<void(State& state)> afterSpace;
};

// Runs the check into `folder` (created as needed) and answers "Control observations
// saved to <folder>. Full Keyboard Access: true|false. Review controls.json and focus
// images."; throws DiagnosticFailure. Main thread only.
QString run(const QString& folder, const Options& options = {});

}  // namespace quillmoor::ControlDiagnostics
