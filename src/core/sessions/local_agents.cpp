/*
 * Finds out whether Claude, Codex or OpenCode sessions exist under a home folder, and decides from
 * that and the saved settings which sources to use. AgentHomes first resolves the three folders;
 * its search then reaches the disk only through the two functions of an AgentFolderReader, so
 * another reader can stand in for the system one. The search goes by names and a file size, stops
 * at the first hit and limits how many folders it lists. A folder that cannot be listed counts as
 * holding no sessions. The answer is then an input to AgentSourcePlan.
 */
#include "core/sessions/local_agents.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "core/sessions/ssh_destination.h"

namespace quillmoor {
namespace {

// How many entries of Claude's projects folder are looked into.
constexpr qsizetype kClaudeProjectEntries = 256;
// Per Codex folder, how many of the newest names go on to the next level.
constexpr qsizetype kCodexNewestPerFolder = 4;
// The most folders one level of the Codex walk keeps.
constexpr qsizetype kCodexFoldersPerLevel = 64;
// sessions/<year>/<month>/<day>: the day folders sit at depth 3.
constexpr int kCodexDayDepth = 3;

// Spaces of every kind and tabs, never line breaks.
bool isHorizontalSpace(QChar c) {
    // A tab is a control character in Unicode, not a space separator, so it has to be named beside
    // the category.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// For text that is all blanks, begin reaches end, the second loop does not run and the result is
// empty.
QString trimmedHorizontally(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString joined(const QString& folder, const QString& name) {
    // Cleaning removes a doubled slash, so a folder given as "/Users/a/" joins the same way as
    // "/Users/a".
    return QDir::cleanPath(folder + u'/' + name);
}

// An agent home named by a variable that may start with "~/"; a lone "~" or "~user"
// is left as it stands, a relative path.
QString homeFromVariable(const QHash<QString, QString>& environment, const QString& variable, const QString& home,
                         const QString& fallback) {
    const auto found = environment.constFind(variable);
    if (found == environment.constEnd())
        return joined(home, fallback);
    QString value = trimmedHorizontally(*found);
    // A variable set to blanks only is treated like one that is not set.
    if (value.isEmpty())
        return joined(home, fallback);
    // Dropping only the "~" keeps the slash: with home "/Users/a", "~/work" becomes
    // "/Users/a/work".
    if (value.startsWith(QLatin1StringView("~/")))
        value = home + value.mid(1);
    return QDir::cleanPath(value);
}

bool isCodexStateDatabase(const QString& name) {
    static const QLatin1StringView prefix("state_");
    static const QLatin1StringView suffix(".sqlite");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    // The prefix and suffix cannot overlap, as the prefix holds no full stop, so this length is
    // never negative: "state_5.sqlite" leaves "5" and "state_.sqlite" leaves nothing.
    const QStringView digits = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    // all_of is true for an empty range, so the case without digits must be refused first.
    if (digits.isEmpty())
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isSessionFile(const QString& name) {
    return name.endsWith(QLatin1StringView(".jsonl"));
}

// None means the folder could not be opened, which differs from an empty list. The names come in
// the order readdir gives them, unsorted, and each is copied before the next call may overwrite
// the entry.
std::optional<QStringList> listFolder(const QString& folder) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1StringView(".") && name != QLatin1StringView(".."))
            names.append(name);
    }
    closedir(dir);
    return names;
}

std::optional<qint64> sizeOfFile(const QString& file) {
    // Follows a symbolic link, so a link to a missing or empty database holds nothing.
    struct stat info {};
    if (stat(QFile::encodeName(file).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

}  // namespace

AgentFolderReader AgentFolderReader::system() {
    return AgentFolderReader{listFolder, sizeOfFile};
}

AgentHomes::AgentHomes(const QHash<QString, QString>& environment, const QString& home)
    : claude(homeFromVariable(environment, QStringLiteral("CLAUDE_CONFIG_DIR"), home, QStringLiteral(".claude"))),
      codex(homeFromVariable(environment, QStringLiteral("CODEX_HOME"), home, QStringLiteral(".codex"))) {
    // No "~/" expansion here, and like the XDG rules a relative value is ignored.
    const auto found = environment.constFind(QStringLiteral("XDG_DATA_HOME"));
    const QString dataHome = found == environment.constEnd() ? QString() : trimmedHorizontally(*found);
    // An absent or blank variable has no leading slash either, so it takes the same fallback as a
    // relative one.
    if (dataHome.startsWith(u'/'))
        opencode = joined(dataHome, QStringLiteral("opencode"));
    else
        opencode = joined(home, QStringLiteral(".local/share/opencode"));
}

bool AgentHomes::sessionsFound(const AgentFolderReader& reader) const {
    // Evaluation stops at the first agent with sessions, so the later folders are then not read.
    return claudeHasSessions(claude, reader) || codexHasSessions(codex, reader) ||
           opencodeHasSessions(opencode, reader);
}

bool AgentHomes::claudeHasSessions(const QString& claudeHome, const AgentFolderReader& reader) {
    const QString projectsFolder = joined(claudeHome, QStringLiteral("projects"));
    const std::optional<QStringList> projects = reader.names(projectsFolder);
    if (!projects)
        return false;
    // The limit counts entries in the reader's order, whether they are folders or not; a session
    // file in a 257th entry goes unnoticed.
    const qsizetype count = std::min(projects->size(), kClaudeProjectEntries);
    for (qsizetype i = 0; i < count; ++i) {
        const std::optional<QStringList> names = reader.names(joined(projectsFolder, projects->at(i)));
        if (names && std::any_of(names->begin(), names->end(), isSessionFile))
            return true;
    }
    return false;
}

bool AgentHomes::codexHasSessions(const QString& codexHome, const AgentFolderReader& reader) {
    // One state database name is enough; without one, or with a home that cannot be listed, the
    // walk below decides.
    if (const std::optional<QStringList> names = reader.names(codexHome)) {
        if (std::any_of(names->begin(), names->end(), isCodexStateDatabase))
            return true;
    }

    // Zero-padded year, month and day names: the newest sort last in text order, so
    // only a few of each are searched however long the history is.
    QStringList level{joined(codexHome, QStringLiteral("sessions"))};
    // Depth 0 lists the sessions folder, 1 the years, 2 the months and 3 the days, where files are
    // tested instead of folders collected. With four names kept per folder the levels hold at most
    // 1, 4, 16 and 64 folders, so at most 85 are listed.
    for (int depth = 0; depth <= kCodexDayDepth; ++depth) {
        QStringList next;
        for (const QString& folder : std::as_const(level)) {
            std::optional<QStringList> names = reader.names(folder);
            if (!names)
                continue;
            if (depth == kCodexDayDepth) {
                if (std::any_of(names->begin(), names->end(), isSessionFile))
                    return true;
                continue;
            }
            // Hidden names go before the count is taken, so they cannot use up one of the four
            // places.
            names->removeIf([](const QString& name) { return name.startsWith(u'.'); });
            const qsizetype newest = std::min(names->size(), kCodexNewestPerFolder);
            // Only the front is put in order, largest first: of the days "01" to "31" it keeps
            // "31", "30", "29" and "28".
            std::partial_sort(names->begin(), names->begin() + newest, names->end(), std::greater<QString>());
            for (qsizetype i = 0; i < newest; ++i)
                next.append(joined(folder, names->at(i)));
        }
        level = next.mid(0, kCodexFoldersPerLevel);
    }
    return false;
}

bool AgentHomes::opencodeHasSessions(const QString& opencodeFolder, const AgentFolderReader& reader) {
    // An empty database file does not count as sessions, so existence alone is not enough.
    const std::optional<qint64> size = reader.fileSize(joined(opencodeFolder, QStringLiteral("opencode.db")));
    return size && *size > 0;
}

// The stored type is tested before converting, because QVariant would turn a text such as "no"
// into true. Numbers, other texts and other spellings such as "True" all give unset.
SavedChoice savedChoiceFrom(const QVariant& stored) {
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool() ? SavedChoice::on : SavedChoice::off;
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1StringView("true"))
            return SavedChoice::on;
        if (text == QLatin1StringView("false"))
            return SavedChoice::off;
    }
    return SavedChoice::unset;
}

bool resolved(SavedChoice choice, bool defaultValue) {
    switch (choice) {
    case SavedChoice::on:
        return true;
    case SavedChoice::off:
        return false;
    case SavedChoice::unset:
        break;
    }
    return defaultValue;
}

// While the demo setting is unset, the demo is off and this Mac defaults to on, whatever was
// found. Once it is saved, on or off, an unset choice for this Mac follows sessionsFound: demo off
// and no sessions gives false for both. A saved choice for this Mac wins in either case.
AgentSourcePlan AgentSourcePlan::decide(SavedChoice demo, SavedChoice thisMac, bool sessionsFound) {
    if (demo == SavedChoice::unset)
        return AgentSourcePlan{false, resolved(thisMac, true)};
    return AgentSourcePlan{demo == SavedChoice::on, resolved(thisMac, sessionsFound)};
}

bool AgentSourcePlan::offersDemo(bool demo, bool sessionsFound, const QString& remote) {
    if (demo || sessionsFound)
        return false;
    // A remote that passes the SSH destination rule rules out the offer too, so the demo is
    // offered only when there is no such remote either.
    return !SSHDestination::validate(remote);
}

}  // namespace quillmoor
