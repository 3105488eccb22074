#pragma once

// The rule engine behind the risky-command flags. It walks the words of a command,
// looks through compound commands (if, loops, groups, functions) at the commands inside,
// follows wrappers such as sudo, env and xargs to the real program, recurses into the
// command strings of `sh -c`, `eval`, `find -exec` and command substitutions, expands
// what the command itself tells (braces, $IFS, its own variables and aliases), and
// records one match per finding. Every test is done on the text: no file is read and
// no symbolic link is resolved.

#include <memory>
#include <optional>
#include <span>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/approvals/approval_flags.h"
#include "core/approvals/shell_expansion.h"
#include "core/approvals/shell_words.h"

namespace quillmoor {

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
    // The path rules for one path; the range is none for a request's file paths.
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
    };

    // An alias the command defines, usable from the line after its definition.
    struct Alias {
        QString value;
        const ShellText* text = nullptr;
        qsizetype usableAfter = 0;
    };
    // A file a download wrote, and where the download starts.
    struct Download {
        QString file;
        const ShellText* text = nullptr;
        qsizetype start = 0;
    };

    void add(ApprovalFlags::Rule rule, const QString& reason, std::optional<ShellRange> range);
    // Charges work to the command's budget; false, with the too-complex flag raised once,
    // when it is used up.
    bool spend(qsizetype units, ShellRange range);
    void checkCall(Words words, ShellRange range, Segments earlier, const ShellText& text, int depth, Scope& scope);
    void checkRules(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier, int depth,
                    Scope& scope);
    void checkPaths(Words words, Scope& scope);
    void checkCommandString(const ShellWord& word, const ShellText& text, int depth, Scope& scope);
    void checkWord(ShellRange range, const QString& command, const ShellText& text, int depth);
    void checkGit(Words args, const Tails& tails, size_t from, ShellRange range);
    void checkDownload(const QString& name, Tails& tails, size_t from, ShellRange range, Segments earlier,
                       Scope& scope);
    void checkData(const QString& name, Words args, Tails& tails, size_t from, ShellRange range, Segments earlier,
                   Scope& scope);
    void checkInputs(const ShellSegment& segment, ShellRange range, const ShellText& text, int depth);
    void checkPipedCode(const QString& name, Words args, ShellRange range, Segments earlier, const ShellText& text,
                        int depth, Scope& scope);
    // The first earlier segment of the pipeline whose program downloads, or -1.
    static qsizetype firstDownload(Segments earlier, Scope& scope);
    void checkDownloadedScript(const QString& name, Words rest, ShellRange range, const ShellText& text);
    bool expandAndCheck(Words words, ShellRange range, const ShellText& text, int depth);
    void checkRewritten(const QString& source, ShellRange shown, int depth);
    void note(Words words, const ShellSegment& segment, Segments earlier, const ShellText& text, Scope& scope,
              bool certain);
    void noteWritten(Words words, const ShellSegment& segment, const ShellText& text);
    void checkWrittenScript(const QString& name, Words rest, ShellRange range, const ShellText& text, int depth);
    void checkPrintedCode(ShellRange inner, ShellRange range, const ShellText& text, int depth);
    void checkCodeText(const std::optional<QString>& code, ShellRange range, int depth);
    void addDownloadedScript(const Download& download, ShellRange range, const ShellText& text);
    void checkRedirectedCode(Words args, const ShellInput& input, ShellRange range, const ShellText& text, int depth);
    std::optional<std::optional<QString>> writtenFile(const QString& file) const;
    const Download* downloadedFile(const QString& file) const;
    static int compoundDepth(const ShellSegment& segment, int open);
    void noteDownload(const QString& file, const ShellText& text, qsizetype start);
    bool aliasUsable(const Alias& alias, const ShellText& text, qsizetype position) const;
    qsizetype nextLineFeed(const ShellText& text, qsizetype from);
    bool isOutside(const QString& path) const;

    static Program program(Words words);
    // Where the simple command starts after reserved words such as `if`, `then`, `{`
    // and `!`; the end when the words open a loop or case header instead.
    static size_t commandStart(Words words);
    static std::optional<ShellRange> commandRange(const ShellSegment& segment);
    // A path made absolute below "/" with "." and ".." resolved on the text.
    static QString normalized(const QString& path);
    static ShellRange inside(const ShellWord& word, const ShellText& text);
    static ShellRange inside(ShellRange range, const ShellText& text);
    // Whether the command of a substitution starts with a downloader.
    static bool downloads(ShellRange substitution, const ShellText& text);

    std::optional<QString> m_cwd;
    std::optional<QString> m_home;
    QList<ApprovalFlags::Match> m_matches;

    // What the command set for the commands after it.
    shell_expansion::Variables m_variables;
    QHash<QString, Alias> m_aliases;
    std::optional<Alias> m_expandAliases;  // when `shopt -s expand_aliases` takes effect
    QSet<QString> m_expanding;             // aliases being expanded, never again inside
    QList<Download> m_downloads;
    // Files the command wrote, with what it wrote when the text tells; once more were
    // written than are remembered, any file may be one of them.
    QHash<QString, std::optional<QString>> m_written;
    bool m_writtenOverflow = false;
    // Substitutions and bodies being checked: they run in a shell of their own.
    int m_subshells = 0;
    // A name reference was declared: an assignment may set another variable.
    bool m_nameReferences = false;
    // One budget for the command, shared by every copy made for a rewrite or a nested
    // command string.
    std::shared_ptr<WorkBudget> m_work = std::make_shared<WorkBudget>();
    // The last line feed found, so that many definitions on one line cost one scan.
    const ShellText* m_lineText = nullptr;
    qsizetype m_lineFrom = -1;
    qsizetype m_lineFeed = -1;
};

}  // namespace quillmoor
