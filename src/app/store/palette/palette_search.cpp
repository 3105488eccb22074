/*
 * Turns sessions, machines and commands into one ranked list and opens the item picked from it.
 * The store's overload of `results` gathers the three sources and passes them to the other one,
 * which wraps them as `PaletteItem`s, has them ranked by their `searchFields` and flattens the
 * groups. A selection is held as an id, which `selectionToOpen` looks up in the results before
 * `open` acts on the item. Nothing is cached here, so each call reflects the lists and the curtain
 * it is given.
 */
#include "app/store/palette/palette_search.h"

#include <QtCore/QCoreApplication>

#include "app/store/palette/module_palette_commands.h"
#include "app/store/quillmoor_store.h"
#include "core/sessions/agent.h"

namespace quillmoor {

namespace {

using namespace Qt::StringLiterals;

// Looked up on every call, so a change of language shows the next time a label is built. Without a
// translation the English text comes back.
QString paletteSearchText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Keeps the order of the input and copies each value into its item, so the items stay valid after
// the source list is gone.
template <typename Kind>
QList<PaletteItem> paletteItemsOf(const QList<Kind>& values) {
    QList<PaletteItem> items;
    items.reserve(values.size());
    for (const Kind& value : values)
        items.append(PaletteItem{value});
    return items;
}

}  // namespace

// The prefix is put before the whole id, even one that has a prefix already: the command
// "focus:25" becomes "command:focus:25". `open` passes on the command's own id, not this one.
QString PaletteItem::id() const {
    return std::visit(
        [](const auto& entry) -> QString {
            using Entry = std::decay_t<decltype(entry)>;
            if constexpr (std::is_same_v<Entry, CodexThread>)
                return u"thread:"_s + entry.id;
            else if constexpr (std::is_same_v<Entry, ListedMachine>)
                return u"machine:"_s + entry.id;
            else
                return u"command:"_s + entry.id;
        },
        value);
}

QString PaletteItem::sectionLabel() const {
    // `kind()` is the variant's index cast to the enum, so the enumerators must stay in the order
    // of the variant's types: session 0, machine 1, command 2.
    switch (kind()) {
    case Kind::thread:
        //: Group header of the command palette's results.
        return paletteSearchText("Sessions");
    case Kind::machine:
        //: Group header of the command palette's results.
        return paletteSearchText("Machines");
    case Kind::command:
        //: Group header of the command palette's results.
        return paletteSearchText("Actions");
    }
    return QString();
}

namespace PaletteSearch {

QString statusLabel(const QString& status) {
    return threadStateLabel(threadStateFromRaw(status).value_or(ThreadState::unknown));
}

// A session's state and tool name and a machine's system do not depend on the curtain, so they can
// be searched while it is up.
SearchFields searchFields(const PaletteItem& item, const Curtain& curtain) {
    return std::visit(
        [&curtain](const auto& entry) -> SearchFields {
            using Entry = std::decay_t<decltype(entry)>;
            if constexpr (std::is_same_v<Entry, CodexThread>) {
                const Agent agent = entry.kind();
                return {CurtainedText::text(curtain.title(entry.title, agent)),
                        {curtain.text(entry.project, CurtainField::place), CurtainedText::text(statusLabel(entry.status)),
                         CurtainedText::text(agentName(agent))}};
            } else if constexpr (std::is_same_v<Entry, ListedMachine>) {
                return {curtain.text(entry.name, CurtainPane::palette),
                        {CurtainedText::text(entry.os), curtain.text(entry.address, CurtainPane::palette)}};
            } else {
                // The title is not curtained, whatever `privateDetail` says, so private content
                // belongs in the detail with that flag set.
                return {CurtainedText::text(entry.title),
                        {entry.privateDetail ? curtain.text(entry.detail, CurtainPane::palette)
                                             : CurtainedText::text(entry.detail)}};
            }
        },
        item.value);
}

QList<PaletteItem> results(const QString& query, const QList<CodexThread>& threads,
                           const QList<ListedMachine>& machines, const QList<PaletteCommand>& commands,
                           const Curtain& curtain, const QLocale& locale) {
    // Trimmed, so a query of spaces alone counts as empty.
    const SearchQuery search(query.trimmed(), locale);
    // Only an empty query cuts before ranking: of 50 sessions the first 20 go in, in the order
    // given. With a query all 50 must be ranked, or a match in place 35 would be lost.
    const QList<CodexThread> sessions =
        search.isEmpty() && threads.size() > kSessionLimit ? threads.first(kSessionLimit) : threads;
    const QList<QList<PaletteItem>> groups = search.rankedGroups<PaletteItem>(
        {paletteItemsOf(sessions), paletteItemsOf(machines), paletteItemsOf(commands)},
        [&curtain](const PaletteItem& item) { return searchFields(item, curtain); });
    QList<PaletteItem> flat;
    for (const QList<PaletteItem>& group : groups) {
        // The best twenty sessions; machines and commands are never cut.
        const bool sessionGroup = !group.isEmpty() && group.first().kind() == PaletteItem::Kind::thread;
        // Goes by the kind of the group's first item, not by the group's position, and relies on
        // each group holding a single kind. A session group of 35 is cut to 20; one of exactly 20
        // passes whole.
        flat.append(sessionGroup && group.size() > kSessionLimit ? group.first(kSessionLimit) : group);
    }
    return flat;
}

QList<PaletteCommand> commands(QuillmoorStore& store) {
    return BuiltInPaletteCommands::list(store) + ModulePaletteCommands::commands(store);
}

QList<PaletteItem> results(QuillmoorStore& store, const Curtain& curtain) {
    // Before there is a snapshot the session list is empty, and machines and commands are still
    // found.
    const QList<CodexThread> threads = store.snapshot() ? store.snapshot()->codex.threads : QList<CodexThread>();
    return results(store.searchQuery(), threads, store.machines(), commands(store), curtain);
}

QStringList ids(const QList<PaletteItem>& results) {
    QStringList list;
    list.reserve(results.size());
    for (const PaletteItem& item : results)
        list.append(item.id());
    return list;
}

// Matches by id rather than by position, so the selection survives a new ranking. If "machine:m2"
// was selected and the results no longer hold it, the first result is opened.
std::optional<PaletteItem> selectionToOpen(const QList<PaletteItem>& results, const std::optional<QString>& selected) {
    if (results.isEmpty())
        return std::nullopt;
    if (selected) {
        for (const PaletteItem& item : results) {
            if (item.id() == *selected)
                return item;
        }
    }
    return results.first();
}

void open(QuillmoorStore& store, const PaletteItem& item) {
    // Hidden first, so a command that opens another page finds the palette closed.
    store.setPaletteVisible(false);
    if (const auto* thread = std::get_if<CodexThread>(&item.value)) {
        store.openThread(thread->id);
    } else if (const auto* machine = std::get_if<ListedMachine>(&item.value)) {
        // The machines page takes no machine id, so a machine without an SSH destination leads to
        // the common page and is not selected.
        if (machine->sshDestination)
            store.selectMachine(*machine);
        else
            store.showDetail(QuillmoorDetail::machines());
    } else if (const auto* command = std::get_if<PaletteCommand>(&item.value)) {
        // Copied: running may rebuild the list the item came from.
        const QString id = command->id;
        // The modules must be asked first, because the built-in `run` accepts any id. They also
        // return true for an id of theirs that did nothing, which keeps it from resetting the
        // navigation.
        if (!ModulePaletteCommands::run(id, store))
            BuiltInPaletteCommands::run(store, id);
    }
}

}  // namespace PaletteSearch

}  // namespace quillmoor
