#pragma once

// Taking the app's own entries (approval hook, status line helper, presence-file
// setting) out of Claude Code's settings.json on this computer and every SSH machine,
// after review, and putting them back once. Every write goes through the approvals
// helper under a digest guard; Put Back writes the text held in memory and only while
// the file is still exactly what the removal wrote.

#include <functional>
#include <optional>

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "core/removal/footprint_cleanup.h"

namespace quillmoor {

class Preferences;
class AwayRelayController;
class QuillmoorStore;

namespace ClaudeCodeRemoval {

struct Item {
    ClaudeSettingsEdit edit;
    FootprintCleanup::ClaudeEntries entries;
};

struct Plan {
    QList<Item> items;
    QStringList warnings;
};

struct Undo {
    QList<Item> items;
    std::optional<QString> statusLineCommand;
};

// What the flow takes from the rest of the app; tests replace parts.
struct Services {
    ApprovalHelper::Launcher launcher;
    Preferences* defaults = nullptr;        // the app's preferences (required)
    AwayRelayController* presence = nullptr;  // unset: the shared controller
    std::function<QSet<QString>()> installedMachines;  // unset: the approval center's
    std::function<void(const QString& machine, bool installed)> recordInstall;
};

// The one undo, in memory only; a removal replaces it, a put back takes it.
std::optional<Undo>& undo();

// The configured machines, then every recorded machine not among them, sorted, named
// by its destination.
QList<ApprovalMachine> machines(const QList<ApprovalMachine>& configured, const QSet<QString>& installed);
QList<ApprovalMachine> machines(const QuillmoorStore& store);

// Never fails: problems become warnings. `done` runs on the GUI thread unless
// `receiver` (when given) is gone; the work itself always completes.
void scan(const QList<ApprovalMachine>& machines, const Services& services, QObject* receiver,
          std::function<void(Plan)> done);
// The failure lines, empty when everything went.
void remove(const Plan& plan, const Services& services, QObject* receiver, std::function<void(QStringList)> done);
void putBack(const Services& services, QObject* receiver, std::function<void(QStringList)> done);

}  // namespace ClaudeCodeRemoval

// The step the removal flow is in: the card owns it, the sheet shows it.
struct ClaudeCodeRemovalPhase {
    enum class Kind : quint8 { review, removed, putBack, scanning, removing, puttingBack };
    Kind kind = Kind::scanning;
    ClaudeCodeRemoval::Plan plan;  // review
    QStringList failures;          // removed, putBack

    bool busy() const { return kind == Kind::removing || kind == Kind::puttingBack; }
};

}  // namespace quillmoor
