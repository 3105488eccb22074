#pragma once

// One command of the command palette, and the palette's own commands: always listed,
// always in the same order, ahead of what modules, tools and custom actions add.

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

class QuillmoorStore;
class ScreenRecordingState;

struct PaletteCommand {
    // Built-in ids have no colon; module, tool and custom-action ids are "prefix:rest".
    QString id;
    QString title;
    QString detail;
    QString symbol;
    // The detail may show private content, so the curtain can hide it.
    bool privateDetail = false;

    bool operator==(const PaletteCommand&) const = default;
};

namespace BuiltInPaletteCommands {

// The built-in commands in list order. The recording row follows the recorder: its
// title is the recorder's action title and its symbol its state's.
QList<PaletteCommand> list(const QString& recordingTitle, const ScreenRecordingState& recording);
// The same for the store's recorder.
QList<PaletteCommand> list(QuillmoorStore& store);
// The recording row's symbol for a recorder state.
QString recordingSymbol(const ScreenRecordingState& recording);

// Runs a built-in command by id; an id of no built-in command ("overview" among them)
// resets the panel's navigation.
void run(QuillmoorStore& store, const QString& id);

}  // namespace BuiltInPaletteCommands

}  // namespace quillmoor
