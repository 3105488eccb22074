#pragma once

// The words the risky-command rules know: their tables of programs, wrappers and
// options, the reasons they give, and the tests they put to single words. Internal to
// the rule engine (approval_flag_rules.cpp and the files of its parts).

#include <array>
#include <span>
#include <string_view>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_flags.h"

namespace quillmoor::approval_flag_words {

using Rule = ApprovalFlags::Rule;
using Table = std::span<const std::u16string_view>;

// ---- Rule tables: exact, case-sensitive names --------------------------------------

inline constexpr std::u16string_view kShells[] = {u"sh", u"bash", u"zsh", u"dash", u"ksh", u"fish"};
inline constexpr std::u16string_view kInterpreters[] = {u"python", u"python3", u"perl", u"ruby", u"node"};
inline constexpr std::u16string_view kDownloaders[] = {u"curl", u"wget"};
inline constexpr std::u16string_view kDatabases[] = {u"psql",   u"mysql",  u"mariadb",          u"sqlite3",
                                                     u"sqlcmd", u"duckdb", u"clickhouse-client"};
inline constexpr std::u16string_view kErasers[] = {u"eraseDisk",   u"eraseVolume",   u"zeroDisk", u"randomDisk",
                                                   u"secureErase", u"partitionDisk", u"reformat"};
inline constexpr std::u16string_view kDatabaseResets[] = {u"db:drop", u"db:reset", u"migrate:fresh", u"migrate:reset"};
inline constexpr std::u16string_view kDevices[] = {u"/dev/null", u"/dev/stdin", u"/dev/stdout", u"/dev/stderr", u"/dev/tty"};

// Wrappers that run another program, with the options whose value is a separate word
// (so the value is not mistaken for the wrapped program) and the number of operands
// that come before the program. An option matches only as a whole word: `-uroot` is a
// plain option.
struct Wrapper {
    std::u16string_view name;
    Table optionsWithValue;
    size_t operands = 0;
};

inline constexpr std::u16string_view kSudoOptions[] = {u"-u", u"-g", u"-h", u"-p", u"-C",
                                                       u"-D", u"-r", u"-t", u"-U", u"-T"};
inline constexpr std::u16string_view kDoasOptions[] = {u"-u", u"-C"};
inline constexpr std::u16string_view kEnvOptions[] = {u"-u", u"-C", u"-S"};
inline constexpr std::u16string_view kXargsOptions[] = {u"-I", u"-n", u"-L", u"-P", u"-s", u"-E", u"-d", u"-a"};
inline constexpr std::u16string_view kNiceOptions[] = {u"-n"};
inline constexpr std::u16string_view kExecOptions[] = {u"-a"};
inline constexpr std::u16string_view kTimeoutOptions[] = {u"-s", u"-k", u"--signal", u"--kill-after"};
inline constexpr std::u16string_view kStdbufOptions[] = {u"-i", u"-o", u"-e"};
inline constexpr std::u16string_view kIoniceOptions[] = {u"-c", u"-n"};
inline constexpr std::u16string_view kPkexecOptions[] = {u"--user"};
inline constexpr std::u16string_view kRun0Options[] = {u"-u",      u"--user",  u"-g",     u"--group",       u"-D",
                                                       u"--chdir", u"--setenv", u"--nice", u"--unit",        u"--property",
                                                       u"--slice", u"--machine", u"--background", u"--description"};

inline constexpr Wrapper kPrefixes[] = {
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

inline constexpr PublishingSequence kPublishing[] = {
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
inline constexpr std::u16string_view kAdminWrappers[] = {u"sudo", u"doas", u"pkexec", u"run0"};
inline constexpr std::u16string_view kInputRunners[] = {u"source", u".", u"eval"};
inline constexpr std::u16string_view kFindRunners[] = {u"-exec", u"-execdir", u"-ok", u"-okdir"};
inline constexpr std::u16string_view kFindCommandEnds[] = {u";", u"+"};
inline constexpr std::u16string_view kMigrationReset[] = {u"migrate", u"reset"};
inline constexpr std::u16string_view kDroppedObjects[] = {u"table", u"database", u"schema"};
inline constexpr std::u16string_view kDiskFormatters[] = {u"mkfs", u"newfs"};  // name prefixes
inline constexpr std::u16string_view kGitOptionsWithValue[] = {u"-C", u"-c"};
// Reserved words after which a command starts, and those that end a compound command
// (only redirections can follow them).
inline constexpr std::u16string_view kCommandPrefixWords[] = {u"if",   u"then", u"elif", u"else", u"do", u"while", u"until",
                                                              u"!",    u"{",    u"fi",   u"done", u"esac", u"}"};
// Reserved words whose words up to the next separator are no command.
inline constexpr std::u16string_view kHeaderWords[] = {u"for", u"select", u"case", u"[["};
// Compound commands a coprocess may be named before.
inline constexpr std::u16string_view kCompoundStarts[] = {u"{", u"if", u"while", u"until", u"for", u"select", u"case"};
// Builtins whose assignment arguments set variables.
inline constexpr std::u16string_view kDeclarers[] = {u"export", u"declare", u"typeset", u"local", u"readonly"};
inline constexpr std::u16string_view kSplitStringOption = u"--split-string";
// Most variables, aliases and downloaded files remembered of one command.
inline constexpr qsizetype kMaximumRemembered = 256;

// Path parts that can hold secrets.
inline constexpr std::u16string_view kSecretNames[] = {u".ssh", u".aws", u"Keychains", u".env"};
inline constexpr std::u16string_view kSecretSuffixes[] = {u".keychain", u".keychain-db"};
inline constexpr std::u16string_view kSecretPrefixes[] = {u".env."};

// ---- Reason texts: fixed English, never localized ----------------------------------

inline constexpr std::u16string_view kDeletesReason = u"Deletes files and folders without using the Trash";
inline constexpr std::u16string_view kForcePushReason = u"Force-push can overwrite commits on the remote";
inline constexpr std::u16string_view kHardResetReason = u"Throws away uncommitted changes";
inline constexpr std::u16string_view kBranchDeleteReason = u"Deletes a branch even if it isn\u2019t merged";
inline constexpr std::u16string_view kAdminReason = u"Runs with administrator rights";
inline constexpr std::u16string_view kDownloadReason = u"Runs a script straight from the internet";
inline constexpr std::u16string_view kPublishesReason = u"Publishes or changes something other people use";
inline constexpr std::u16string_view kDiskReason = u"Can erase a whole disk";
inline constexpr std::u16string_view kTablesReason = u"Deletes database tables and their data";
inline constexpr std::u16string_view kResetReason = u"Resets the database and deletes its data";
inline constexpr std::u16string_view kBuiltReason = u"Runs a command it builds at run time";
inline constexpr std::u16string_view kTooComplexReason = u"Too complex to check fully";
inline constexpr std::u16string_view kTouchesPrefix = u"Touches \u2068";
inline constexpr std::u16string_view kOutsideSuffix = u"\u2069, outside this project";
inline constexpr std::u16string_view kSecretsSuffix = u"\u2069, which can hold secrets";

// ---- Lookups -----------------------------------------------------------------------

QStringView view(std::u16string_view text);
QString toQString(std::u16string_view text);
QSet<QString> setOf(Table table);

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

    Lookup();
};

const Lookup& lookup();

bool isOneOf(QStringView text, Table table);
bool startsWithAny(QStringView text, Table table);
bool endsWithAny(QStringView text, Table table);

// ---- Words -------------------------------------------------------------------------

// The last non-empty "/"-separated component, or the whole text when there is none:
// /usr/bin/rm and ./rm are both rm.
QString programName(const QString& text);

bool isAsciiDigit(QChar c);
bool isNameCharacter(QChar c);

// NAME=value with a name of "_", ASCII letters and digits that does not start with a
// digit.
bool isAssignment(const QString& text);

// A cluster of short options such as -rf that holds the letter.
bool isShortOptionWith(const QString& text, QChar letter);

// --recursive, or --recursive=...: a long option, alone or with its value.
bool isLongOption(const QString& text, QStringView option);

bool isSecretProne(QStringView part);

// The SQL tokens of one word (lower-cased, cut at white space and ";"), as far as the
// destructive statements care: whether the word holds one by itself, and its first and
// last tokens, which can form one with the neighbouring words.
struct SqlTokens {
    bool destroys = false;
    QString first;
    QString last;
};

SqlTokens sqlTokens(const QString& text);

// The SQL token stream read so far: whether it destroys data, and whether its last
// token is "drop".
struct SqlStream {
    bool destroys = false;
    bool afterDrop = false;

    void read(const SqlTokens& tokens);
};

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

}  // namespace quillmoor::approval_flag_words
