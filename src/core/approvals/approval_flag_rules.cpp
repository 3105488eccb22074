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
constexpr std::u16string_view kStdbufOptions[] = {u"-i", u"-o", u"-e"};
constexpr std::u16string_view kIoniceOptions[] = {u"-c", u"-n"};
constexpr std::u16string_view kPkexecOptions[] = {u"--user"};
constexpr std::u16string_view kRun0Options[] = {u"-u",      u"--user",  u"-g",     u"--group",       u"-D",
                                                u"--chdir", u"--setenv", u"--nice", u"--unit",        u"--property",
                                                u"--slice", u"--machine", u"--background", u"--description"};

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
    {u"stdbuf", kStdbufOptions},
    {u"setsid", {}},
    {u"ionice", kIoniceOptions},
    {u"builtin", {}},
    {u"pkexec", kPkexecOptions},
    {u"run0", kRun0Options},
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
constexpr std::u16string_view kAdminWrappers[] = {u"sudo", u"doas", u"pkexec", u"run0"};
constexpr std::u16string_view kInputRunners[] = {u"source", u".", u"eval"};
constexpr std::u16string_view kFindRunners[] = {u"-exec", u"-execdir", u"-ok", u"-okdir"};
constexpr std::u16string_view kFindCommandEnds[] = {u";", u"+"};
constexpr std::u16string_view kMigrationReset[] = {u"migrate", u"reset"};
constexpr std::u16string_view kDroppedObjects[] = {u"table", u"database", u"schema"};
constexpr std::u16string_view kDiskFormatters[] = {u"mkfs", u"newfs"};  // name prefixes
constexpr std::u16string_view kGitOptionsWithValue[] = {u"-C", u"-c"};
// Reserved words after which a command starts, and those that end a compound command
// (only redirections can follow them).
constexpr std::u16string_view kCommandPrefixWords[] = {u"if",   u"then", u"elif", u"else", u"do", u"while", u"until",
                                                       u"!",    u"{",    u"fi",   u"done", u"esac", u"}"};
// Reserved words whose words up to the next separator are no command.
constexpr std::u16string_view kHeaderWords[] = {u"for", u"select", u"case", u"[["};
// Compound commands a coprocess may be named before.
constexpr std::u16string_view kCompoundStarts[] = {u"{", u"if", u"while", u"until", u"for", u"select", u"case"};
// Builtins whose assignment arguments set variables.
constexpr std::u16string_view kDeclarers[] = {u"export", u"declare", u"typeset", u"local", u"readonly"};
constexpr std::u16string_view kSplitStringOption = u"--split-string";
// Most variables, aliases and downloaded files remembered of one command.
constexpr qsizetype kMaximumRemembered = 256;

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
constexpr std::u16string_view kBuiltReason = u"Runs a command it builds at run time";
constexpr std::u16string_view kTooComplexReason = u"Too complex to check fully";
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
enum Fact : quint64 {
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
    longMirror = 1u << 13,         // --mirror
    deleteRefspec = 1u << 14,      // :main
    longPrune = 1u << 15,          // --prune
    firstPublishingRow = 16,       // one bit per row of the publishing table from here
};
static_assert(firstPublishingRow + std::size(kPublishing) <= 64);

quint64 publishingMask(const QString& program) {
    quint64 mask = 0;
    for (size_t row = 0; row < std::size(kPublishing); ++row) {
        if (program == view(kPublishing[row].program))
            mask |= quint64(1) << (firstPublishingRow + row);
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
    std::vector<quint64> facts;      // facts of the words of the tail from each position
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
            quint64 f = 0;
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
            if (isLongOption(word, u"--mirror"))
                f |= longMirror;
            if (isLongOption(word, u"--prune"))
                f |= longPrune;
            if (word.startsWith(u':') && word.size() > 1)
                f |= deleteRefspec;
            // Publishing sequences run over the arguments that are not options.
            if (plain) {
                for (size_t row = 0; row < std::size(kPublishing); ++row) {
                    const auto& sequence = kPublishing[row].words;
                    if (word != view(sequence[0]))
                        continue;
                    if (sequence[1].empty() ||
                        (nextPlain < ends[i] && words[nextPlain].text == view(sequence[1])))
                        f |= quint64(1) << (firstPublishingRow + row);
                }
                nextPlain = i;
            }
            facts[i] = f | facts[i + 1];
            commandFlag[i] = isShortOptionWith(word, u'c') ? i : commandFlag[i + 1];
        }
    }

    size_t end(size_t from) const { return ends[std::min(from, words.size())]; }
    quint64 of(size_t from) const { return facts[std::min(from, words.size())]; }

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
    if (depth > maximumDepth) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
        return;
    }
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
            const Words all(segment.words.constData(), size_t(segment.words.size()));
            const Words words = all.subspan(std::min(all.size(), commandStart(all)));
            const ShellRange callRange = commandRange(segment).value_or(*segmentRange);
            const Segments earlier(pipeline.constData(), size_t(index));
            checkPaths(Words(segment.targets.constData(), size_t(segment.targets.size())), scope);
            if (!expandAndCheck(words, callRange, text, depth))
                checkCall(words, callRange, earlier, text, depth, scope);
            checkInputs(segment, *segmentRange, text, depth);
            note(words, segment, earlier, text);
        }
    }
    for (const ShellRange& substitution : command.substitutions)
        check(text, substitution, depth + 1);
}

// The segment from its command's first word on: reserved words before it are not
// underlined.
std::optional<ShellRange> FlagFinder::commandRange(const ShellSegment& segment) {
    std::optional<ShellRange> range = segment.range();
    const Words all(segment.words.constData(), size_t(segment.words.size()));
    const size_t start = commandStart(all);
    if (!range || start == 0 || start >= all.size())
        return range;
    range->start = all[start].range.start;
    for (const ShellWord& target : segment.targets)
        range->start = std::min(range->start, target.range.start);
    return range;
}

size_t FlagFinder::commandStart(Words words) {
    // A quoted or escaped word is never a reserved word.
    const auto plain = [&words](size_t i) { return words[i].range.end - words[i].range.start == words[i].text.size(); };
    size_t i = 0;
    while (i < words.size() && plain(i)) {
        const QString& word = words[i].text;
        if (isOneOf(word, kCommandPrefixWords)) {
            ++i;
        } else if (isOneOf(word, kHeaderWords)) {
            return words.size();
        } else if (word == u"function") {
            i += 2;  // function NAME, then its body
        } else if (word == u"coproc") {
            ++i;
            if (i + 1 < words.size() && isOneOf(words[i + 1].text, kCompoundStarts))
                ++i;  // coproc NAME { ...; }
        } else {
            break;
        }
    }
    return std::min(i, words.size());
}

// Expands what the text tells about the words of a call (aliases first, then braces,
// $IFS, the command's own variables and fixed substitutions) and checks the command that
// results, underlining the call. False when nothing was expanded.
bool FlagFinder::expandAndCheck(Words words, ShellRange range, const ShellText& text, int depth) {
    if (words.empty())
        return false;
    if (m_expandAliases && !m_aliases.isEmpty() && aliasUsable(*m_expandAliases, text, range.start)) {
        QString source;
        size_t i = 0;
        QSet<QString> expanded;
        while (i < words.size()) {
            const ShellWord& word = words[i];
            const auto alias = m_aliases.constFind(word.text);
            if (word.range.end - word.range.start != word.text.size() || alias == m_aliases.constEnd() ||
                m_expanding.contains(word.text) || !aliasUsable(*alias, text, word.range.start))
                break;
            source += alias->value;
            expanded.insert(word.text);
            ++i;
            // An alias whose value ends in a blank has the next word looked up too.
            if (!alias->value.endsWith(u' ') && !alias->value.endsWith(u'\t'))
                break;
        }
        if (i > 0) {
            if (i < words.size())
                (source += u' ') += text.slice({words[i].range.start, words.back().range.end});
            const QSet<QString> before = m_expanding;
            m_expanding.unite(expanded);
            checkRewritten(source, range, depth);
            m_expanding = before;
            return true;
        }
    }
    bool worth = false;
    for (const ShellWord& word : words) {
        const QStringView source = text.slice(word.range);
        if (source.contains(u'$') || source.contains(u'`') || (source.contains(u'{') && source.contains(u'}'))) {
            worth = true;
            break;
        }
    }
    if (!worth)
        return false;
    const shell_expansion::Expanded expanded = shell_expansion::expandWords(text, words, m_variables, m_budget);
    if (expanded.tooLarge) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
        return false;
    }
    if (!expanded.changed)
        return false;
    checkRewritten(expanded.source, range, depth);
    return true;
}

// Checks command text made from the command, every finding underlining `shown`.
void FlagFinder::checkRewritten(const QString& source, ShellRange shown, int depth) {
    if (source.size() > m_budget) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), shown);
        return;
    }
    // Every rewrite costs at least a little, so that many short ones are bounded too.
    m_budget -= std::max<qsizetype>(source.size(), 64);
    const ShellText rewritten(source);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
    nested.check(rewritten, rewritten.whole(), depth + 1);
    m_budget = nested.m_budget;
    for (const ApprovalFlags::Match& match : nested.m_matches)
        add(match.rule, match.reason, match.range ? std::optional(shown) : std::nullopt);
}

qsizetype FlagFinder::nextLineFeed(const ShellText& text, qsizetype from) {
    const bool known = m_lineText == &text && from >= m_lineFrom && (m_lineFeed < 0 || from <= m_lineFeed);
    if (!known) {
        m_lineText = &text;
        m_lineFrom = from;
        m_lineFeed = text.string().indexOf(u'\n', from);
    }
    return m_lineFeed < 0 ? text.size() : m_lineFeed;
}

// bash reads a whole line before it runs any of it, so an alias, and the option that
// lets aliases expand, count only from the next line on.
bool FlagFinder::aliasUsable(const Alias& alias, const ShellText& text, qsizetype position) const {
    return alias.text != &text || position > alias.usableAfter;
}

void FlagFinder::noteDownload(const QString& file, const ShellText& text, qsizetype start) {
    QString name = file;
    while (name.startsWith(u"./"))
        name = name.sliced(2);
    if (name.isEmpty() || name == u"-" || m_downloads.size() >= kMaximumRemembered)
        return;
    m_downloads.append({name, &text, start});
}

// Remembers what a call sets for the commands after it: variables, aliases, the
// option that expands them, and the files downloads write.
void FlagFinder::note(Words words, const ShellSegment& segment, Segments earlier, const ShellText& text) {
    const std::optional<ShellRange> range = segment.range();
    if (!range)
        return;
    const auto setVariable = [&](const ShellWord& word) {
        const qsizetype equals = word.text.indexOf(u'=');
        const QString name = word.text.first(equals);
        const QStringView source = text.slice(word.range);
        const qsizetype sourceEquals = source.indexOf(u'=');
        if (word.substitutions.isEmpty() && sourceEquals >= 0 &&
            !shell_expansion::hasExpansion(source.sliced(sourceEquals + 1)) &&
            (m_variables.contains(name) || m_variables.size() < kMaximumRemembered))
            m_variables.insert(name, word.text.sliced(equals + 1));
        else
            m_variables.remove(name);
    };
    if (words.empty()) {
        // for NAME in ...: the loop sets NAME to values the text does not pin down.
        if (segment.words.size() >= 2 && (segment.words.front().text == u"for" || segment.words.front().text == u"select"))
            m_variables.remove(segment.words.at(1).text);
        return;
    }
    if (std::all_of(words.begin(), words.end(), [](const ShellWord& word) { return isAssignment(word.text); })) {
        for (const ShellWord& word : words)
            setVariable(word);
        return;
    }
    const QString& first = words.front().text;
    const Words args = words.subspan(1);
    if (isOneOf(first, kDeclarers)) {
        for (const ShellWord& word : args) {
            if (isAssignment(word.text))
                setVariable(word);
        }
        return;
    }
    if (first == u"unset" || first == u"read") {
        for (const ShellWord& word : args)
            m_variables.remove(word.text);
        return;
    }
    if (first == u"alias") {
        const qsizetype lineEnd = nextLineFeed(text, range->end);
        for (const ShellWord& word : args) {
            const qsizetype equals = word.text.indexOf(u'=');
            if (equals > 0 && (m_aliases.contains(word.text.first(equals)) || m_aliases.size() < kMaximumRemembered))
                m_aliases.insert(word.text.first(equals), {word.text.sliced(equals + 1), &text, lineEnd});
        }
        return;
    }
    if (first == u"shopt" && std::any_of(args.begin(), args.end(), [](const ShellWord& w) { return w.text == u"-s"; }) &&
        std::any_of(args.begin(), args.end(), [](const ShellWord& w) { return w.text == u"expand_aliases"; })) {
        if (!m_expandAliases)
            m_expandAliases = Alias{{}, &text, nextLineFeed(text, range->end)};
        return;
    }

    // Files a download writes: its output options, its redirections, or a `tee` it
    // feeds.
    const Program found = program(words);
    if (found.rest.empty())
        return;
    const QString name = programName(found.rest.front().text);
    const Words rest = found.rest.subspan(1);
    const Lookup& tables = lookup();
    if (name == u"tee") {
        for (size_t i = 0; i < earlier.size(); ++i) {
            const ShellSegment& source = earlier[i];
            const Program feeder = program(Words(source.words.constData(), size_t(source.words.size())));
            if (!feeder.rest.empty() && tables.downloaders.contains(programName(feeder.rest.front().text))) {
                for (const ShellWord& word : rest) {
                    if (!word.text.startsWith(u'-'))
                        noteDownload(word.text, text, commandRange(source).value_or(*range).start);
                }
                break;
            }
        }
        return;
    }
    if (!tables.downloaders.contains(name))
        return;
    for (const ShellWord& target : segment.targets)
        noteDownload(target.text, text, range->start);
    // -o FILE, -oFILE, -fsSLo FILE, --output FILE and the like; -O and wget without an
    // output file name the file after the URL.
    const QChar output = name == u"curl" ? u'o' : u'O';
    const QString longOutput = name == u"curl" ? QStringLiteral("--output") : QStringLiteral("--output-document");
    bool named = false;
    bool remoteName = name == u"wget";
    for (size_t i = 0; i < rest.size(); ++i) {
        const QString& word = rest[i].text;
        if (word == longOutput && i + 1 < rest.size()) {
            noteDownload(rest[i + 1].text, text, range->start);
            named = true;
        } else if (word.startsWith(longOutput + u'=')) {
            noteDownload(word.sliced(longOutput.size() + 1), text, range->start);
            named = true;
        } else if (word.startsWith(u'-') && !word.startsWith(u"--") && word.size() > 1) {
            const qsizetype at = word.indexOf(output, 1);
            if (at > 0 && at + 1 < word.size()) {
                noteDownload(word.sliced(at + 1), text, range->start);
                named = true;
            } else if (at > 0 && i + 1 < rest.size()) {
                noteDownload(rest[i + 1].text, text, range->start);
                named = true;
            } else if (name == u"curl" && word.indexOf(u'O', 1) > 0) {
                remoteName = true;
            }
        } else if (word == u"--remote-name") {
            remoteName = true;
        }
    }
    if (!remoteName || named)
        return;
    for (const ShellWord& word : rest) {
        const qsizetype scheme = word.text.indexOf(u"://");
        if (scheme < 0)
            continue;
        QString path = word.text.sliced(scheme + 3);
        path = path.first(std::min({path.size(), path.indexOf(u'?') < 0 ? path.size() : path.indexOf(u'?'),
                                    path.indexOf(u'#') < 0 ? path.size() : path.indexOf(u'#')}));
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash >= 0)
            noteDownload(path.sliced(slash + 1), text, range->start);
    }
}

// A shell or interpreter that reads its code from a pipe runs text the card cannot
// show; when the text is fixed (echo, printf) it is checked as commands as well.
void FlagFinder::checkPipedCode(const QString& name, Words args, ShellRange range, Segments earlier,
                                const ShellText& text, int depth, Scope& scope) {
    if (earlier.empty())
        return;
    const Lookup& tables = lookup();
    bool readsInput = false;
    if (tables.shells.contains(name)) {
        readsInput = true;
        for (size_t i = 0; i < args.size(); ++i) {
            const QString& word = args[i].text;
            if (word == u"-" || word == u"--")
                break;
            if (word == u"-o" || word == u"+o" || word == u"-O" || word == u"+O") {
                ++i;  // an option name
                continue;
            }
            if (isShortOptionWith(word, u'c')) {
                readsInput = false;  // the code is the command string
                break;
            }
            if (isShortOptionWith(word, u's'))
                break;
            if (!word.startsWith(u'-') && !word.startsWith(u'+')) {
                readsInput = false;  // a script file; the pipe is its input data
                break;
            }
        }
    } else if (tables.interpreters.contains(name)) {
        readsInput = std::all_of(args.begin(), args.end(), [](const ShellWord& word) { return word.text == u"-"; });
    }
    if (!readsInput)
        return;
    if (firstDownload(earlier, scope) >= 0)
        return;  // flagged as a download
    const std::optional<ShellRange> feeder = commandRange(earlier.back());
    const ShellRange shown{feeder ? feeder->start : range.start, range.end};
    add(Rule::runsDownloadedCode, toQString(kBuiltReason), shown);
    if (!feeder)
        return;
    if (const std::optional<QString> output = shell_expansion::fixedOutput(text, *feeder)) {
        checkRewritten(*output, shown, depth);
        return;
    }
    // cat <<EOF | sh: the shell runs what the here-document or here-string holds.
    const ShellSegment& source = earlier.back();
    const Program cat = program(Words(source.words.constData(), size_t(source.words.size())));
    if (cat.rest.size() != 1 || programName(cat.rest.front().text) != u"cat")
        return;
    for (const ShellInput& input : source.inputs) {
        if (input.kind == ShellInput::Kind::hereDocument)
            check(text, input.range, depth + 1);
        else if (input.kind == ShellInput::Kind::hereString)
            checkWord(input.range, input.text, text, depth + 1);
    }
}

// A script a download wrote, run later in the same command.
void FlagFinder::checkDownloadedScript(const QString& name, Words rest, ShellRange range, const ShellText& text) {
    if (m_downloads.isEmpty() || rest.empty())
        return;
    const Lookup& tables = lookup();
    const auto downloaded = [this](const QString& file) -> const Download* {
        QString path = file;
        while (path.startsWith(u"./"))
            path = path.sliced(2);
        for (const Download& download : m_downloads) {
            if (download.file == path)
                return &download;
        }
        return nullptr;
    };
    const Download* found = downloaded(rest.front().text);
    if (!found && (tables.shells.contains(name) || tables.interpreters.contains(name) || isOneOf(name, kInputRunners))) {
        for (const ShellWord& word : rest.subspan(1)) {
            if (word.text.startsWith(u'-') && name != u"." && name != u"source") {
                if (tables.shells.contains(name) && isShortOptionWith(word.text, u'c'))
                    return;
                continue;
            }
            found = downloaded(word.text);
            break;
        }
    }
    if (!found)
        return;
    const qsizetype start = found->text == &text ? std::min(found->start, range.start) : range.start;
    add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{start, range.end});
}

FlagFinder::Program FlagFinder::program(Words words) {
    const Lookup& tables = lookup();
    Program result;
    size_t i = commandStart(words);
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
            if (name == u"env") {
                // -S STRING, -SSTRING, --split-string[=]STRING: env splits it into words.
                if ((text == u"-S" || text == view(kSplitStringOption)) && i + 1 < words.size())
                    result.split = words[i + 1].text;
                else if (text.startsWith(u"-S"))
                    result.split = text.sliced(2);
                else if (text.startsWith(toQString(kSplitStringOption) + u'='))
                    result.split = text.sliced(kSplitStringOption.size() + 1);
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
    if (found.split) {
        QString source = *found.split;
        if (!found.rest.empty())
            (source += u' ') += text.slice({found.rest.front().range.start, found.rest.back().range.end});
        checkRewritten(source, range, depth);
        return;
    }
    if (found.rest.empty())
        return;
    // A program named by a download's output is flagged as a download already.
    const ShellWord& programWord = found.rest.front();
    if (shell_expansion::namesProgramByExpansion(text.slice(programWord.range)) &&
        std::none_of(programWord.substitutions.begin(), programWord.substitutions.end(),
                     [&text](ShellRange inner) { return downloads(inner, text); }))
        add(Rule::runsDownloadedCode, toQString(kBuiltReason), range);
    const QString name = programName(found.rest.front().text);
    const Words args = found.rest.subspan(1);
    if (name == u"su")
        return;
    checkPaths(args, scope);
    Tails tails(args, false, text);
    checkRules(name, tails, 0, range, earlier, depth, scope);
    checkPipedCode(name, args, range, earlier, text, depth, scope);
    checkDownloadedScript(name, found.rest, range, text);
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
    const quint64 facts = tails.of(from);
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
    if (depth > maximumDepth) {
        add(Rule::runsDownloadedCode, toQString(kTooComplexReason), range);
        return;
    }
    const ShellText decoded(command);
    FlagFinder nested = *this;
    nested.m_matches.clear();
    nested.m_lineText = nullptr;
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

qsizetype FlagFinder::firstDownload(Segments earlier, Scope& scope) {
    if (earlier.empty())
        return -1;
    const Lookup& tables = lookup();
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
    return prefix.firstDownload < count ? prefix.firstDownload : -1;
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
    if (const qsizetype first = firstDownload(earlier, scope); first >= 0) {
        const ShellRange start = commandRange(earlier[size_t(first)]).value_or(range);
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), ShellRange{start.start, range.end});
    }

    // bash <(curl -fsSL x), eval $(wget -qO- x)
    if (tails.downloads(from, false))
        add(Rule::runsDownloadedCode, toQString(kDownloadReason), range);
}

void FlagFinder::checkData(const QString& name, Words args, Tails& tails, size_t from, ShellRange range,
                           Segments earlier, Scope& scope) {
    const Lookup& tables = lookup();
    const quint64 facts = tails.of(from);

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
    const quint64 rest = tails.of(from + i + 1);
    const bool forced = rest & (shortF | longForce);

    if (subcommand == u"push") {
        // --mirror force-updates every remote ref to match the local ones.
        if (forced || (rest & (forcedRefspec | longForceWithLease | longMirror)))
            add(Rule::rewritesHistory, toQString(kForcePushReason), range);
        // -d, --delete, :main and --prune delete branches on the remote.
        if (rest & (shortD | longDelete | deleteRefspec | longPrune))
            add(Rule::rewritesHistory, toQString(kBranchDeleteReason), range);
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
