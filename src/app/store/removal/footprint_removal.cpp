/*
 * Finds what the app has left on this computer and on SSH machines, and removes it in two stages.
 * `scan` builds a plan of rows, and `remove` carries them out in order: settings edits, the login
 * item and the Mixpanel connection at once, while folders, files and preferences are only noted in
 * a shared quit state. That state is mirrored in a pending file, so `finishOnQuit` can do the
 * deletions at quit or `finishPendingFromEarlierRun` can do them at the next launch. Before
 * deleting, both stages search the agents' files and keep any location still named there. Pool
 * work never touches the quit state.
 */
#include "app/store/removal/footprint_removal.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include "app/platform/background_pool.h"
#include "app/store/approvals/approval_center.h"
#include "app/platform/desktop_entry.h"
#include "app/controllers/removal/sequential_steps.h"
#include "app/controllers/lifecycle/link_handler_registration.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/controllers/sources/live_sources.h"
#include "app/controllers/sources/opencode_plugin.h"
#include "core/foundation/json.h"
#include "core/removal/footprint_cleanup.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/sessions/local_agents.h"
#include "core/foundation/text.h"

namespace quillmoor::FootprintRemoval {

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcFootprintRemoval, "app.quillmoor.Removal")

constexpr qint64 kFootprintPendingFileCap = 1048576;

QString footprintText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// What is left to delete at quit. `leaveForQuit` keeps `paths` free of duplicates; preferences are
// a flag because their files are worked out only at quit.
struct FootprintQuitState {
    QStringList paths;
    bool preferences = false;
};

FootprintQuitState& quitState() {
    static FootprintQuitState state;
    return state;
}

// The text of a file within the cap that is valid UTF-8; none otherwise.
std::optional<QByteArray> readFootprintText(const QString& path) {
    auto bytes = PrivateFiles::read(path, LocalJSONEdit::maximumBytes);
    // The text later passes through `QString::fromUtf8`, which would replace invalid bytes, and an
    // edit would then write back something other than what was read. Such a file is refused here
    // instead.
    if (!bytes || !strictUtf8(*bytes))
        return std::nullopt;
    return std::move(*bytes);
}

// Something (a link included) is at the path.
bool footprintExists(const QString& path) {
    // `symlink_status` looks at the link itself, so a dangling link still counts as present, where
    // `QFileInfo::exists` would call it absent. The error argument keeps the call from throwing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error));
}

// The locations a pending file may name: nothing else is ever deleted from it.
QStringList footprintOwnLocations() {
    // `finishPendingFromEarlierRun` compares these as exact strings, so they must be built the
    // same way as the paths `scan` puts in its rows. If XDG_CACHE_HOME changed between two runs,
    // the old cache folder no longer matches and is kept.
    return {paths::supportDirectory(), paths::quillmoorHome(), cacheFolder(), OpenCodePlugin::file(),
            LinkHandlerRegistration::entryPath()};
}

// Rewrites the whole record from the quit state, so it has to be called after each change to that
// state that a crash should not lose.
void writePendingFile() {
    const FootprintQuitState& state = quitState();
    QJsonObject object;
    object.insert(u"paths"_s, QJsonArray::fromStringList(state.paths));
    object.insert(u"preferences"_s, state.preferences);
    // A failed write only costs the next launch its record; the state in memory still drives this
    // run's quit.
    if (!PrivateFiles::makePrivateFolder(paths::supportDirectory()) ||
        !PrivateFiles::write(QJsonDocument(object).toJson(QJsonDocument::Compact), pendingFile()))
        qCWarning(lcFootprintRemoval, "Could not note the removal for the next launch");
}

struct FootprintPendingRecord {
    QStringList paths;
    bool preferences = false;
    // Both keys are required, so a record lacking one fails to decode and is dropped as a whole
    // instead of being half followed.
    static json::Result<FootprintPendingRecord> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        FootprintPendingRecord record;
        record.paths = r.required<QStringList>(u"paths");
        record.preferences = r.required<bool>(u"preferences");
        return r.finish(std::move(record));
    }
};

void removeFootprintPath(const QString& path) {
    std::error_code error;
    // remove_all takes a link itself away, never what it points at.
    const auto removed = std::filesystem::remove_all(QFile::encodeName(path).toStdString(), error);
    // `remove_all` reports a missing path as zero removed and no error. Turning that into an error
    // gets it logged like other failures.
    if (!error && removed == 0)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error)
        qCWarning(lcFootprintRemoval, "Could not remove %s: %s", qUtf8Printable(path), error.message().c_str());
}

QHash<QString, QString> footprintEnvironment() {
    return LiveSources::processEnvironment();
}

// One settings file to examine. `clean` receives no value when the text could not be read, and
// `what` fills the first placeholder of the row's detail.
struct FootprintSettingsFile {
    QString path;
    QString title;
    QString what;
    std::function<FootprintCleanup::Outcome(const std::optional<QByteArray>&)> clean;
};

// The files through which this computer's agents run what the app added.
QStringList footprintAgentFiles() {
    const QString home = paths::home();
    const QHash<QString, QString> environment = footprintEnvironment();
    const AgentHomes homes(environment, home);
    // Keep this list in step with the files `scanThisComputer` offers to edit. A file searched
    // here but not edited there could hold a location back with no row to clear it.
    QStringList files{homes.claude + u"/settings.json"_s};
    files.append(FootprintCleanup::mcpConfigurationFiles(home, environment));
    files.append(homes.codex + u"/hooks.json"_s);
    return files;
}

// For each location, the first agent file that still names it. A file that is there but
// cannot be read counts as naming everything: nothing is removed on a guess. Blocking.
QHash<QString, QString> footprintCallers(const QStringList& locations) {
    QHash<QString, QString> callers;
    if (locations.isEmpty())
        return callers;
    const QString home = paths::home();
    for (const QString& file : footprintAgentFiles()) {
        // A dangling link is nothing an agent reads.
        if (!QFileInfo::exists(file))
            continue;
        // Reads through a link to the real file, while the caller is still reported under its
        // listed path. `canonicalFilePath` is empty when the target can't be resolved, hence the
        // fallback.
        const QString resolved = QFileInfo(file).canonicalFilePath();
        const auto bytes = PrivateFiles::read(resolved.isEmpty() ? file : resolved, LocalJSONEdit::maximumBytes);
        // The file vanished between the existence check and the read, so it names nothing.
        if (!bytes && bytes.error() == PrivateFiles::ReadFailure::missing)
            continue;
        for (const QString& location : locations) {
            // The first file to name a location wins. If settings.json names A and hooks.json
            // can't be read, A maps to settings.json and B to hooks.json.
            if (!callers.contains(location) && (!bytes || FootprintCleanup::namesLocation(*bytes, location, home)))
                callers.insert(location, file);
        }
    }
    return callers;
}

// The traces that need only this computer's files; blocking, run off the main thread.
FootprintPlan scanThisComputer(const QString& programPath) {
    FootprintPlan plan;
    const QString home = paths::home();
    const QHash<QString, QString> environment = footprintEnvironment();
    const AgentHomes homes(environment, home);
    // The MCP program is expected beside the app's own: /opt/q/quillmoor gives
    // /opt/q/QuillmoorMCP. Entries are matched against that path.
    const QString mcpProgram = QFileInfo(programPath).absolutePath() + u"/QuillmoorMCP"_s;
    const auto mcpClean = [mcpProgram](const std::optional<QByteArray>& bytes) {
        return FootprintCleanup::mcpConfiguration(bytes, mcpProgram);
    };

    //: What the full removal takes out of an MCP client's configuration.
    const QString server = footprintText("the Quillmoor server you added");
    QList<FootprintSettingsFile> files;
    //: Title of the full removal's row for Claude Code's settings.json.
    files.append({homes.claude + u"/settings.json"_s, footprintText("Claude Code hooks"),
                  //: What the full removal takes out of Claude Code's settings.json.
                  footprintText("the approval hook, plan-usage status line and presence file setting"),
                  FootprintCleanup::claudeSettings});
    const QStringList mcpFiles = FootprintCleanup::mcpConfigurationFiles(home, environment);
    // Desktop configurations are held back so that their rows come after the Codex row and carry a
    // title of their own.
    QStringList desktopFiles;
    for (const QString& file : mcpFiles) {
        if (file.endsWith(u"/claude_desktop_config.json"))
            desktopFiles.append(file);
        else
            //: Title of the full removal's row for Claude Code's MCP configuration.
            files.append({file, footprintText("MCP server in Claude Code"), server, mcpClean});
    }
    //: Title of the full removal's row for Codex's hooks.json.
    files.append({homes.codex + u"/hooks.json"_s, footprintText("Codex hooks"),
                  //: What the full removal takes out of Codex's hooks.json.
                  footprintText("the approval hook"), FootprintCleanup::codexHooks});
    for (const QString& file : desktopFiles)
        //: Title of the full removal's row for the Claude desktop app's configuration.
        files.append({file, footprintText("MCP server in Claude"), server, mcpClean});

    for (const FootprintSettingsFile& file : files) {
        // The edit goes to the file a link leads to, so the link itself stays in place. Row texts
        // and warnings show the path as listed.
        const QString resolved = QFileInfo(file.path).canonicalFilePath();
        const QString real = resolved.isEmpty() ? file.path : resolved;
        const std::optional<QByteArray> text = readFootprintText(real);
        const FootprintCleanup::Outcome outcome = file.clean(text);
        switch (outcome.kind) {
        // Nothing of the app's was found, so the file gets neither a row nor a warning.
        case FootprintCleanup::Outcome::Kind::unchanged:
            break;
        case FootprintCleanup::Outcome::Kind::malformed:
            //: A settings file the full removal leaves alone; %1 is its path.
            plan.warnings.append(footprintText("%1 isn't valid JSON, so Quillmoor left it alone. Remove Quillmoor's "
                                               "entries from it by hand.")
                                     .arg(display(file.path)));
            break;
        case FootprintCleanup::Outcome::Kind::cleaned: {
            FootprintItem item;
            item.id = real;
            item.symbol = u"curlybraces"_s;
            item.title = file.title;
            //: A settings file row of the full removal; %1 names the entries, %2 is the file's path.
            item.detail = footprintText("Only %1, from %2. Everything else in it stays, and a backup is kept beside it.")
                              .arg(file.what, display(file.path));
            item.action = FootprintItem::Action::localFile;
            // Both the text that was read and the text to write are fixed now, at scan time;
            // `remove` applies this edit without working it out again.
            item.localEdit = LocalJSONEdit{real, text ? QString::fromUtf8(*text) : QString(), QString::fromUtf8(outcome.text)};
            plan.items.append(std::move(item));
            break;
        }
        }
    }

    const QString plugin = OpenCodePlugin::file();
    const QByteArray marker(OpenCodePlugin::marker);
    // Reads just as many bytes as the marker has and compares them. A file in the same place that
    // starts differently, or is shorter, gets no row and so is not deleted.
    if (const auto head = PrivateFiles::readHead(plugin, marker.size()); head && *head == marker) {
        //: The OpenCode plugin row of the full removal; %1 is the plugin file's path.
        plan.items.append({plugin, u"terminal"_s, footprintText("OpenCode plugin"),
                           footprintText("The Quillmoor plugin in OpenCode's own plugins folder (%1)").arg(display(plugin)),
                           FootprintItem::Action::removeOnQuit, std::nullopt, std::nullopt, plugin});
    }

    struct Folder {
        QString path;
        QString title;
        QString detail;
    };
    const QList<Folder> folders{
        //: A folder row of the full removal.
        {paths::supportDirectory(), footprintText("Your Quillmoor data"),
         //: What the app's data folder holds.
         footprintText("Activity, clipboard and focus history, drafts, Shelf items you dropped in, and hangs.log")},
        //: A folder row of the full removal.
        {paths::quillmoorHome(), footprintText("Helpers for Claude Code"),
         //: What ~/.quillmoor holds.
         footprintText("The approval hook, the status line helper, saved plan usage and a note of how Quillmoor last quit")},
        //: A folder row of the full removal.
        {cacheFolder(), footprintText("Caches"), footprintText("Downloaded updates and other caches")},
    };
    // A folder that isn't there gets no row. The path serves both as the row's id and as what
    // `remove` notes for quit.
    for (const Folder& folder : folders) {
        if (footprintExists(folder.path))
            //: A folder row's detail; %1 says what it holds, %2 is its path.
            plan.items.append({folder.path, u"folder"_s, folder.title, footprintText("%1 (%2)").arg(folder.detail, display(folder.path)),
                               FootprintItem::Action::removeOnQuit, std::nullopt, std::nullopt, folder.path});
    }

    // The link handler entry, only when it is this program's.
    const QString entry = LinkHandlerRegistration::entryPath();
    // The entry must match, byte for byte, what this program would write for its own path. One
    // written for a copy of the app in another folder differs and is left alone.
    if (const auto bytes = PrivateFiles::read(entry, 65536); bytes && *bytes == DesktopEntry::linkHandler(programPath))
        //: The link handler row of the full removal; %1 is the entry's path.
        plan.items.append({entry, u"link"_s, footprintText("quillmoor:// links"),
                           footprintText("The entry that opens quillmoor:// links in Quillmoor (%1)").arg(display(entry)),
                           FootprintItem::Action::removeOnQuit, std::nullopt, std::nullopt, entry});
    return plan;
}

FootprintItem preferencesItem() {
    //: The preferences row's detail; %1 is the preference domain.
    QString detail = footprintText("Every Quillmoor setting, including update settings (%1)").arg(u"app.quillmoor"_s);
    // The older preferences are mentioned only when their file exists, so the row doesn't promise
    // to remove something that isn't there.
    if (footprintExists(paths::preferencesFile(legacyDomain.toString())))
        //: Appended to the preferences row when the former product's preferences exist; %1 is their domain.
        detail += footprintText(", and the preferences Corvane left behind (%1)").arg(legacyDomain.toString());
    //: The preferences row of the full removal.
    return {u"defaults"_s, u"gearshape"_s, footprintText("Preferences"), detail, FootprintItem::Action::preferences,
            std::nullopt, std::nullopt, {}};
}

LoginItem& footprintLoginItem(const Services& services) {
    return services.loginItem ? *services.loginItem : LoginItem::shared();
}

QSet<QString> footprintInstalledMachines(const Services& services) {
    return services.installedMachines ? services.installedMachines() : ApprovalCenter::shared().installedMachines();
}

// The empty machine key records this computer, as `remove` does after editing the local
// settings.json.
void footprintRecordInstall(const Services& services, const QString& machine, bool installed) {
    if (services.recordInstall)
        services.recordInstall(machine, installed);
    else
        ApprovalCenter::shared().recordInstall(machine, installed);
}

}  // namespace

// Only the program path is set. The login item and install records then fall back to the shared
// objects, and with the Mixpanel functions unset no Mixpanel row appears.
Services Services::live() {
    Services services;
    services.programPath = QCoreApplication::applicationFilePath();
    return services;
}

QString display(const QString& path) {
    const QString home = QDir::cleanPath(paths::home());
    // The slash in the comparison keeps a sibling folder from matching: with home /home/u,
    // /home/u/.cache becomes ~/.cache, while /home/u2/x and /home/u itself come back unchanged.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString cacheFolder() {
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    // The XDG rules say a relative path is to be ignored, and an unset variable reads as an empty,
    // non-absolute one. So "/tmp/c/" gives /tmp/c/Quillmoor, while "cache" or nothing gives
    // ~/.cache/Quillmoor.
    const QString base = QDir::isAbsolutePath(configured) ? QDir::cleanPath(configured) : paths::home() + u"/.cache"_s;
    return base + u"/Quillmoor"_s;
}

QString pendingFile() {
    // The record lies inside a folder that may itself be due for deletion, which is why
    // `finishOnQuit` takes such a folder last.
    return paths::supportDirectory() + u"/removal-pending.json"_s;
}

void scan(const Services& services, QObject* receiver, std::function<void(FootprintPlan)> done) {
    const QPointer<QObject> guard(receiver);
    // Kept apart from the guard, because a null guard alone would not show whether a receiver was
    // ever given.
    const bool guarded = receiver != nullptr;
    auto plan = std::make_shared<FootprintPlan>();

    if (services.mixpanelConnected && services.mixpanelConnected())
        //: The Mixpanel row of the full removal.
        plan->items.append({u"mixpanel"_s, u"key"_s, footprintText("Mixpanel connection"),
                            footprintText("Disconnect Mixpanel and remove its credential if the keyring can be reached."),
                            FootprintItem::Action::mixpanel, std::nullopt, std::nullopt, {}});
    LoginItem& login = footprintLoginItem(services);
    // Refreshed first, so the row reflects the entry as it is now and not as last seen.
    login.refresh();
    if (login.status() == LoginItem::Status::enabled || login.status() == LoginItem::Status::requiresApproval)
        //: The open-at-login row of the full removal.
        plan->items.append({u"login"_s, u"power"_s, footprintText("Open at login"),
                            footprintText("Quillmoor's entry in your session's autostart programs"),
                            FootprintItem::Action::loginItem, std::nullopt, std::nullopt, {}});

    QStringList machines;
    // The empty key is this computer, whose settings `scanThisComputer` already covers. The others
    // are sorted because a set has no fixed order.
    for (const QString& key : footprintInstalledMachines(services))
        if (!key.isEmpty())
            machines.append(key);
    std::sort(machines.begin(), machines.end());

    // The watcher has no parent and is its own context, so the scan carries on if `receiver` goes
    // away; it deletes itself once finished.
    auto* watcher = new QFutureWatcher<FootprintPlan>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [=] {
        watcher->deleteLater();
        const FootprintPlan local = watcher->result();
        // Runs on the watcher's thread, not in the pool, so the shared plan is never touched from
        // two threads. The SSH machines start only now, which puts their rows after the local
        // ones.
        plan->items.append(local.items);
        plan->warnings.append(local.warnings);
        const ApprovalHelper::Launcher launcher = services.launcher;
        runSequentialSteps(
            machines.size(),
            [plan, machines, launcher](qsizetype index, std::function<void()> next) {
                const QString machine = machines.at(index);
                const ApprovalMachine target{machine, machine};
                ClaudeSettingsEdit::inspect(
                    target, nullptr,
                    [plan, machine, target, launcher, next](std::expected<ClaudeSettingsEdit::Inspection, HookChangeError> inspection) {
                        // A machine that can't be inspected costs a warning, and the chain goes on
                        // to the next one.
                        if (!inspection) {
                            //: An SSH machine the full removal could not inspect; %1 is its name, %2 the reason.
                            plan->warnings.append(footprintText("Quillmoor couldn’t reach %1: %2 Quillmoor’s entries in its "
                                                                "Claude Code settings stay until you remove them there.")
                                                      .arg(machine, describe(inspection.error())));
                            return next();
                        }
                        const auto original = inspection->settings.transform([](const QString& s) { return s.toUtf8(); });
                        const auto outcome = FootprintCleanup::claudeSettings(original);
                        if (outcome.kind == FootprintCleanup::Outcome::Kind::malformed) {
                            plan->warnings.append(u"settings.json on "_s + machine +
                                                  u" isn’t valid JSON, so Quillmoor left it alone."_s);
                        } else if (outcome.kind == FootprintCleanup::Outcome::Kind::cleaned) {
                            FootprintItem item;
                            // The prefix keeps a machine's name from clashing with the fixed ids:
                            // a host called "login" becomes "ssh:login".
                            item.id = u"ssh:"_s + machine;
                            item.symbol = u"server.rack"_s;
                            // Worked out from the original text, since the edited one no longer
                            // contains the entries to name.
                            item.title = ClaudeSettingsEdit::title(FootprintCleanup::claudeEntries(original), machine);
                            item.detail = footprintText("Quillmoor's entries in Claude Code's settings.json there, over SSH");
                            item.action = FootprintItem::Action::remoteSettings;
                            item.remoteEdit = ClaudeSettingsEdit(target, *inspection, QString::fromUtf8(outcome.text), launcher);
                            plan->items.append(std::move(item));
                        }
                        next();
                    },
                    launcher);
            },
            [plan, guard, guarded, done] {
                // Added whatever else was found, and last on purpose: `remove` follows plan order,
                // so the preferences are noted after the other rows have had their turn.
                plan->items.append(preferencesItem());
                if (!guarded || guard)
                    done(*plan);
            });
    });
    // Started after `finished` is connected, so the signal can't be missed. Only the program path
    // goes to the pool thread, not the services.
    watcher->setFuture(QtConcurrent::run(BackgroundPools::removal().threads(),
                                         [programPath = services.programPath] { return scanThisComputer(programPath); }));
}

void remove(const FootprintPlan& plan, const Services& services, QObject* receiver, std::function<void(QStringList)> done) {
    const QPointer<QObject> guard(receiver);
    const bool guarded = receiver != nullptr;
    auto failures = std::make_shared<QStringList>();
    const QList<FootprintItem> items = plan.items;
    runSequentialSteps(
        items.size(),
        [items, services, failures](qsizetype index, std::function<void()> next) {
            const FootprintItem& item = items.at(index);
            // Logs, records the failure and moves on by calling `next` itself. A branch that uses
            // it must return at once, or the following step would be started twice. The title is
            // copied because some branches fail only after this step function has returned.
            const auto fail = [failures, title = item.title, next](const QString& reason) {
                qCWarning(lcFootprintRemoval, "Could not remove %s: %s", qUtf8Printable(title), qUtf8Printable(reason));
                failures->append(title + u": "_s + reason);
                next();
            };
            switch (item.action) {
            case FootprintItem::Action::localFile: {
                // A copy, because the edit runs in the pool and its callback comes back after this
                // step has returned.
                const LocalJSONEdit edit = *item.localEdit;
                auto* watcher = new QFutureWatcher<std::expected<void, RemovalFailure>>();
                QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [=] {
                    watcher->deleteLater();
                    const auto result = watcher->result();
                    if (!result)
                        return fail(result.error().description());
                    // Only Claude Code's own settings file carried this computer's hook record.
                    if (QFileInfo(edit.path).fileName() == u"settings.json")
                        footprintRecordInstall(services, QString(), false);
                    next();
                });
                watcher->setFuture(
                    QtConcurrent::run(BackgroundPools::removal().threads(), [edit] { return edit.apply(); }));
                return;
            }
            case FootprintItem::Action::remoteSettings: {
                const QString key = item.remoteEdit->machine.key;
                item.remoteEdit->apply(
                    HookScriptAction::remove, nullptr,
                    [services, key, fail, next](std::expected<ApprovalApplyResult, HookChangeError> result) {
                        if (!result)
                            return fail(describe(result.error()));
                        // Cleared only after the remote edit succeeded, so an unreachable machine
                        // stays on record and the next scan tries it again.
                        footprintRecordInstall(services, key, false);
                        next();
                    },
                    services.launcher);
                return;
            }
            case FootprintItem::Action::removeOnQuit:
                // Nothing is deleted yet. The record is rewritten after each such row, so if the
                // app dies before quitting, the next launch still knows what had been agreed.
                leaveForQuit(item.path);
                writePendingFile();
                return next();
            case FootprintItem::Action::loginItem: {
                LoginItem& login = footprintLoginItem(services);
                login.set(false);
                // `set` gives no result of its own; a failure shows up in `lastError`.
                if (login.lastError())
                    return fail(*login.lastError());
                return next();
            }
            case FootprintItem::Action::mixpanel:
                if (!services.removeMixpanel)
                    return next();
                services.removeMixpanel([fail, next](std::optional<QString> error) {
                    if (error)
                        return fail(*error);
                    next();
                });
                return;
            case FootprintItem::Action::preferences:
                // Only a flag for now, and the closing step takes it back if anything failed.
                quitState().preferences = true;
                writePendingFile();
                return next();
            }
        },
        [items, failures, guard, guarded, done] {
            // Nothing an agent file still names goes at quit, and a removal that could not
            // finish keeps the preferences, so that it can be run again.
            const QStringList noted = quitState().paths;
            // The agents' files are searched only after the edits above, so entries this run took
            // out no longer hold a location back. The search reads files and therefore runs in the
            // pool, on the copy in `noted`.
            auto* watcher = new QFutureWatcher<QHash<QString, QString>>();
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [=] {
                watcher->deleteLater();
                const QHash<QString, QString> callers = watcher->result();
                for (const QString& location : noted) {
                    const auto caller = callers.constFind(location);
                    if (caller == callers.cend())
                        continue;
                    // Taken off the quit list, so the location survives both this quit and the
                    // next launch.
                    quitState().paths.removeAll(location);
                    // Stays the title when no row of this plan has the location, as when an
                    // earlier removal in the same run noted it.
                    QString title = display(location);
                    for (const FootprintItem& item : items)
                        if (item.action == FootprintItem::Action::removeOnQuit && item.path == location)
                            title = item.title;
                    //: A folder the full removal keeps; %1 is the folder, %2 the agent's file that uses it.
                    const QString reason = footprintText("%1 stays, because %2 still uses it; it goes once Quillmoor’s "
                                                         "entries are out of that file.")
                                               .arg(display(location), display(*caller));
                    qCWarning(lcFootprintRemoval, "Keeping %s: %s still names it", qUtf8Printable(location),
                              qUtf8Printable(*caller));
                    failures->append(title + u": "_s + reason);
                }
                // The list holds failed rows as well as locations just kept; a single one of
                // either is enough to keep the preferences.
                if (!failures->isEmpty())
                    quitState().preferences = false;
                // The record still lists what was just withdrawn, so it is rewritten before
                // `done`. Otherwise a crash now would let the next launch act on the old list.
                writePendingFile();
                if (!guarded || guard)
                    done(*failures);
            });
            watcher->setFuture(
                QtConcurrent::run(BackgroundPools::removal().threads(), [noted] { return footprintCallers(noted); }));
        });
}

void leaveForQuit(const QString& path) {
    QStringList& paths = quitState().paths;
    // Running the removal twice, or resuming from a record, may note the same path again; it is
    // kept once, in first-noted order.
    if (!paths.contains(path))
        paths.append(path);
}

QStringList pendingForQuit() {
    return quitState().paths;
}

bool removesPreferencesOnQuit() {
    return quitState().preferences;
}

void finishOnQuit() {
    // Taking the state out leaves an empty one behind, so a second call finds nothing to delete.
    FootprintQuitState state = std::exchange(quitState(), {});
    const QString record = pendingFile();
    // Decided before the search below, which can empty the state. The record must go even when
    // every noted place ends up being kept.
    const bool noted = !state.paths.isEmpty() || state.preferences;
    // An agent file may name a noted place again since the removal (or since the run
    // that left the record): what it names stays, and so do the preferences.
    const QHash<QString, QString> callers = footprintCallers(state.paths);
    for (auto caller = callers.cbegin(); caller != callers.cend(); ++caller) {
        qCWarning(lcFootprintRemoval, "Keeping %s: %s still names it", qUtf8Printable(caller.key()),
                  qUtf8Printable(caller.value()));
        // One location still in use also keeps the preferences, the same rule `remove` applies
        // after its own search.
        state.paths.removeAll(caller.key());
        state.preferences = false;
    }
    // A folder that holds the record goes after it, so the record outlives every other deletion.
    QStringList last;
    for (const QString& path : state.paths) {
        // Only a folder containing the record is put off; a cache folder elsewhere goes right
        // away. If the app is killed midway, the record is still there and the next launch deletes
        // the rest.
        if (record.startsWith(path + u'/'))
            last.append(path);
        else
            removeFootprintPath(path);
    }
    if (state.preferences) {
        QString folder;
        for (const QStringView domain : preferenceDomains) {
            const QString file = paths::preferencesFile(domain.toString());
            folder = QFileInfo(file).absolutePath();
            // A preferences file that doesn't exist is no failure, so only a failed deletion is
            // logged.
            if (footprintExists(file) && !QFile::remove(file))
                qCWarning(lcFootprintRemoval, "Could not remove %s", qUtf8Printable(file));
        }
        QDir().rmdir(folder);  // only when nothing else is left in it
    }
    // The record needs its own deletion, because the folder around it may be one that stays.
    if (noted && footprintExists(record))
        (void)PrivateFiles::remove(record);
    for (const QString& path : last)
        removeFootprintPath(path);
    // `rmdir` takes only an empty folder. It clears a support folder that held nothing but the
    // record, and leaves one with data in it alone.
    if (noted)
        QDir().rmdir(paths::supportDirectory());
}

// Deletes at once through `finishOnQuit`, so anything already noted in this run's quit state would
// go along with the record's paths. True means a readable record was used up, even if each of its
// paths was refused or kept.
bool finishPendingFromEarlierRun() {
    const QString record = pendingFile();
    if (!footprintExists(record))
        return false;
    const auto bytes = PrivateFiles::read(record, kFootprintPendingFileCap, PrivateFiles::Owner::currentUser);
    // A failed read is turned into a decode error, so an oversized, unreadable or malformed record
    // takes the same way out below.
    const auto decoded = bytes ? json::decode<FootprintPendingRecord>(*bytes, json::KeyStyle::Exact)
                               : json::Result<FootprintPendingRecord>(std::unexpected(json::DecodeError{}));
    if (!decoded) {
        // The record is deleted too, so the same broken one isn't met again at each launch.
        qCWarning(lcFootprintRemoval, "Ignoring an unreadable removal record");
        (void)PrivateFiles::remove(record);
        return false;
    }
    const QStringList own = footprintOwnLocations();
    for (const QString& path : decoded->paths) {
        // A path must equal one of the app's own locations exactly. A folder inside one of them,
        // or its parent, is refused as well.
        if (own.contains(path))
            leaveForQuit(path);
        else
            qCWarning(lcFootprintRemoval, "Not removing %s: not one of Quillmoor's own places", qUtf8Printable(path));
    }
    // Only ever switches the flag on; a record without it leaves this run's state as it was.
    if (decoded->preferences)
        quitState().preferences = true;
    qCInfo(lcFootprintRemoval, "Finishing the removal an earlier run left for its quit");
    finishOnQuit();
    // Whatever the record asked for, it is used up.
    if (footprintExists(record))
        (void)PrivateFiles::remove(record);
    return true;
}

void resetForTests() {
    // Clears the state in memory only; a pending file already on disk stays.
    quitState() = {};
}

}  // namespace quillmoor::FootprintRemoval
