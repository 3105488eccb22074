#pragma once

// The rule engine behind the risky-command flags. It walks the words of a command,
// looks through compound commands (if, loops, groups, functions) at the commands inside,
// follows wrappers such as sudo, env and xargs to the real program, recurses into the
// command strings of `sh -c`, `eval`, `find -exec`, traps, git aliases and command
// substitutions, follows the code a shell or interpreter reads from any producer,
// expands what the command itself tells (braces, $IFS, its own variables and aliases),
// follows `cd` for the paths after it, and records one match per finding. Every test is
// done on the text: no file is read and no symbolic link is resolved.

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/approvals/approval_flags.h"
#include "core/approvals/shell_expansion.h"
#include "core/approvals/shell_words.h"

namespace quillmoor {

namespace approval_flag_words {
struct ScriptEffect;
}

class FlagFinder {
public:
    // Nesting deeper than this (counting the command itself as 0) is not examined but
    // flagged as too complex; the bound keeps hostile input from costing time or stack.
    static constexpr int maximumDepth = 32;
    // The work allowed for one command: a fixed part and a part per character of its
    // text. Parsing, expanding and re-reading rewrites and nested command strings all
    // draw on it; past it the command is flagged as too complex at once.
    static constexpr qsizetype baseWork = 1 << 16;
    static constexpr qsizetype workPerCharacter = 32;

    // The working folder counts only when it is absolute; the home folder is guessed
    // from it.
    explicit FlagFinder(const std::optional<QString>& cwd);

    // Finds everything in a range of the command text.
    void check(const ShellText& text, ShellRange range, int depth);
    // The path rules for one path, read from the working folder; the range is none for a
    // request's file paths.
    void checkPath(const QString& path, std::optional<ShellRange> range);

    // Findings in the order found; duplicates are possible.
    const QList<ApprovalFlags::Match>& matches() const { return m_matches; }
    const std::optional<QString>& cwd() const { return m_cwd; }
    const std::optional<QString>& home() const { return m_home; }

private:
    using Words = std::span<const ShellWord>;
    using Segments = std::span<const ShellSegment>;
    // What has been examined of one parse. Every call of a pipeline reads the segments
    // before it, so the same words are met again and again; each is examined once,
    // since a repeat would only repeat its findings.
    struct Scope;
    // Facts about every tail of a call's arguments; see the source.
    struct Tails;

    struct Program {
        const ShellWord* admin = nullptr;
        Words rest;
        // The string `env -S` splits into the program and its first arguments.
        std::optional<QString> split;
        // A shell command the wrapper runs instead (script -c, watch 'cmd'): a word whose
        // quote removal gives it, or its text.
        const ShellWord* commandWord = nullptr;
        std::optional<QString> commandText;
        // xargs builds the call from its input: the string it replaces with an input
        // line (-I), or empty when it adds the input as arguments.
        std::optional<QString> xargs;
        // The folder a wrapper runs the program in (env -C DIR), as a word whose text is it.
        std::optional<ShellWord> folder;
        // script without -c: the shell it starts reads the commands on its input.
        bool readsInput = false;
    };

    // An alias the command defines, usable from the line after its definition.
    struct Alias {
        QString value;
        const ShellText* text = nullptr;
        qsizetype usableAfter = 0;
    };

    // What a reader of code gets, as far as the command tells: nothing from the command
    // (a file it did not write, its own input), fixed text, a download, or text it
    // builds at run time.
    struct Code {
        enum class Kind : quint8 { none, fixed, downloaded, unknown };
        Kind kind = Kind::none;
        QString text;  // fixed: the code
        // Fixed code that stands in a command text as it is read, checked in place: a
        // here-document's body, or a here-string's word whose quote removal gives `text`.
        const ShellText* place = nullptr;
        ShellRange range;
        bool word = false;
        // Where the code comes from in its text (a download, the commands a pipe reads),
        // underlined with the reader when both are in one text. The text is only
        // compared, never read.
        const ShellText* sourceText = nullptr;
        std::optional<ShellRange> source;
        bool piped = false;  // it comes through a pipe from commands the card shows

        static Code of(Kind kind) {
            Code code;
            code.kind = kind;
            return code;
        }
        static Code fixed(QString text) {
            Code code = of(Kind::fixed);
            code.text = std::move(text);
            return code;
        }
        static Code unknown() { return of(Kind::unknown); }
        // The same code, kept beyond the text it stands in.
        Code kept() const;
        // This code, then another.
        Code followedBy(const Code& next) const;
    };

    // Where one call stands: its segment, its pipeline and the parse around it.
    struct Call {
        const ShellCommand* command = nullptr;
        qsizetype pipeline = -1;
        const ShellSegment* segment = nullptr;
        Segments earlier;  // the segments before it whose output it reads, in its pipeline or feeding it
        const ShellText* text = nullptr;
        ShellRange range;
    };

    // The folders the commands after a `cd` may run in: each judged for relative paths
    // by where it is, and shown as the command wrote it.
    struct Folder {
        QString absolute;  // normalised; "~"-based when the home folder is not known
        QString shown;     // empty for the working folder itself
        bool known = true;
        bool operator==(const Folder&) const = default;
    };
    // What the shell keeps for the commands after one: its folders and the descriptors
    // `exec` opened. A subshell keeps its own.
    struct ShellState {
        QList<Folder> folders;
        QList<Folder> fallback;  // once a `cd`'s && chain ends: before or after it
        bool chained = false;    // the pipelines after a `cd` follow it through &&
        QHash<int, Code> descriptors;
    };

    void add(ApprovalFlags::Rule rule, const QString& reason, std::optional<ShellRange> range);
    // Charges work to the command's budget; false, with the too-complex flag raised once,
    // when it is used up.
    bool spend(qsizetype units, ShellRange range);
    void tooComplex(ShellRange range);
    void checkCall(Words words, const Call& call, int depth, Scope& scope);
    void checkRules(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier, int depth,
                    Scope& scope);
    void checkPaths(Words words, Scope& scope);
    void checkScript(const std::vector<approval_flag_words::ScriptEffect>& effects, ShellRange range, int depth);
    // The arguments of a call by what each is to its program: paths are path-checked,
    // command strings checked as commands, patterns and data left alone.
    void checkOperands(const QString& name, Words args, const ShellText& text, int depth, Scope& scope);
    void checkFindOperands(Words args, const ShellText& text, int depth, Scope& scope);
    // One word's path (its whole text, or the value inside it).
    void checkPathOf(const ShellWord& word, QString path, Scope& scope);
    void checkCommandString(const ShellWord& word, const ShellText& text, int depth, Scope& scope);
    void checkWord(ShellRange range, const QString& command, const ShellText& text, int depth);
    void checkSubstitution(const ShellText& text, ShellRange inner, int depth);
    void checkSubstitutionsOf(const ShellSegment& segment, QHash<qsizetype, qsizetype>& pending,
                              const ShellText& text, int depth);
    void checkTrap(Words args, const ShellText& text, int depth, Scope& scope);
    void checkData(const QString& name, Words args, Tails& tails, size_t from, ShellRange range, Segments earlier,
                   Scope& scope);
    void checkDownload(const QString& name, Tails& tails, size_t from, ShellRange range);
    bool expandAndCheck(Words words, const Call& call, int depth, bool certain, Scope& scope);
    // Checks command text made from the command, every finding underlining `shown`. When
    // the text runs in this shell (an alias, an expanded call), what it sets is kept:
    // surely when `certain`, as unknown otherwise.
    void checkRewritten(const QString& source, ShellRange shown, int depth);
    void checkInThisShell(const QString& source, ShellRange shown, int depth, bool certain);
    void adopt(const FlagFinder& nested, bool certain, ShellRange shown);

public:
    // One entry of git's configuration; the value is none when the text does not tell it.
    struct GitConfigEntry {
        QString key;
        std::optional<QString> value;
    };

private:
    // The configuration git's environment gives, with the variables it was read from.
    struct GitEnvironment {
        shell_expansion::Variables variables;
        QList<GitConfigEntry> entries;
        QSet<QString> commandKeys;  // those whose value is a command
    };
    std::shared_ptr<const GitEnvironment> m_gitEnvironment;

    // Git: its options before the subcommand, its configuration and aliases.
    void checkGit(Words args, const Tails& tails, size_t from, ShellRange range, int depth);
    void noteGitConfig(Words args);
    void checkGitCommandOptions(const QString& subcommand, Words args, ShellRange range, int depth);

    // Code that shells and interpreters read (approval_flag_code.cpp).
    void checkCodeReaders(const QString& name, const Program& found, const Call& call, int depth, Scope& scope);
    void checkProcessWriters(const Call& call, const QString& name, Words rest, int depth, Scope& scope);
    void runCode(const Code& code, const Call& call, bool shell, int depth);
    Code inputOf(const Call& call, Scope& scope, int hops);
    // What a call's standard input gets without a redirection of its own.
    Code pipedInput(const Call& call, Scope& scope, int hops);
    // What one descriptor of a segment reads from the segment's own redirections before
    // `before`; none when they do not open it.
    std::optional<Code> inputFrom(const ShellSegment& segment, qsizetype before, int descriptor, const Call& call,
                                  Scope& scope, int hops);
    Code descriptorCode(int descriptor, const Call& call, Scope& scope, int hops);
    Code outputOf(const Call& call, Scope& scope, int hops);
    Code outputOfGroup(const ShellCommand& command, qsizetype from, qsizetype to, const ShellText& text, Scope& scope,
                       int hops);
    Code fileCode(const QString& file, const Call& call, Scope& scope, int hops);
    Code printedCode(ShellRange inner, const ShellText& text, ShellRange range);
    // The first earlier segment of the pipeline whose program downloads, or -1.
    static qsizetype firstDownload(Segments earlier, Scope& scope);
    // The pipeline that opens the compound command a closing word ends, or -1.
    qsizetype groupOpening(const ShellCommand& command, qsizetype closing, ShellRange range);

    // What a call sets for the commands after it; what an expanded call set was taken
    // from its rewrite already.
    void note(Words words, const ShellSegment& segment, const Call& call, Scope& scope, bool certain, bool rewritten);
    void noteWritten(Words words, const ShellSegment& segment, const Call& call, Scope& scope);
    void noteFile(const QString& file, const Code& code);
    void noteDescriptors(const ShellSegment& segment, const Call& call, bool certain, Scope& scope);
    void noteDownloadTargets(const QString& name, Words rest, const Call& call);
    void forgetVariables(bool all, const QString& name = {});
    QString caseAttributed(const QString& name, const QString& value) const;
    void notePositional(bool set, Words args, const ShellText& text, bool certain);
    // f() { …; } and function f { …; } at a pipeline: the function's name and where its
    // body runs to; none for any other pipeline.
    struct FunctionDefinition {
        QString name;
        ShellRange body;
        qsizetype last = 0;  // the pipeline that closes it
    };
    std::optional<FunctionDefinition> functionAt(const ShellCommand& command, qsizetype at, const ShellText& text);
    // A call of a function the command defined, with its words as the positional
    // parameters and its input; false when the name is no such function.
    bool callFunction(Words words, const Call& call, int depth, Scope& scope);
    struct Array {
        QString name;
        qsizetype group = -1;  // where its "(" stands
        bool certain = false;
        QStringList items;
        bool known = true;
    };
    void finishArray(const Array& array);
    std::optional<Code> writtenFile(const QString& file) const;
    static int compoundDepth(const ShellSegment& segment, int open);
    bool aliasUsable(const Alias& alias, const ShellText& text, qsizetype position) const;
    qsizetype nextLineFeed(const ShellText& text, qsizetype from);
    bool isOutside(const QString& path) const;
    bool isOutsideFrom(const QString& path, const QString& folder) const;

    // Folders (approval_flag_folders.cpp).
    void checkRelativePath(const QString& path, std::optional<ShellRange> range);
    // A cd, pushd or popd; `cdPath` is the CDPATH the call sets itself, none inside when
    // the text does not tell its value.
    void noteFolderChange(Words args, const ShellText& text, ShellRange range, bool thisShell, bool unknown,
                          const std::optional<std::optional<QString>>& cdPath);
    void enterPipeline(const ShellPlace& place);
    void movedTo(const QList<Folder>& folders);

    static Program program(Words words);
    // Where the simple command starts after reserved words such as `if`, `then`, `{`
    // and `!`; the end when the words open a loop or case header instead.
    static size_t commandStart(Words words);
    static std::optional<ShellRange> commandRange(const ShellSegment& segment);
    // A path made absolute below "/" with "." and ".." resolved on the text.
    static QString normalized(const QString& path);
    static QString resolved(const QString& path);
    static ShellRange inside(const ShellWord& word, const ShellText& text);
    static ShellRange inside(ShellRange range, const ShellText& text);
    // Whether the command of a substitution starts with a downloader.
    static bool downloads(ShellRange substitution, const ShellText& text);
    // Whether a program word holds a pattern the shell matches against file names.
    static bool isPattern(QStringView source);
    // Whether a pipeline of a parse is a `case` pattern list (`a|b)` after `;;`, `;&`,
    // `;;&` or `in (`): its words are patterns, never commands.
    static bool isCasePattern(const ShellCommand& command, qsizetype at, const ShellText& text, qsizetype end);
    // Whether a segment's words open a `case` header, after which the segments of its
    // pipeline are patterns (`case $x in a|b)`).
    static bool opensCase(Words words);

    std::optional<QString> m_cwd;
    std::optional<QString> m_home;
    QList<ApprovalFlags::Match> m_matches;

    // What the command set for the commands after it.
    shell_expansion::Variables m_variables;
    QHash<QString, QChar> m_caseAttributes;  // declare -l (l) and -u (u)
    // Functions the command defined, by name: their body's source.
    QHash<QString, QString> m_functions;
    QSet<QString> m_calling;  // functions being followed, never again inside
    QHash<QString, Alias> m_aliases;
    std::optional<Alias> m_expandAliases;  // when `shopt -s expand_aliases` takes effect
    QSet<QString> m_expanding;             // aliases being expanded, never again inside
    // Files the command wrote, with what they hold as far as the text tells; once more were
    // written than are remembered, any file may be one of them.
    QHash<QString, Code> m_files;
    bool m_filesOverflow = false;
    // Configuration `git config` set earlier in the command, by key as git compares keys.
    QHash<QString, QString> m_gitConfig;
    // The words before the program of the call being checked: its environment.
    Words m_callAssignments;
    ShellState m_shell;
    // Substitutions and bodies being checked: they run in a shell of their own.
    int m_subshells = 0;
    // A function's body is being read where it is defined: its positional parameters are
    // the words of each call, followed at the call.
    bool m_defining = false;
    // The call being checked gets words the text does not tell after its own (xargs,
    // find -exec's {}).
    bool m_argumentsAppended = false;
    // A name reference or a trap that runs between commands was set: any assignment may
    // set any variable, so none is pinned down any more.
    bool m_unpinned = false;
    // One budget for the command, shared by every copy made for a rewrite or a nested
    // command string.
    std::shared_ptr<WorkBudget> m_work = std::make_shared<WorkBudget>();
    // The last line feed found, so that many definitions on one line cost one scan.
    const ShellText* m_lineText = nullptr;
    qsizetype m_lineFrom = -1;
    qsizetype m_lineFeed = -1;
};

}  // namespace quillmoor
