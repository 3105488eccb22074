#pragma once

// What the command palette finds and what opening a result does: the sessions of the
// current snapshot, the machines and the commands, ranked and grouped by the
// shared search rules, each result named with a kind prefix so the three kinds never
// collide in the list or its selection.

#include <optional>
#include <variant>

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/store/palette/palette_command.h"
#include "core/machines/listed_machine.h"
#include "core/curtain/curtain.h"
#include "core/sessions/codex_telemetry.h"
#include "core/inbox/search_match.h"

namespace quillmoor {

class QuillmoorStore;

// One result: a session, a machine or a command, carried whole.
struct PaletteItem {
    enum class Kind : quint8 { thread, machine, command };

    std::variant<CodexThread, ListedMachine, PaletteCommand> value;

    Kind kind() const { return Kind(value.index()); }
    // "thread:", "machine:" or "command:" and the underlying id.
    QString id() const;
    // The group header: "Sessions", "Machines" or "Actions".
    QString sectionLabel() const;

    bool operator==(const PaletteItem&) const = default;
};

namespace PaletteSearch {

// Sessions are capped at this many, with and without a query.
constexpr qsizetype kSessionLimit = 20;

// "Working", "Needs you", "Complete", "Stopped", "Failed"; "Unconfirmed" for "unknown"
// and for any text that is no session state.
QString statusLabel(const QString& status);

// The title and details an item is searched by, each through the curtain: a session's
// title becomes its tool's name and its project is left out while the curtain is up; a
// machine's name and address and a private command detail become bars unless the
// palette has been revealed. Hidden values never match.
SearchFields searchFields(const PaletteItem& item, const Curtain& curtain);

// The ranked, grouped, flat result list for a typed query.
QList<PaletteItem> results(const QString& query, const QList<CodexThread>& threads,
                           const QList<ListedMachine>& machines, const QList<PaletteCommand>& commands,
                           const Curtain& curtain, const QLocale& locale = QLocale());

// The built-in commands, then the module, tool and custom-action commands.
QList<PaletteCommand> commands(QuillmoorStore& store);
// The results for the store's query, snapshot, machines and commands.
QList<PaletteItem> results(QuillmoorStore& store, const Curtain& curtain);
QStringList ids(const QList<PaletteItem>& results);

// The result Return opens: the selected one, else the first; none without results.
std::optional<PaletteItem> selectionToOpen(const QList<PaletteItem>& results, const std::optional<QString>& selected);

// Hides the palette, then opens the item: a session in its terminal or app, a machine
// with an SSH destination as the source, any other machine's page, a command through
// the module commands and else the built-in ones.
void open(QuillmoorStore& store, const PaletteItem& item);

}  // namespace PaletteSearch

}  // namespace quillmoor
