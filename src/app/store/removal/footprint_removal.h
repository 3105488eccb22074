#pragma once

// Removing everything the app added to this computer and to Claude Code: the reviewed
// list of traces (scan), taking them away (remove), and the files, folders and
// preferences that can only go once the app has stopped using them (finishOnQuit).
// What waits for the quit is also written to removal-pending.json in the support folder,
// so a run that ended without a normal quit is finished by the next launch.

#include <functional>
#include <optional>

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/store/removal/local_json_edit.h"

namespace quillmoor {

class LoginItem;

struct FootprintItem {
    enum class Action : quint8 { localFile, remoteSettings, removeOnQuit, loginItem, mixpanel, preferences };

    QString id;
    QString symbol;
    QString title;
    QString detail;
    Action action = Action::preferences;
    std::optional<LocalJSONEdit> localEdit;         // localFile
    std::optional<ClaudeSettingsEdit> remoteEdit;   // remoteSettings
    QString path;                                   // removeOnQuit
};

struct FootprintPlan {
    QList<FootprintItem> items;
    QStringList warnings;
};

namespace FootprintRemoval {

// The preference domains removed at quit, in order.
inline constexpr std::array<QStringView, 3> preferenceDomains{u"app.quillmoor", u"app.quillmoor.diagnostics",
                                                              u"app.corvane.notch"};
inline constexpr QStringView legacyDomain = u"app.corvane.notch";

// What the scan and the removal take from the rest of the app; tests replace parts.
struct Services {
    ApprovalHelper::Launcher launcher;
    // This program: its MCP server entries and its link handler entry are the app's.
    QString programPath;
    // The Mixpanel connection: whether one is set up, and its removal (an error's
    // sentence, or none). Unset: there is no connection to remove.
    std::function<bool()> mixpanelConnected;
    std::function<void(std::function<void(std::optional<QString>)>)> removeMixpanel;
    // Unset: the shared login item.
    LoginItem* loginItem = nullptr;
    // Unset: the approval center's install records.
    std::function<QSet<QString>()> installedMachines;
    std::function<void(const QString& machine, bool installed)> recordInstall;

    // The shared login item, approval center and running program.
    static Services live();
};

// The path with the home folder written as "~".
QString display(const QString& path);

// $XDG_CACHE_HOME/Quillmoor (default ~/.cache/Quillmoor).
QString cacheFolder();
// removal-pending.json in the support folder.
QString pendingFile();

// Lists every trace; never fails (problems become warnings). `done` runs on the GUI
// thread once, unless `receiver` is gone.
void scan(const Services& services, QObject* receiver, std::function<void(FootprintPlan)> done);

// Takes the plan's traces away one after another and returns one failure line per item
// that could not be removed ("<title>: <reason>"). A place an agent's file still names
// (a settings file that could not be edited still runs the hook in ~/.quillmoor) is not
// left for the quit and gets a line of its own; with any line, the preferences stay too,
// so the removal can be run again. Work already started completes even when `receiver`
// goes; only the answer is dropped then.
void remove(const FootprintPlan& plan, const Services& services, QObject* receiver,
            std::function<void(QStringList)> done);

// Notes a path to delete at quit (once).
void leaveForQuit(const QString& path);
QStringList pendingForQuit();
bool removesPreferencesOnQuit();

// Deletes every noted path (folders with their contents, links as links) and, when the
// removal asked for it, the preference files; removal-pending.json goes last. A path an
// agent's file names by now stays, and so do the preferences. A failure is logged and
// the others still go. Called after the app's last preference write.
void finishOnQuit();

// At launch: finishes what an earlier run's removal left in removal-pending.json. Only
// the app's own locations are accepted from the file. True when there was one.
bool finishPendingFromEarlierRun();

// Forgets what was noted (tests: a fresh process).
void resetForTests();

}  // namespace FootprintRemoval

}  // namespace quillmoor
