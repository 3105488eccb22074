#pragma once

// "Live connection" on the Machines page, which edits the settings window's pending
// source choice (applied by Connect).

class QWidget;

namespace quillmoor {

class SettingsWindow;

namespace SourcesSettingsGroup {

// Object names of the parts tests and the window reach.
inline constexpr char kMachineField[] = "settings.liveConnection.machine";
inline constexpr char kMachineBar[] = "settings.liveConnection.machineBar";
// Under the field while the SSH machine keeps failing: its name and problem.
inline constexpr char kMachineProblem[] = "settings.liveConnection.machineProblem";
inline constexpr char kDemoSwitch[] = "settings.liveConnection.demo";

// Needs the window's store.
QWidget* liveConnection(SettingsWindow& window);

}  // namespace SourcesSettingsGroup
}  // namespace quillmoor
