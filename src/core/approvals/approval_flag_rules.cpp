#include "core/approvals/approval_flag_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace quillmoor {
namespace {

using Rule = ApprovalFlags::Rule;
using Table = std::span<const std::u16string_view>;

// ---- Rule tables: exact, case-sensitive names --------------------------------------

constexpr std::u16string_view kShells[] = {u"sh", u"bash", u"zsh", u"dash", u"ksh", u"fish"};
constexpr std::u16string_view kInterpreters[] = {u"python", u"python3", u"perl", u"ruby", u"node"};
constexpr std::u16string_view kDownloaders[] = {u"curl", u"wget"};
constexpr std::u16string_view kDatabases[] = {u"psql",   u"mysql",  u"mariadb",          u"sqlite3",
                                              u"sqlcmd", u"duckdb", u"clickhouse-client"};
constexpr std::u16string_view kErasers[] = {u"eraseDisk",   u"eraseVolume",   u"zeroDisk", u"randomDisk",
                                            u"secureErase", u"partitionDisk", u"reformat"};
constexpr std::u16string_view kDatabaseResets[] = {u"db:drop", u"db:reset", u"migrate:fresh", u"migrate:reset"};
constexpr std::u16string_view kDevices[] = {u"/dev/null", u"/dev/stdin", u"/dev/stdout", u"/dev/stderr", u"/dev/tty"};

// Wrappers that run another program, with the options whose value is a separate word
// (so the value is not mistaken for the wrapped program) and the number of operands
// that come before the program. An option matches only as a whole word: `-uroot` is a
// plain option.
struct Wrapper {
    std::u16string_view name;
    Table optionsWithValue;
    size_t operands = 0;
};

constexpr std::u16string_view kSudoOptions[] = {u"-u", u"-g", u"-h", u"-p", u"-C",
                                                u"-D", u"-r", u"-t", u"-U", u"-T"};
constexpr std::u16string_view kDoasOptions[] = {u"-u", u"-C"};
constexpr std::u16string_view kEnvOptions[] = {u"-u", u"-C", u"-S"};
constexpr std::u16string_view kXargsOptions[] = {u"-I", u"-n", u"-L", u"-P", u"-s", u"-E", u"-d", u"-a"};
constexpr std::u16string_view kNiceOptions[] = {u"-n"};
constexpr std::u16string_view kExecOptions[] = {u"-a"};
constexpr std::u16string_view kTimeoutOptions[] = {u"-s", u"-k", u"--signal", u"--kill-after"};

constexpr Wrapper kPrefixes[] = {
    {u"sudo", kSudoOptions},
    {u"doas", kDoasOptions},
    {u"env", kEnvOptions},
    {u"xargs", kXargsOptions},
    {u"nice", kNiceOptions},
    {u"nohup", {}},
    {u"time", {}},
    {u"command", {}},
    {u"exec", kExecOptions},
    // timeout DURATION PROGRAM: the duration comes before the program it runs.
    {u"timeout", kTimeoutOptions, 1},
};

// A call publishes when one of its program's word sequences occurs, as consecutive
// words, among its arguments that are not options. Rows of one program are checked in
// table order; an empty second word ends a one-word sequence.
struct PublishingSequence {
    std::u16string_view program;
    std::array<std::u16string_view, 2> words;
};

constexpr PublishingSequence kPublishing[] = {
    {u"npm", {u"publish"}},
    {u"pnpm", {u"publish"}},
    {u"bun", {u"publish"}},
    {u"yarn", {u"publish"}},
    {u"yarn", {u"npm", u"publish"}},
    {u"cargo", {u"publish"}},
    {u"gem", {u"push"}},
    {u"twine", {u"upload"}},
    {u"docker", {u"push"}},
    {u"docker", {u"image", u"push"}},
    {u"gh", {u"release", u"create"}},
    {u"terraform", {u"apply"}},
    {u"terraform", {u"destroy"}},
    {u"kubectl", {u"apply"}},
    {u"kubectl", {u"delete"}},
    {u"firebase", {u"deploy"}},
    {u"fly", {u"deploy"}},
    {u"flyctl", {u"deploy"}},
};

// Short lists used in place.
constexpr std::u16string_view kAdminWrappers[] = {u"sudo", u"doas"};
constexpr std::u16string_view kInputRunners[] = {u"source", u".", u"eval"};
constexpr std::u16string_view kFindRunners[] = {u"-exec", u"-execdir", u"-ok", u"-okdir"};
constexpr std::u16string_view kFindCommandEnds[] = {u";", u"+"};
constexpr std::u16string_view kMigrationReset[] = {u"migrate", u"reset"};
constexpr std::u16string_view kDroppedObjects[] = {u"table", u"database", u"schema"};
constexpr std::u16string_view kDiskFormatters[] = {u"mkfs", u"newfs"};  // name prefixes
constexpr std::u16string_view kGitOptionsWithValue[] = {u"-C", u"-c"};

// Path parts that can hold secrets.
constexpr std::u16string_view kSecretNames[] = {u".ssh", u".aws", u"Keychains", u".env"};
constexpr std::u16string_view kSecretSuffixes[] = {u".keychain", u".keychain-db"};
constexpr std::u16string_view kSecretPrefixes[] = {u".env."};

// ---- Reason texts: fixed English, never localized ----------------------------------

constexpr std::u16string_view kDeletesReason = u"Deletes files and folders without using the Trash";
constexpr std::u16string_view kForcePushReason = u"Force-push can overwrite commits on the remote";
constexpr std::u16string_view kHardResetReason = u"Throws away uncommitted changes";
constexpr std::u16string_view kBranchDeleteReason = u"Deletes a branch even if it isn\u2019t merged";
constexpr std::u16string_view kAdminReason = u"Runs with administrator rights";
constexpr std::u16string_view kDownloadReason = u"Runs a script straight from the internet";
constexpr std::u16string_view kPublishesReason = u"Publishes or changes something other people use";
constexpr std::u16string_view kDiskReason = u"Can erase a whole disk";
constexpr std::u16string_view kTablesReason = u"Deletes database tables and their data";
constexpr std::u16string_view kResetReason = u"Resets the database and deletes its data";
constexpr std::u16string_view kTouchesPrefix = u"Touches \u2068";
constexpr std::u16string_view kOutsideSuffix = u"\u2069, outside this project";
constexpr std::u16string_view kSecretsSuffix = u"\u2069, which can hold secrets";

// ---- Lookups -----------------------------------------------------------------------

QStringView view(std::u16string_view text) {
    return QStringView(text.data(), qsizetype(text.size()));
}

QString toQString(std::u16string_view text) {
    return view(text).toString();
}

QSet<QString> setOf(Table table) {
    QSet<QString> set;
    for (std::u16string_view entry : table)
        set.insert(toQString(entry));
    return set;
}

// The tables as hash sets and maps, built once on first use.
struct Lookup {
    QSet<QString> shells = setOf(kShells);
    QSet<QString> interpreters = setOf(kInterpreters);
    QSet<QString> downloaders = setOf(kDownloaders);
    QSet<QString> databases = setOf(kDatabases);
    QSet<QString> erasers = setOf(kErasers);
    QSet<QString> databaseResets = setOf(kDatabaseResets);
    QSet<QString> devices = setOf(kDevices);
    struct Prefix {
        QSet<QString> optionsWithValue;
        size_t operands = 0;
    };
    QHash<QString, Prefix> prefixes;
    QHash<QString, QList<QStringList>> publishing;

    Lookup() {
        for (const Wrapper& wrapper : kPrefixes)
            prefixes.insert(toQString(wrapper.name), Prefix{setOf(wrapper.optionsWithValue), wrapper.operands});
        for (const PublishingSequence& row : kPublishing) {
            QStringList sequence;
            for (std::u16string_view word : row.words) {
                if (!word.empty())
                    sequence.append(toQString(word));
            }
            publishing[toQString(row.program)].append(sequence);
        }
    }
};

const Lookup& lookup() {
    static const Lookup tables;
    return tables;
}

bool isOneOf(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(), [text](std::u16string_view entry) { return text == view(entry); });
}

bool startsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.startsWith(view(entry)); });
}

bool endsWithAny(QStringView text, Table table) {
    return std::any_of(table.begin(), table.end(),
                       [text](std::u16string_view entry) { return text.endsWith(view(entry)); });
}

// ---- Words -------------------------------------------------------------------------

// The last non-empty "/"-separated component, or the whole text when there is none:
// /usr/bin/rm and ./rm are both rm.
QString programName(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'/')
        --end;
    if (end == 0)
        return text;
    const qsizetype start = text.lastIndexOf(u'/', end - 1) + 1;
    return text.sliced(start, end - start);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isNameCharacter(QChar c) {
    return c == u'_' || isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// NAME=value with a name of "_", ASCII letters and digits that does not start with a
// digit.
bool isAssignment(const QString& text) {
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0 || isAsciiDigit(text.front()))
        return false;
    return std::all_of(text.begin(), text.begin() + equals, isNameCharacter);
}

// A cluster of short options such as -rf that holds the letter.
bool isShortOptionWith(const QString& text, QChar letter) {
    return text.startsWith(u'-') && !text.startsWith(u"--") && text.size() >= 2 && text.indexOf(letter, 1) >= 0;
}

bool hasShort(std::span<const ShellWord> words, QChar letter) {
    return std::any_of(words.begin(), words.end(),
                       [letter](const ShellWord& word) { return isShortOptionWith(word.text, letter); });
}

bool hasLong(std::span<const ShellWord> words, QStringView option) {
    return std::any_of(words.begin(), words.end(), [option](const ShellWord& word) {
        return word.text == option ||
               (word.text.startsWith(option) && word.text.size() > option.size() && word.text.at(option.size()) == u'=');
    });
}

// Whether b occurs in a as a run of consecutive elements.
bool contains(const QStringList& a, const QStringList& b) {
    if (b.isEmpty())
        return true;
    if (b.size() > a.size())
        return false;
    for (qsizetype i = 0; i + b.size() <= a.size(); ++i) {
        if (std::equal(b.begin(), b.end(), a.begin() + i))
            return true;
    }
    return false;
}

bool isSecretProne(QStringView part) {
    return isOneOf(part, kSecretNames) || endsWithAny(part, kSecretSuffixes) || startsWithAny(part, kSecretPrefixes);
}

// The SQL tokens of one word (lower-cased, cut at white space and ";"), as far as the
// destructive statements care: whether the word holds one by itself, and its first and
// last tokens, which can form one with the neighbouring words.
struct SqlTokens {
    bool destroys = false;
    QString first;
    QString last;
};

SqlTokens sqlTokens(const QString& text) {
    const QString lower = text.toLower();
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        if (i == lower.size() || lower.at(i).isSpace() || lower.at(i) == u';') {
            if (i > start)
                tokens.append(lower.sliced(start, i - start));
            start = i + 1;
        }
    }
    SqlTokens summary;
    for (qsizetype i = 0; i < tokens.size() && !summary.destroys; ++i) {
        summary.destroys = tokens.at(i) == u"truncate" ||
                           (tokens.at(i) == u"drop" && i + 1 < tokens.size() && isOneOf(tokens.at(i + 1), kDroppedObjects));
    }
    if (!tokens.isEmpty()) {
        summary.first = tokens.front();
        summary.last = tokens.back();
    }
    return summary;
}

// The SQL token stream read so far: whether it destroys data, and whether its last
// token is "drop".
struct SqlStream {
    bool destroys = false;
    bool afterDrop = false;

    void read(const SqlTokens& tokens) {
        if (tokens.first.isEmpty())
            return;
        destroys = destroys || tokens.destroys || (afterDrop && isOneOf(tokens.first, kDroppedObjects));
        afterDrop = tokens.last == u"drop";
    }
};

// What the calls of a pipeline learnt about the segments before them. Every call reads
// all earlier segments, so each is read once and the result carried on.
struct PipelinePrefix {
    qsizetype downloadsScanned = 0;   // segments looked at for a download
    qsizetype firstDownload = -1;     // the first segment whose program downloads
    qsizetype sqlScanned = 0;         // segments read into the SQL stream
    SqlStream sql;
};

}  // namespace

// Words and segments are known by their address in the parse, which outlives the scope.
struct FlagFinder::Scope {
    std::unordered_set<const ShellWord*> commands;        // first words of `find -exec` commands
    std::unordered_set<const ShellWord*> paths;           // words whose paths were checked
    std::unordered_set<const ShellWord*> commandStrings;  // words checked as command strings
    std::unordered_map<const ShellWord*, bool> downloads;  // a substitution in the word starts with a download
    std::unordered_map<const ShellWord*, SqlTokens> sql;
    std::unordered_map<const ShellSegment*, PipelinePrefix> pipelines;  // by the pipeline's first segment

    const SqlTokens& sqlTokensOf(const ShellWord& word) {
        auto [found, added] = sql.try_emplace(&word);
        if (added)
            found->second = sqlTokens(word.text);
        return found->second;
    }
};

FlagFinder::FlagFinder(const std::optional<QString>& cwd) {
    if (!cwd || !cwd->startsWith(u'/'))
        return;
    m_cwd = normalized(*cwd);
    const QStringList parts = m_cwd->split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front() == u"root")
        m_home = QStringLiteral("/root");
    else if (parts.size() >= 2 && (parts.front() == u"Users" || parts.front() == u"home"))
        m_home = u'/' + parts.at(0) + u'/' + parts.at(1);
}

QString FlagFinder::normalized(const QString& path) {
    QStringList kept;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return u'/' + kept.join(u'/');
}

bool FlagFinder::isOutside(const QString& path) const {
    if (!m_cwd)
        return false;
    QString absolute = path;
    if (path == u"~" || path.startsWith(u"~/")) {
        if (!m_home)
            return true;
        absolute = *m_home + path.sliced(1);
    } else if (path.startsWith(u'~')) {
        return true;  // another user's home
    } else if (!path.startsWith(u'/')) {
        absolute = *m_cwd + u'/' + path;
    }
    absolute = normalized(absolute);
    if (absolute == *m_cwd)
        return false;
    const QString folder = m_cwd->endsWith(u'/') ? *m_cwd : *m_cwd + u'/';
    return !absolute.startsWith(folder);
}

ShellRange FlagFinder::inside(const ShellWord& word, const ShellText& text) {
    return inside(word.range, text);
}

ShellRange FlagFinder::inside(ShellRange range, const ShellText& text) {
    if (range.end - range.start >= 2) {
        const char16_t first = text.unit(range.start);
        if ((first == u'\'' || first == u'"') && text.unit(range.end - 1) == first)
            return {range.start + 1, range.end - 1};
    }
    return range;
}

void FlagFinder::add(Rule rule, const QString& reason, std::optional<ShellRange> range) {
    m_matches.append({rule, reason, range});
}

void FlagFinder::checkPath(const QString& path, std::optional<ShellRange> range) {
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isSecretProne(parts.at(i)))
            continue;
        const QString shown = parts.first(i + 1).join(u'/');
        const std::u16string_view suffix = isOutside(path) ? kOutsideSuffix : kSecretsSuffix;
        add(Rule::outsideProject, toQString(kTouchesPrefix) + shown + toQString(suffix), range);
        return;
    }
    // Plain relative paths stay in the project.
    if (!path.startsWith(u'/') && !path.startsWith(u'~') && !parts.contains(QStringLiteral("..")))
        return;
    if (lookup().devices.contains(path))
        return;
    if (isOutside(path))
        add(Rule::outsideProject, toQString(kTouchesPrefix) + path + toQString(kOutsideSuffix), range);
}

void FlagFinder::checkPaths(Words words, Scope& scope) {
    for (const ShellWord& word : words) {
        if (!scope.paths.insert(&word).second)
            continue;
        QString path = word.text;
        if (path.startsWith(u'-')) {
            // Only an option's value after "=" can be a path: --output=/etc/x.
            const qsizetype equals = path.indexOf(u'=');
            if (equals < 0)
                continue;
            path = path.sliced(equals + 1);
        }
        if (path.isEmpty() || path.contains(u"://"))
            continue;
        checkPath(path, word.range);
    }
}

void FlagFinder::check(const ShellText& text, ShellRange range, int depth) {
    if (depth > maximumDepth)
        return;
    ShellParser parser(text, range);
    parser.run();
    const ShellCommand& command = parser.result();
    Scope scope;
    for (const QList<ShellSegment>& pipeline : command.pipelines) {
        for (qsizetype index = 0; index < pipeline.size(); ++index) {
            const ShellSegment& segment = pipeline.at(index);
            const std::optional<ShellRange> segmentRange = segment.range();
            if (!segmentRange)
                continue;
            checkPaths(Words(segment.targets.constData(), size_t(segment.targets.size())), scope);
            checkCall(Words(segment.words.constData(), size_t(segment.words.size())), *segmentRange,
                      Segments(pipeline.constData(), size_t(index)), text, depth, scope);
            checkInputs(segment, *segmentRange, text, depth);
        }
    }
    for (const ShellRange& substitution : command.substitutions)
        check(text, substitution, depth + 1);
}

FlagFinder::Program FlagFinder::program(Words words) {
    const Lookup& tables = lookup();
    Program result;
    size_t i = 0;
    while (i < words.size() && isAssignment(words[i].text))
        ++i;
    while (i < words.size()) {
        const ShellWord& candidate = words[i];
        const QString name = programName(candidate.text);
        const auto wrapper = tables.prefixes.constFind(name);
        if (wrapper == tables.prefixes.constEnd()) {
            if (!result.admin && name == u"su")
                result.admin = &candidate;
            result.rest = words.subspan(i);
            return result;
        }
        if (!result.admin && isOneOf(name, kAdminWrappers))
            result.admin = &candidate;
        ++i;
        while (i < words.size()) {
            const QString& text = words[i].text;
            if (text == u"--") {
                ++i;
                break;
            }
            if (text.startsWith(u'-') && text.size() > 1) {
                i = std::min(words.size(), i + (wrapper->optionsWithValue.contains(text) ? 2 : 1));
                continue;
            }
            if (name == u"env" && isAssignment(text)) {
                ++i;
                continue;
            }
            break;
        }
        i = std::min(words.size(), i + wrapper->operands);
    }
    return result;
}

// Runs one call and then the commands its `find -exec` options run, depth first, with
// an explicit stack, so that a chain of nested `find -exec find -exec ...` cannot
// exhaust the call stack. A command reached again is not examined again.
void FlagFinder::checkCall(Words words, ShellRange range, Segments earlier, const ShellText& text, int depth,
                           Scope& scope) {
    std::vector<Words> scanning;
    if (const std::optional<Words> args = checkOneCall(words, range, earlier, text, depth, scope))
        scanning.push_back(*args);
    while (!scanning.empty()) {
        Words& args = scanning.back();
        const auto option = std::find_if(args.begin(), args.end(),
                                         [](const ShellWord& word) { return isOneOf(word.text, kFindRunners); });
        if (option == args.end()) {
            scanning.pop_back();
            continue;
        }
        const size_t start = size_t(option - args.begin()) + 1;
        Words command = args.subspan(start);
        args = args.subspan(start);  // a nested option is examined as well
        // The command runs to the next ";" or "+", so its first word names it.
        if (command.empty() || !scope.commands.insert(command.data()).second)
            continue;
        const auto end = std::find_if(command.begin(), command.end(),
                                      [](const ShellWord& word) { return isOneOf(word.text, kFindCommandEnds); });
        command = command.first(size_t(end - command.begin()));
        if (command.empty())
            continue;
        if (const std::optional<Words> nested = checkOneCall(command, range, {}, text, depth, scope))
            scanning.push_back(*nested);
    }
}

// The rules of one call; for `find`, the arguments to scan for commands it runs.
std::optional<FlagFinder::Words> FlagFinder::checkOneCall(Words words, ShellRange range, Segments earlier,
                                                         const ShellText& text, int depth, Scope& scope) {
    const Lookup& tables = lookup();
    const Program found = program(words);
    if (found.admin)
        add(Rule::runsAsAdmin, toQString(kAdminReason), range);
    if (found.rest.empty())
        return std::nullopt;
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"su")
        return std::nullopt;

    checkPaths(args, scope);
    checkDownload(name, args, range, earlier, text, scope);
    checkData(name, args, range, earlier, scope);

    if (const auto sequences = tables.publishing.constFind(name); sequences != tables.publishing.constEnd()) {
        QStringList plain;
        for (const ShellWord& word : args) {
            if (!word.text.startsWith(u'-'))
                plain.append(word.text);
        }
        for (const QStringList& sequence : *sequences) {
            if (contains(plain, sequence)) {
                add(Rule::publishes, toQString(kPublishesReason), range);
                break;
            }
        }
    }

    if (name == u"rm") {
        if (hasShort(args, u'r') || hasShort(args, u'R') || hasLong(args, u"--recursive"))
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    } else if (name == u"find") {
        if (std::any_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-delete"; }))
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
        return args;
    } else if (name == u"git") {
        checkGit(args, range);
    } else if (name == u"eval") {
        for (const ShellWord& word : args)
            checkCommandString(word, text, depth, scope);
    } else if (tables.shells.contains(name)) {
        // The first option cluster holding "c" (-c, -lc, -ec) marks the command string.
        for (size_t i = 0; i < args.size(); ++i) {
            if (!isShortOptionWith(args[i].text, u'c'))
                continue;
            if (i + 1 < args.size())
                checkCommandString(args[i + 1], text, depth, scope);
            break;
        }
    }
    return std::nullopt;
}

void FlagFinder::checkCommandString(const ShellWord& word, const ShellText& text, int depth, Scope& scope) {
    if (scope.commandStrings.insert(&word).second)
        check(text, inside(word, text), depth + 1);
}

bool FlagFinder::downloads(ShellRange substitution, const ShellText& text) {
    ShellParser parser(text, substitution);
    parser.run();
    const ShellCommand& inner = parser.result();
    if (inner.pipelines.isEmpty() || inner.pipelines.front().isEmpty())
        return false;
    const QList<ShellWord>& words = inner.pipelines.front().front().words;
    const Program source = program(Words(words.constData(), size_t(words.size())));
    return !source.rest.empty() && lookup().downloaders.contains(programName(source.rest.front().text));
}

// What a shell or an interpreter reads as code on its standard input: a here-string,
// a here-document or a redirected file. Code that comes from a download counts as a
// download piped in; the text a shell is handed is examined as commands.
void FlagFinder::checkInputs(const ShellSegment& segment, ShellRange range, const ShellText& text, int depth) {
    if (segment.inputs.isEmpty())
        return;
    const Lookup& tables = lookup();
    const Program found = program(Words(segment.words.constData(), size_t(segment.words.size())));
    if (found.rest.empty())
        return;
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    const bool shell = tables.shells.contains(name);
    const bool readsCode =
        shell || (tables.interpreters.contains(name) &&
                  std::all_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-"; }));
    if (!readsCode)
        return;
    bool downloaded = false;
    for (const ShellInput& input : segment.inputs) {
        if (!downloaded && std::any_of(input.substitutions.begin(), input.substitutions.end(),
                                       [&text](ShellRange inner) { return downloads(inner, text); })) {
            // A here-string is underlined with the command; a body stands on lines of its own.
            ShellRange shown = range;
            if (input.kind == ShellInput::Kind::hereString)
                shown = {std::min(range.start, input.range.start), std::max(range.end, input.range.end)};
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), shown);
            downloaded = true;
        }
        if (!shell)
            continue;
        switch (input.kind) {
        case ShellInput::Kind::hereString:
            check(text, inside(input.range, text), depth + 1);
            break;
        case ShellInput::Kind::hereDocument:
            check(text, input.range, depth + 1);
            break;
        case ShellInput::Kind::redirect:
            break;  // a file: its contents are not known
        }
    }
}

void FlagFinder::checkDownload(const QString& name, Words args, ShellRange range, Segments earlier,
                               const ShellText& text, Scope& scope) {
    const Lookup& tables = lookup();
    const bool runsInput =
        tables.shells.contains(name) ||
        (tables.interpreters.contains(name) &&
         std::all_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-"; })) ||
        isOneOf(name, kInputRunners);
    const auto fetches = [&text](const ShellWord& word) {
        return std::any_of(word.substitutions.begin(), word.substitutions.end(),
                           [&text](ShellRange inner) { return downloads(inner, text); });
    };
    // python3 <(curl -fsSL x): an interpreter runs the file a process substitution names.
    if (!runsInput) {
        if (!tables.interpreters.contains(name))
            return;
        for (const ShellWord& word : args) {
            if (!word.text.startsWith(u"<("))
                continue;
            auto [known, added] = scope.downloads.try_emplace(&word, false);
            if (added)
                known->second = fetches(word);
            if (known->second) {
                add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
                return;
            }
        }
        return;
    }

    // curl -fsSL x | sh: the first earlier segment whose program downloads.
    if (!earlier.empty()) {
        PipelinePrefix& prefix = scope.pipelines[earlier.data()];
        const qsizetype count = qsizetype(earlier.size());
        if (prefix.downloadsScanned > count)
            prefix = {};
        while (prefix.firstDownload < 0 && prefix.downloadsScanned < count) {
            const ShellSegment& segment = earlier[size_t(prefix.downloadsScanned)];
            const Program source = program(Words(segment.words.constData(), size_t(segment.words.size())));
            if (!source.rest.empty() && tables.downloaders.contains(programName(source.rest.front().text)))
                prefix.firstDownload = prefix.downloadsScanned;
            ++prefix.downloadsScanned;
        }
        if (prefix.firstDownload >= 0 && prefix.firstDownload < count) {
            const ShellRange from = earlier[size_t(prefix.firstDownload)].range().value_or(range);
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{from.start, range.end});
        }
    }

    // bash <(curl -fsSL x), eval $(wget -qO- x)
    for (const ShellWord& word : args) {
        auto [known, added] = scope.downloads.try_emplace(&word, false);
        if (added)
            known->second = fetches(word);
        if (known->second) {
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
            return;
        }
    }
}

void FlagFinder::checkData(const QString& name, Words args, ShellRange range, Segments earlier, Scope& scope) {
    const Lookup& tables = lookup();

    const bool erasesDisk =
        (name == u"dd" && std::any_of(args.begin(), args.end(),
                                      [](const ShellWord& word) { return word.text.startsWith(u"of=/dev/"); })) ||
        startsWithAny(name, kDiskFormatters) ||
        (name == u"diskutil" && !args.empty() && tables.erasers.contains(args.front().text));
    if (erasesDisk)
        add(Rule::destroysData, toQString(kDiskReason), range);

    if (tables.databases.contains(name)) {
        // SQL can arrive from earlier commands of the pipeline or in the arguments; the
        // words form one stream of tokens.
        SqlStream stream;
        if (!earlier.empty()) {
            PipelinePrefix& prefix = scope.pipelines[earlier.data()];
            const qsizetype count = qsizetype(earlier.size());
            if (prefix.sqlScanned > count)
                prefix = {};
            for (; prefix.sqlScanned < count; ++prefix.sqlScanned) {
                for (const ShellWord& word : earlier[size_t(prefix.sqlScanned)].words)
                    prefix.sql.read(scope.sqlTokensOf(word));
            }
            stream = prefix.sql;
        }
        for (const ShellWord& word : args)
            stream.read(scope.sqlTokensOf(word));
        if (stream.destroys)
            add(Rule::destroysData, toQString(kTablesReason), range);
    }

    bool resets = false;
    for (size_t i = 0; i < args.size() && !resets; ++i) {
        resets = tables.databaseResets.contains(args[i].text) ||
                 (i + 1 < args.size() && args[i].text == view(kMigrationReset[0]) &&
                  args[i + 1].text == view(kMigrationReset[1]));
    }
    if (resets)
        add(Rule::destroysData, toQString(kResetReason), range);
}

void FlagFinder::checkGit(Words args, ShellRange range) {
    size_t i = 0;
    while (i < args.size() && args[i].text.startsWith(u'-'))
        i = std::min(args.size(), i + (isOneOf(args[i].text, kGitOptionsWithValue) ? 2 : 1));
    if (i >= args.size())
        return;
    const QString& subcommand = args[i].text;
    const Words rest = args.subspan(i + 1);
    const bool forced = hasShort(rest, u'f') || hasLong(rest, u"--force");

    if (subcommand == u"push") {
        const bool forcedRefspec =
            std::any_of(rest.begin(), rest.end(), [](const ShellWord& word) { return word.text.startsWith(u'+'); });
        if (forcedRefspec || forced || hasLong(rest, u"--force-with-lease"))
            add(Rule::rewritesHistory, toQString(kForcePushReason), range);
    } else if (subcommand == u"reset") {
        if (hasLong(rest, u"--hard"))
            add(Rule::rewritesHistory, toQString(kHardResetReason), range);
    } else if (subcommand == u"branch") {
        if (hasShort(rest, u'D') || (forced && (hasShort(rest, u'd') || hasLong(rest, u"--delete"))))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"clean") {
        if (forced)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    }
}

}  // namespace quillmoor
