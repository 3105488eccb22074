#pragma once

// Where the agents keep their sessions on this machine, whether it holds any, and
// which sources the app starts with.

#include <functional>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace quillmoor {

// The two file-system reads of the session search, so tests can hand in a tree of
// their own and count the reads.
struct AgentFolderReader {
    // Every name in a folder (hidden ones included, "." and ".." not) in the order the
    // system lists them; none when the folder cannot be listed.
    std::function<std::optional<QStringList>(const QString& folder)> names;
    // A file's size in bytes; none when its attributes cannot be read.
    std::function<std::optional<qint64>(const QString& file)> fileSize;

    // Reads the real file system.
    static AgentFolderReader system();
};

// The session folders of Claude Code, Codex and OpenCode, found the way the agents
// find them: environment variables first, the usual folders under the home otherwise.
// Paths are plain folder paths without a trailing slash.
struct AgentHomes {
    QString claude;
    QString codex;
    QString opencode;

    // `environment` is the process environment and `home` the user's home folder
    // (absolute); nothing else is read.
    AgentHomes(const QHash<QString, QString>& environment, const QString& home);

    // Whether any of the three homes holds a session; stops at the first that does.
    // The file-system work is bounded (see the helpers).
    bool sessionsFound(const AgentFolderReader& reader = AgentFolderReader::system()) const;

    // A ".jsonl" file in one of the first 256 entries of <home>/projects.
    static bool claudeHasSessions(const QString& claudeHome, const AgentFolderReader& reader);
    // A state database (state_<digits>.sqlite) in the home, or a ".jsonl" file in one
    // of the 64 newest day folders of <home>/sessions/<year>/<month>/<day>.
    static bool codexHasSessions(const QString& codexHome, const AgentFolderReader& reader);
    // A non-empty <folder>/opencode.db.
    static bool opencodeHasSessions(const QString& opencodeFolder, const AgentFolderReader& reader);

    bool operator==(const AgentHomes&) const = default;
};

// A stored yes/no preference that may never have been set.
enum class SavedChoice : quint8 { unset, on, off };

// From the value stored under a preferences key: a Boolean gives on or off, and so does
// the text "true" or "false" (the settings file keeps no types, so a stored Boolean
// reads back as that text). No value, or any other value, gives unset.
SavedChoice savedChoiceFrom(const QVariant& stored);
// on is true, off false, unset the default.
bool resolved(SavedChoice choice, bool defaultValue);

// The sources the app starts with.
struct AgentSourcePlan {
    // Show the built-in sample snapshot instead of live sources.
    bool demo = false;
    // Run the collector on this machine.
    bool thisMac = false;

    // While the demo choice was never stored, this machine is watched unless switched
    // off; once it is stored, an unset this-machine choice follows `sessionsFound`.
    static AgentSourcePlan decide(SavedChoice demo, SavedChoice thisMac, bool sessionsFound);
    // Offered only when the demo is off, no sessions were found and `remote`, taken as
    // typed, is not a usable SSH destination.
    static bool offersDemo(bool demo, bool sessionsFound, const QString& remote);

    bool operator==(const AgentSourcePlan&) const = default;
};

}  // namespace quillmoor
