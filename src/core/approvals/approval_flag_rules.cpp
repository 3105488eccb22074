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

    Lookup() {
        for (const Wrapper& wrapper : kPrefixes)
            prefixes.insert(toQString(wrapper.name), Prefix{setOf(wrapper.optionsWithValue), wrapper.operands});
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

// --recursive, or --recursive=...: a long option, alone or with its value.
bool isLongOption(const QString& text, QStringView option) {
    return text == option ||
           (text.startsWith(option) && text.size() > option.size() && text.at(option.size()) == u'=');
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
    std::unordered_set<const ShellWord*> programs;        // real programs of `find -exec` commands examined
    std::unordered_set<const ShellWord*> paths;           // words whose paths were checked
    std::unordered_set<const ShellWord*> commandStrings;  // words checked as command strings
    std::unordered_map<const ShellWord*, SqlTokens> sql;
    std::unordered_map<const ShellSegment*, PipelinePrefix> pipelines;  // by the pipeline's first segment

    const SqlTokens& sqlTokensOf(const ShellWord& word) {
        auto [found, added] = sql.try_emplace(&word);
        if (added)
            found->second = sqlTokens(word.text);
        return found->second;
    }
};

namespace {

// What the rules ask of a call's arguments, one bit per question, asked of every tail
// of the argument list (see Tails).
enum Fact : quint32 {
    recursiveOption = 1u << 0,     // -r, -R, --recursive
    deleteOption = 1u << 1,        // -delete
    deviceOutput = 1u << 2,        // of=/dev/...
    databaseReset = 1u << 3,       // db:drop and the like, or "migrate reset"
    notDash = 1u << 4,             // anything but "-"
    shortF = 1u << 5,              // git: -f in a cluster
    shortUpperD = 1u << 6,         // -D
    shortD = 1u << 7,              // -d
    longForce = 1u << 8,           // --force
    longDelete = 1u << 9,          // --delete
    longHard = 1u << 10,           // --hard
    longForceWithLease = 1u << 11, // --force-with-lease
    forcedRefspec = 1u << 12,      // +main
    firstPublishingRow = 13,       // one bit per row of the publishing table from here
};
static_assert(firstPublishingRow + std::size(kPublishing) <= 32);

quint32 publishingMask(const QString& program) {
    quint32 mask = 0;
    for (size_t row = 0; row < std::size(kPublishing); ++row) {
        if (program == view(kPublishing[row].program))
            mask |= 1u << (firstPublishingRow + row);
    }
    return mask;
}

}  // namespace

// The arguments of one call, or the arguments of `find` whose commands its -exec,
// -execdir, -ok and -okdir options run. Every rule asks about a tail of them (the
// arguments after a program), and the commands of `find` overlap (each runs to the
// same next ";" or "+"), so every answer is read from one backward pass: the work stays
// linear in the number of words however many commands share them. With `bounded`, a
// ";" or "+" ends every tail before it.
struct FlagFinder::Tails {
    static constexpr size_t none = size_t(-1);

    struct Walk {
        size_t admin = none;  // the first sudo, doas or su of the wrapper chain
        size_t program = 0;   // the real program, or the end of the tail
    };

    Words words;
    const ShellText& text;
    std::vector<size_t> ends;        // end of the tail from each position
    std::vector<quint32> facts;      // facts of the words of the tail from each position
    std::vector<size_t> commandFlag; // first option cluster holding "c" in the tail, or its end
    std::vector<char> fetches;       // a substitution in the tail starts with a download
    std::vector<char> processFetches;  // a process substitution in the tail does
    std::vector<SqlTokens> sql;
    std::vector<char> sqlDestroys;   // the SQL of the tail destroys data by itself
    std::vector<size_t> sqlFirst;    // the first word of the tail with SQL tokens
    std::vector<Walk> walks;         // wrapper chains already followed, by candidate
    std::vector<char> walked;
    std::unordered_map<size_t, size_t> examined;  // by tail end: first word passed to `eval` rules

    Tails(Words words, bool bounded, const ShellText& text)
        : words(words), text(text), ends(words.size() + 1), facts(words.size() + 1, 0),
          commandFlag(words.size() + 1) {
        const size_t n = words.size();
        const Lookup& tables = lookup();
        ends[n] = n;
        commandFlag[n] = n;
        size_t nextPlain = n;  // the next word that is not an option
        for (size_t i = n; i-- > 0;) {
            const QString& word = words[i].text;
            const bool plain = !word.startsWith(u'-');
            if (bounded && isOneOf(word, kFindCommandEnds)) {
                ends[i] = i;
                facts[i] = 0;
                commandFlag[i] = i;
                nextPlain = i;
                continue;
            }
            ends[i] = ends[i + 1];
            quint32 f = 0;
            if (isShortOptionWith(word, u'r') || isShortOptionWith(word, u'R') || isLongOption(word, u"--recursive"))
                f |= recursiveOption;
            if (word == u"-delete")
                f |= deleteOption;
            if (word.startsWith(u"of=/dev/"))
                f |= deviceOutput;
            if (tables.databaseResets.contains(word) ||
                (word == view(kMigrationReset[0]) && i + 1 < ends[i] && words[i + 1].text == view(kMigrationReset[1])))
                f |= databaseReset;
            if (word != u"-")
                f |= notDash;
            if (isShortOptionWith(word, u'f'))
                f |= shortF;
            if (isShortOptionWith(word, u'D'))
                f |= shortUpperD;
            if (isShortOptionWith(word, u'd'))
                f |= shortD;
            if (isLongOption(word, u"--force"))
                f |= longForce;
            if (isLongOption(word, u"--delete"))
                f |= longDelete;
            if (isLongOption(word, u"--hard"))
                f |= longHard;
            if (isLongOption(word, u"--force-with-lease"))
                f |= longForceWithLease;
            if (word.startsWith(u'+'))
                f |= forcedRefspec;
            // Publishing sequences run over the arguments that are not options.
            if (plain) {
                for (size_t row = 0; row < std::size(kPublishing); ++row) {
                    const auto& sequence = kPublishing[row].words;
                    if (word != view(sequence[0]))
                        continue;
                    if (sequence[1].empty() ||
                        (nextPlain < ends[i] && words[nextPlain].text == view(sequence[1])))
                        f |= 1u << (firstPublishingRow + row);
                }
                nextPlain = i;
            }
            facts[i] = f | facts[i + 1];
            commandFlag[i] = isShortOptionWith(word, u'c') ? i : commandFlag[i + 1];
        }
    }

    size_t end(size_t from) const { return ends[std::min(from, words.size())]; }
    quint32 of(size_t from) const { return facts[std::min(from, words.size())]; }

    // The word after the first option cluster holding "c" (-c, -lc) of the tail.
    const ShellWord* commandString(size_t from) const {
        const size_t flag = commandFlag[std::min(from, words.size())];
        return flag + 1 < end(from) ? &words[flag + 1] : nullptr;
    }

    bool downloads(size_t from, bool processOnly) {
        if (fetches.empty()) {
            const size_t n = words.size();
            fetches.assign(n + 1, 0);
            processFetches.assign(n + 1, 0);
            for (size_t i = n; i-- > 0;) {
                if (ends[i] == i)
                    continue;
                const ShellWord& word = words[i];
                const bool fetch = std::any_of(word.substitutions.begin(), word.substitutions.end(),
                                               [this](ShellRange inner) { return FlagFinder::downloads(inner, text); });
                fetches[i] = fetch || fetches[i + 1];
                processFetches[i] = (fetch && word.text.startsWith(u"<(")) || processFetches[i + 1];
            }
        }
        const size_t i = std::min(from, words.size());
        return processOnly ? processFetches[i] : fetches[i];
    }

    // Whether the SQL of the tail, read after a stream that ended with "drop" or not,
    // destroys data.
    bool destroys(size_t from, bool afterDrop, Scope& scope) {
        if (sqlDestroys.empty()) {
            const size_t n = words.size();
            sql.resize(n);
            sqlDestroys.assign(n + 1, 0);
            sqlFirst.assign(n + 1, none);
            for (size_t i = n; i-- > 0;) {
                if (ends[i] == i)
                    continue;
                sql[i] = scope.sqlTokensOf(words[i]);
                if (sql[i].first.isEmpty()) {
                    sqlDestroys[i] = sqlDestroys[i + 1];
                    sqlFirst[i] = sqlFirst[i + 1];
                    continue;
                }
                const size_t next = sqlFirst[i + 1];
                const bool pair = sql[i].last == u"drop" && next != none && isOneOf(sql[next].first, kDroppedObjects);
                sqlDestroys[i] = sql[i].destroys || pair || sqlDestroys[i + 1];
                sqlFirst[i] = i;
            }
        }
        const size_t i = std::min(from, words.size());
        return sqlDestroys[i] || (afterDrop && sqlFirst[i] != none && isOneOf(sql[sqlFirst[i]].first, kDroppedObjects));
    }

    // Calls `examine` for each word of the tail not yet passed to it for this tail end.
    template <typename Examine>
    void forEachNew(size_t from, Examine examine) {
        const size_t tailEnd = end(from);
        auto [done, added] = examined.try_emplace(tailEnd, tailEnd);
        for (size_t i = from; i < std::min(done->second, tailEnd); ++i)
            examine(words[i]);
        done->second = std::min(done->second, from);
    }

    // The wrapper chain of the command that starts at a position, as program() follows
    // it; a candidate met before gives its answer at once.
    Walk program(size_t start) {
        const Lookup& tables = lookup();
        const size_t stop = end(start);
        size_t i = start;
        while (i < stop && isAssignment(words[i].text))
            ++i;
        if (walks.empty()) {
            walks.resize(words.size());
            walked.assign(words.size(), 0);
        }
        std::vector<size_t> wrappers;
        Walk result;
        while (true) {
            if (i >= stop) {
                result = {none, stop};
                break;
            }
            if (walked[i]) {
                result = walks[i];
                break;
            }
            const QString name = programName(words[i].text);
            const auto wrapper = tables.prefixes.constFind(name);
            if (wrapper == tables.prefixes.constEnd()) {
                result = {name == u"su" ? i : none, i};
                walks[i] = result;
                walked[i] = 1;
                break;
            }
            wrappers.push_back(i);
            size_t next = i + 1;
            while (next < stop) {
                const QString& option = words[next].text;
                if (option == u"--") {
                    ++next;
                    break;
                }
                if (option.startsWith(u'-') && option.size() > 1) {
                    next = std::min(stop, next + (wrapper->optionsWithValue.contains(option) ? 2 : 1));
                    continue;
                }
                if (name == u"env" && isAssignment(option)) {
                    ++next;
                    continue;
                }
                break;
            }
            i = std::min(stop, next + wrapper->operands);
        }
        for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
            if (isOneOf(programName(words[*it].text), kAdminWrappers))
                result.admin = *it;
            walks[*it] = result;
            walked[*it] = 1;
        }
        return result;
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

void FlagFinder::checkCall(Words words, ShellRange range, Segments earlier, const ShellText& text, int depth,
                           Scope& scope) {
    const Program found = program(words);
    if (found.admin)
        add(Rule::runsAsAdmin, toQString(kAdminReason), range);
    if (found.rest.empty())
        return;
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"su")
        return;
    checkPaths(args, scope);
    Tails tails(args, false, text);
    checkRules(name, tails, 0, range, earlier, depth, scope);
    if (name != u"find")
        return;

    // The commands that `find` runs: each -exec, -execdir, -ok or -okdir starts one
    // that runs to the next ";" or "+". A runner inside such a command (find -exec
    // find -exec ...) starts another, so every runner is followed once, in order. Their
    // words were path-checked with find's own arguments; a real program reached again
    // through another chain of wrappers would only repeat its findings.
    Tails commands(args, true, text);
    for (size_t i = 0; i < args.size(); ++i) {
        if (!isOneOf(args[i].text, kFindRunners))
            continue;
        const size_t start = i + 1;
        if (start >= commands.end(start))
            continue;
        const Tails::Walk walk = commands.program(start);
        if (walk.admin != Tails::none)
            add(Rule::runsAsAdmin, toQString(kAdminReason), range);
        if (walk.program >= commands.end(start) || !scope.programs.insert(&args[walk.program]).second)
            continue;
        const QString command = programName(args[walk.program].text);
        if (command != u"su")
            checkRules(command, commands, walk.program + 1, range, {}, depth, scope);
    }
}

// The rules of one call whose program has the name, over the tail of arguments from
// `from`.
void FlagFinder::checkRules(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier,
                            int depth, Scope& scope) {
    const Lookup& tables = lookup();
    const Words args = tails.words.subspan(std::min(from, tails.words.size()),
                                           tails.end(from) - std::min(from, tails.end(from)));
    const quint32 facts = tails.of(from);
    checkDownload(name, tails, from, range, earlier, scope);
    checkData(name, args, tails, from, range, earlier, scope);

    if (facts & publishingMask(name))
        add(Rule::publishes, toQString(kPublishesReason), range);

    if (name == u"rm") {
        if (facts & recursiveOption)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    } else if (name == u"find") {
        if (facts & deleteOption)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    } else if (name == u"git") {
        checkGit(args, tails, from, range);
    } else if (name == u"eval") {
        tails.forEachNew(from, [&](const ShellWord& word) { checkCommandString(word, tails.text, depth, scope); });
    } else if (tables.shells.contains(name)) {
        // The first option cluster holding "c" (-c, -lc, -ec) marks the command string.
        if (const ShellWord* command = tails.commandString(from))
            checkCommandString(*command, tails.text, depth, scope);
    }
}

void FlagFinder::checkCommandString(const ShellWord& word, const ShellText& text, int depth, Scope& scope) {
    if (scope.commandStrings.insert(&word).second)
        checkWord(word.range, word.text, text, depth + 1);
}

// The command a word hands to a shell. While its source inside one pair of quotes is
// the word's text, that source is checked in place; when quote removal changed it (an
// escape, $'...', parts quoted apart) the shell runs the text, so the text is checked,
// with every finding underlining the whole word.
void FlagFinder::checkWord(ShellRange range, const QString& command, const ShellText& text, int depth) {
    const ShellRange source = inside(range, text);
    if (text.slice(source) == command) {
        check(text, source, depth);
        return;
    }
    if (depth > maximumDepth)
        return;
    const ShellText decoded(command);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.check(decoded, decoded.whole(), depth);
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(range) : std::nullopt);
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
            checkWord(input.range, input.text, text, depth + 1);
            break;
        case ShellInput::Kind::hereDocument:
            check(text, input.range, depth + 1);
            break;
        case ShellInput::Kind::redirect:
            break;  // a file: its contents are not known
        }
    }
}

void FlagFinder::checkDownload(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier,
                               Scope& scope) {
    const Lookup& tables = lookup();
    const bool interpreter = tables.interpreters.contains(name);
    const bool runsInput = tables.shells.contains(name) || (interpreter && !(tails.of(from) & notDash)) ||
                           isOneOf(name, kInputRunners);
    // python3 <(curl -fsSL x): an interpreter runs the file a process substitution names.
    if (!runsInput) {
        if (interpreter && tails.downloads(from, true))
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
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
            const ShellRange start = earlier[size_t(prefix.firstDownload)].range().value_or(range);
            add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{start.start, range.end});
        }
    }

    // bash <(curl -fsSL x), eval $(wget -qO- x)
    if (tails.downloads(from, false))
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
}

void FlagFinder::checkData(const QString& name, Words args, Tails& tails, size_t from, ShellRange range,
                           Segments earlier, Scope& scope) {
    const Lookup& tables = lookup();
    const quint32 facts = tails.of(from);

    const bool erasesDisk = (name == u"dd" && (facts & deviceOutput)) || startsWithAny(name, kDiskFormatters) ||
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
        if (stream.destroys || tails.destroys(from, stream.afterDrop, scope))
            add(Rule::destroysData, toQString(kTablesReason), range);
    }

    if (facts & databaseReset)
        add(Rule::destroysData, toQString(kResetReason), range);
}

void FlagFinder::checkGit(Words args, const Tails& tails, size_t from, ShellRange range) {
    size_t i = 0;
    while (i < args.size() && args[i].text.startsWith(u'-'))
        i = std::min(args.size(), i + (isOneOf(args[i].text, kGitOptionsWithValue) ? 2 : 1));
    if (i >= args.size())
        return;
    const QString& subcommand = args[i].text;
    const quint32 rest = tails.of(from + i + 1);
    const bool forced = rest & (shortF | longForce);

    if (subcommand == u"push") {
        if (forced || (rest & (forcedRefspec | longForceWithLease)))
            add(Rule::rewritesHistory, toQString(kForcePushReason), range);
    } else if (subcommand == u"reset") {
        if (rest & longHard)
            add(Rule::rewritesHistory, toQString(kHardResetReason), range);
    } else if (subcommand == u"branch") {
        if ((rest & shortUpperD) || (forced && (rest & (shortD | longDelete))))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
    } else if (subcommand == u"clean") {
        if (forced)
            add(Rule::deletesRecursively, toQString(kDeletesReason), range);
    }
}

}  // namespace quillmoor
