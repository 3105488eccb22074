#pragma once

// "Your fleet" on the Machines page: the machines found.

class QWidget;

namespace quillmoor {

class QuillmoorStore;

namespace MachinesSettingsGroup {

// Object name of the count tests reach.
inline constexpr char kMachinesCount[] = "settings.fleet.count";

QWidget* machines(QuillmoorStore& store);

}  // namespace MachinesSettingsGroup
}  // namespace quillmoor
