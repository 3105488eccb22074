#pragma once

// The palette commands of the panel modules, the quick tools and the user's custom
// actions: listed after the built-in commands, computed afresh from the module center on
// every call, and run by id. Every id here is "prefix:rest", so no built-in id (which
// has no colon) is ever taken.

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/store/palette/palette_command.h"

namespace quillmoor {

class QuillmoorStore;

namespace ModulePaletteCommands {

// In order: one per enabled module but the inbox, the module actions and tools whose
// condition holds, then one per custom action. Main thread.
QList<PaletteCommand> commands(QuillmoorStore& store);

// True when the id was taken as one of these commands, also when it then did nothing
// (an unknown module or action, no meeting in progress); false for any other id, so
// the palette can try its built-in commands with it. Main thread.
bool run(const QString& id, QuillmoorStore& store);

// The minutes of a "focus:" id's rest: plain decimal number syntax, else 5.
double focusMinutes(const QString& rest);

}  // namespace ModulePaletteCommands

}  // namespace quillmoor
