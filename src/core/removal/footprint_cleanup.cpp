/*
 * Takes the app's own entries out of the texts of Claude and Codex configuration files and leaves
 * the user's entries in place. The cleaning functions work on bytes in memory and answer with an
 * Outcome: unchanged, malformed or cleaned with the new text; writing it is up to the caller. A
 * missing or blank text counts as unchanged, and one that cannot be parsed or edited is malformed.
 * claudeEntries reports what is present without changing anything, namesLocation looks for a
 * folder mentioned in a text, and mcpConfigurationFiles lists the paths where MCP servers may be
 * configured.
 */
#include "core/removal/footprint_cleanup.h"

#include <array>

#include <QtCore/QDir>

#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/claude_status_line.h"
#include "core/hooks/ordered_json.h"
#include "core/hooks/away_relay.h"

using namespace Qt::StringLiterals;

namespace quillmoor::FootprintCleanup {
namespace {

constexpr std::array<QStringView, 2> kStatusLinePath{u"statusLine", u"command"};

// Gives nothing for text that does not parse and for a root that is not an object, such as an
// array, as there are no keys to edit in it.
std::optional<OrderedJSON> strictObject(const QByteArray& bytes) {
    auto root = OrderedJSON::parseUtf8(bytes);
    if (!root || !root->isObject())
        return std::nullopt;
    return std::move(*root);
}

// Takes the app's status line out of a settings root; a wrapped user command comes back.
bool removingStatusLine(OrderedJSON& root) {
    // This is a copy, so an edit to it reaches the settings when it is set back into root.
    std::optional<OrderedJSON> line = root[u"statusLine"];
    if (!line)
        return false;
    const std::optional<OrderedJSON> command = (*line)[u"command"];
    const std::optional<QString> commandText = command ? command->stringValue() : std::nullopt;
    if (!commandText)
        return false;
    const ClaudeStatusLine::Detection found = ClaudeStatusLine::classify(*commandText);
    switch (found.kind) {
    case ClaudeStatusLine::Detection::Kind::installed:
        root.set(u"statusLine", std::nullopt);
        return true;
    case ClaudeStatusLine::Detection::Kind::wrapped:
        // The user's own command replaces the wrapping one; the other members of the status line
        // stay as they were.
        line->set(u"command", OrderedJSON::string(found.own));
        root.set(u"statusLine", std::move(*line));
        return true;
    default:
        return false;
    }
}

// A server is recognised by its command and not by its key, so one the user renamed is still
// found. The ending is compared because the folder in front of the executable can differ; the
// given path must match in full.
bool isAppServer(const OrderedJSON& server, const std::optional<QString>& executable) {
    const std::optional<OrderedJSON> command = server[u"command"];
    const std::optional<QString> text = command ? command->stringValue() : std::nullopt;
    if (!text)
        return false;
    return text->endsWith(mcpExecutable) || text->endsWith(linuxMcpExecutable) ||
           (executable && !executable->isEmpty() && *text == *executable);
}

bool removingServers(OrderedJSON& holder, const std::optional<QString>& executable) {
    const std::optional<OrderedJSON> servers = holder[u"mcpServers"];
    if (!servers || !servers->isObject())
        return false;
    QList<OrderedJSON::Member> kept;
    for (const OrderedJSON::Member& member : servers->members()) {
        if (!isAppServer(member.value, executable))
            kept.append(member);
    }
    // Equal counts mean no server was dropped, and the holder stays untouched. If every server was
    // the app's, an empty "mcpServers" object remains.
    if (kept.size() == servers->members().size())
        return false;
    holder.set(u"mcpServers", OrderedJSON::object(std::move(kept)));
    return true;
}

// Used for environment variables, where an unset or relative value is to be ignored.
bool absolute(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path);
}

}  // namespace

Outcome claudeSettings(const std::optional<QByteArray>& text) {
    if (!text || ClaudeHookSettings::isBlank(*text))
        return Outcome::unchanged();
    const std::optional<OrderedJSON> original = strictObject(*text);
    if (!original)
        return Outcome::malformed();
    // The removals run in a chain, each on the bytes the one before returned. The status line
    // comes last and is edited in the parsed tree, so the result is parsed again below.
    const auto withoutHooks = ClaudeHookSettings::remove(text);
    if (!withoutHooks)
        return Outcome::malformed();
    const auto withoutPresence = AwayRelay::remove(*withoutHooks);
    if (!withoutPresence)
        return Outcome::malformed();
    std::optional<OrderedJSON> root = strictObject(*withoutPresence);
    // A repeated status line would be edited in the copy Claude Code ignores.
    if (!root || ClaudeHookSettings::repeatedKey(*root, kStatusLinePath))
        return Outcome::malformed();
    const bool statusLineRemoved = removingStatusLine(*root);
    // Two tests are needed: the bytes show whether hooks or the presence entry went, but the
    // status line was changed in root alone.
    if (*withoutPresence == *text && !statusLineRemoved)
        return Outcome::unchanged();
    // Taking the app out for good also takes the "hooks" object the app's entries left empty.
    const std::optional<OrderedJSON> hooks = (*root)[u"hooks"];
    // Looked up in the original text, so an empty "hooks" object that was there from the start is
    // left alone.
    const std::optional<OrderedJSON> hooksBefore = (*original)[u"hooks"];
    if (hooks && hooks->isObject() && hooks->members().isEmpty() && hooksBefore && !hooksBefore->members().isEmpty())
        root->set(u"hooks", std::nullopt);
    return Outcome::cleaned(ClaudeHookSettings::format(*root, text));
}

Outcome codexHooks(const std::optional<QByteArray>& text) {
    if (!text || ClaudeHookSettings::isBlank(*text))
        return Outcome::unchanged();
    const auto root = ClaudeHookSettings::parse(text);
    if (!root)
        return Outcome::malformed();
    const auto removal = ClaudeHookSettings::removingHooks(*root);
    if (!removal)
        return Outcome::malformed();
    // Text without the app's hooks is not formatted again, so it compares equal below and is
    // reported as unchanged, whatever its layout.
    const QByteArray fresh = removal->changed ? ClaudeHookSettings::format(removal->value, text) : *text;
    return fresh == *text ? Outcome::unchanged() : Outcome::cleaned(fresh);
}

Outcome mcpConfiguration(const std::optional<QByteArray>& text, const std::optional<QString>& executable) {
    if (!text || ClaudeHookSettings::isBlank(*text))
        return Outcome::unchanged();
    std::optional<OrderedJSON> root = strictObject(*text);
    if (!root)
        return Outcome::malformed();
    // Servers can stand at the root and inside each entry of "projects"; both places are searched.
    bool changed = removingServers(*root, executable);
    if (const std::optional<OrderedJSON> projects = (*root)[u"projects"]; projects && projects->isObject()) {
        QList<OrderedJSON::Member> members = projects->members();
        bool projectsChanged = false;
        // The |= calls removingServers for every project. A short-circuiting || with the flag
        // first would stop cleaning after the first hit.
        for (OrderedJSON::Member& project : members)
            projectsChanged |= removingServers(project.value, executable);
        if (projectsChanged) {
            root->set(u"projects", OrderedJSON::object(std::move(members)));
            changed = true;
        }
    }
    if (!changed)
        return Outcome::unchanged();
    return Outcome::cleaned(ClaudeHookSettings::format(*root, text));
}

ClaudeEntries claudeEntries(const std::optional<QByteArray>& text) {
    ClaudeEntries entries;
    if (text) {
        // Found by trial: if removing the hooks would change the bytes, they are there. Text that
        // remove refuses sets no flag here.
        const auto removed = ClaudeHookSettings::remove(text);
        if (removed && *removed != *text)
            entries |= ClaudeEntry::approvalHook;
    }
    const ClaudeStatusLine::Detection line = ClaudeStatusLine::detect(text);
    if (line.kind == ClaudeStatusLine::Detection::Kind::installed ||
        line.kind == ClaudeStatusLine::Detection::Kind::wrapped)
        entries |= ClaudeEntry::statusLine;
    if (AwayRelay::setting(text).kind == AwayRelay::Setting::Kind::quillmoor)
        entries |= ClaudeEntry::presenceFile;
    return entries;
}

bool namesLocation(QByteArrayView text, const QString& location, const QString& home) {
    const QString place = QDir::cleanPath(location);
    if (place.isEmpty() || !QDir::isAbsolutePath(place))
        return false;
    QString written = QString::fromUtf8(text);
    // JSON may write a slash as \/, which would hide a path from the search.
    written.replace(u"\\/"_s, u"/"_s);
    QStringList forms{place};
    const QString homeFolder = QDir::cleanPath(home);
    // The added slash keeps "/home/anna/x" from counting as inside "/home/ann".
    if (QDir::isAbsolutePath(homeFolder) && homeFolder != u"/" && place.startsWith(homeFolder + u'/')) {
        const QString inHome = place.mid(homeFolder.size());
        // With home "/home/u", the location "/home/u/.quillmoor" is also searched as
        // "~/.quillmoor", "$HOME/.quillmoor" and "${HOME}/.quillmoor".
        forms << u'~' + inHome << u"$HOME"_s + inHome << u"${HOME}"_s + inHome;
    }
    const auto nameCharacter = [](QChar c) { return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-'; };
    for (const QString& form : std::as_const(forms)) {
        // A rejected hit does not end the search, since a real mention may follow; going on from
        // at + 1 also finds overlapping ones.
        for (qsizetype at = written.indexOf(form); at >= 0; at = written.indexOf(form, at + 1)) {
            const qsizetype end = at + form.size();
            // "/x/home/…" or "~/.quillmoor-old" is another path.
            if (form.startsWith(u'/') && at > 0 && nameCharacter(written.at(at - 1)))
                continue;
            // A slash, quote or space may follow, so "~/.quillmoor/bin" still names the folder.
            if (end < written.size() && nameCharacter(written.at(end)))
                continue;
            return true;
        }
    }
    return false;
}

// Builds paths without looking at the disk, so a listed file may not exist.
QStringList mcpConfigurationFiles(const QString& home, const QHash<QString, QString>& environment) {
    const QString homeFolder = QDir::cleanPath(home);
    QStringList files{homeFolder + u"/.claude.json"_s};
    const QString claudeFolder = environment.value(u"CLAUDE_CONFIG_DIR"_s);
    if (absolute(claudeFolder)) {
        const QString inFolder = QDir::cleanPath(claudeFolder) + u"/.claude.json"_s;
        // CLAUDE_CONFIG_DIR may be the home folder itself, and the same file must not be listed
        // twice. Both paths were cleaned first, so a trailing slash makes no difference.
        if (!files.contains(inFolder))
            files.append(inFolder);
    }
    const QString configHome = environment.value(u"XDG_CONFIG_HOME"_s);
    // The XDG rules call for ~/.config when the variable is unset and for ignoring a relative
    // path.
    const QString configFolder = absolute(configHome) ? QDir::cleanPath(configHome) : homeFolder + u"/.config"_s;
    files.append(configFolder + u"/Claude/claude_desktop_config.json"_s);
    return files;
}

}  // namespace quillmoor::FootprintCleanup
