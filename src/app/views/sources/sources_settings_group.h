#pragma once

// The Machines page's own cards: "Live connection", which edits the settings window's
// pending source choice (applied by Connect), and "Your fleet", the machines found.

class QWidget;

namespace quillmoor {

class QuillmoorStore;
class SettingsWindow;

namespace SourceSettingsGroups {

// Object names of the parts tests and the window reach.
inline constexpr char kMachineField[] = "settings.liveConnection.machine";
inline constexpr char kMachineBar[] = "settings.liveConnection.machineBar";
inline constexpr char kDemoSwitch[] = "settings.liveConnection.demo";
inline constexpr char kMachinesCount[] = "settings.fleet.count";

// Needs the window's store.
QWidget* liveConnection(SettingsWindow& window);
QWidget* machines(QuillmoorStore& store);

}  // namespace SourceSettingsGroups
}  // namespace quillmoor
