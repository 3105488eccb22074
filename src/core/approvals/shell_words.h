#pragma once

// Splits a shell command into words the way a POSIX-style shell would, far enough to
// find each simple command, its words, its redirection targets, the pipelines they
// form and the command substitutions nested in them. Nothing is expanded or run.
//
// Positions are UTF-16 code units of the one command text the card shows, so a range
// found at any depth can be laid over that text. Quotes, operators and blanks are
// decided one unit at a time, the way the shell decides them one byte at a time: they
// are all ASCII, and no other character is written with an ASCII unit in UTF-8 or
// UTF-16. A combining mark after a closing quote therefore leaves the quote closed,
// and a carriage return before a line feed is an ordinary character, as in bash.
//
// Quote removal is done as bash does it, $'...' with its backslash escapes included, so
// a word's text is what the program receives.

#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

// Half-open range of positions.
struct ShellRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const ShellRange&) const = default;
};

struct ShellKnownEnds;

// The one command text that every parse of one of its ranges reads. It keeps where the
// substitutions its parses found end, so a body is read once for all of them: a text is
// read from one thread at a time.
class ShellText {
public:
    explicit ShellText(QString text = {});

    const QString& string() const { return m_string; }
    // Number of positions (UTF-16 units).
    qsizetype size() const { return m_string.size(); }
    ShellRange whole() const { return {0, size()}; }

    // The unit at a position in [0, size()), as text; empty outside.
    QStringView character(qsizetype position) const;
    // The unit at a position, or 0 outside the text.
    char16_t unit(qsizetype position) const;
    // The source text of a range of positions, clamped to the text.
    QStringView slice(ShellRange range) const;
    // UTF-16 offset of a position, clamped to the text.
    qsizetype offset(qsizetype position) const;

private:
    friend class ShellParser;

    QString m_string;
    mutable std::shared_ptr<ShellKnownEnds> m_known;
};

// One word of a command.
struct ShellWord {
    // The word after quote removal; substitutions keep their source text.
    QString text;
    // From the character that began the word (possibly a quote, backslash, `$` or
    // backquote) to just after the last character consumed for it.
    ShellRange range;
    // Inner ranges of the command and process substitutions inside the word.
    QList<ShellRange> substitutions;

    bool operator==(const ShellWord&) const = default;
};

// What a simple command reads on one of its descriptors from the command text itself.
struct ShellInput {
    enum class Kind : quint8 {
        hereString,    // <<< word: the range is the word's
        hereDocument,  // << delimiter: the range is the body, without the delimiter line
        redirect,      // < word: the range is the file word's
        duplicate,     // <&N: the descriptor's text is read, N or "-" or a word, as the text
    };

    // A descriptor named by a variable ({fd}<<< ...): which one the text does not tell.
    static constexpr int namedDescriptor = -1;

    Kind kind = Kind::hereString;
    ShellRange range;
    // The word after quote removal for a here-string, a redirection or a duplication; empty
    // for a body.
    QString text;
    // Inner ranges of the substitutions in it: those of the word, or those of a
    // here-document body whose delimiter is not quoted (the shell expands it).
    QList<ShellRange> substitutions;
    // The descriptor it is opened on: 0 unless a number before the operator says another.
    int descriptor = 0;

    bool operator==(const ShellInput&) const = default;
};

// One simple command between pipe symbols.
struct ShellSegment {
    QList<ShellWord> words;    // assignments, program, options and arguments
    QList<ShellWord> targets;  // file words of its redirections
    QList<ShellInput> inputs;  // here-strings, here-documents and input redirections

    // From the smallest start to the largest end over words and targets; none when
    // the segment has neither.
    std::optional<ShellRange> range() const;

    bool operator==(const ShellSegment&) const = default;
};

// Where one pipeline stands among the others of its parse.
struct ShellPlace {
    // How it follows the pipeline before it.
    enum class Joined : quint8 { list, andThen, orElse };

    // It runs whenever the shell gets to it: it does not follow `&&` or `||`, stand
    // inside parentheses (a subshell) or run in the background.
    bool certain = true;
    // The pipeline whose output it reads when it stands inside parentheses that a pipe
    // leads into (`curl x | (cd . && sh)`), or -1.
    qsizetype fedBy = -1;
    Joined joined = Joined::list;
    bool background = false;
    // The parentheses around it: how many, and where the innermost opens (-1 outside).
    qsizetype depth = 0;
    qsizetype group = -1;
    // The pipelines [fedFrom, fedTo) inside parentheses whose output a pipe leads into
    // its first command (`(echo ls) | sh`), and where those parentheses open; -1 when none.
    qsizetype fedFrom = -1;
    qsizetype fedTo = -1;
    qsizetype feedStart = -1;
    // The pipelines [closedFrom, closedTo) inside the parentheses right before its first
    // segment, when that segment only redirects their output (`(cmd) > file`); -1 when none.
    qsizetype closedFrom = -1;
    qsizetype closedTo = -1;
    // It is the pattern list of a case clause (`a|b)`): its words are matched, never run.
    bool pattern = false;

    bool operator==(const ShellPlace&) const = default;
};

// The result of one parse.
struct ShellCommand {
    // Pipelines are the segments joined by `|` or `|&`; never empty.
    QList<QList<ShellSegment>> pipelines;
    // The place of each pipeline, index for index.
    QList<ShellPlace> places;
    // Inner ranges of the substitutions met at this level, in order, those of expanded
    // here-document bodies included; those nested in a substitution are found when its
    // inner range is parsed in turn.
    QList<ShellRange> substitutions;

    bool operator==(const ShellCommand&) const = default;
};

// Reads one range of a command text in a single forward pass. It never fails:
// unterminated quotes and substitutions run to the end of the range.
//
// A substitution's body is read as the shell reads it, as commands: it ends at the `)`
// that closes it at command level, not at one in a case pattern, a comment, a quote or
// a here-document inside it.
class ShellParser {
public:
    // The text must outlive the parser.
    ShellParser(const ShellText& text, ShellRange range);

    // Consumes the range; the parsed command is then in result().
    void run();
    const ShellCommand& result() const { return m_result; }

private:
    enum class Role : quint8 { argument, target, input, hereString, hereDelimiter, duplicate };

    struct Substitution {
        ShellRange whole;
        // What it lists: its body, or for arithmetic the substitutions inside it.
        QList<ShellRange> listed;
    };
    struct Found {
        Substitution substitution;
        // Read to its end as commands; false when a body nested too deep was counted.
        bool exact = true;
    };
    using Ends = QHash<std::pair<qsizetype, qsizetype>, Found>;

    // Reads a substitution's body from the range's start to the `)` that closes it.
    ShellParser(const ShellText& text, ShellRange range, int nesting, std::shared_ptr<Ends> ends);


    // A case command being read, the innermost last; it applies within the parentheses
    // it began in.
    struct CaseCommand {
        enum class Stage : quint8 { subject, in, pattern, body };
        Stage stage = Stage::subject;
        qsizetype depth = 0;
    };

    // Parentheses open where the parse has got to.
    struct Group {
        qsizetype fedBy = -1;   // the pipeline a pipe feeds into them, or -1
        qsizetype start = 0;    // where the "(" stands
        qsizetype first = 0;    // the first pipeline inside
        bool array = false;     // NAME=( ... ): the words of an array
    };

    // A here-document whose body is still to come, and the segment that reads it.
    struct PendingHereDocument {
        QString delimiter;
        bool expands = true;   // the delimiter is not quoted
        bool stripsTabs = false;  // <<-: leading tabs of each line are dropped
        qsizetype input = 0;   // index in its segment's inputs
        // Where the segment went: -1 while it is being built, -2 when it was dropped.
        qsizetype pipeline = -1;
        qsizetype segment = -1;
    };



    char16_t peek(qsizetype position) const;
    void advance(qsizetype count);
    void startWord(qsizetype position);
    void append(QStringView text, qsizetype through);
    void finishWord();
    void finishSegment();
    void finishPipeline();
    void quoted(char16_t quote, qsizetype open);
    void ansiQuoted();
    void substitution(char16_t closing, qsizetype opener);
    void parameter();
    // Past the `}` that closes the ${ at `from`, the substitutions inside added to `found`.
    qsizetype parameterEnd(qsizetype from, qsizetype limit, QList<ShellRange>& found) const;
    qsizetype commandEnd(qsizetype from, qsizetype limit) const;
    qsizetype plainEnd(qsizetype from, qsizetype limit) const;
    qsizetype countedEnd(qsizetype from, qsizetype limit) const;
    qsizetype arithmeticEnd(qsizetype from, qsizetype limit, QList<ShellRange>& found) const;
    qsizetype pastHidden(qsizetype at, qsizetype limit, QList<ShellRange>& found) const;
    CaseCommand* currentCase();
    // What a word just read does to the case command being read; true when it was `in`.
    bool readCaseWord(const ShellWord& word);
    bool closeParenthesis();
    void semicolon();
    Substitution substitutionBody(qsizetype from, char16_t closing, qsizetype opener) const;
    Substitution substitutionBody(qsizetype from, char16_t closing, qsizetype opener, qsizetype limit) const;
    Substitution substitutionAt(qsizetype at, qsizetype limit) const;
    qsizetype pastQuote(qsizetype position, qsizetype limit) const;
    qsizetype ansiQuoteEnd(qsizetype position, qsizetype limit) const;
    qsizetype pastAnsiQuote(qsizetype position, qsizetype limit) const;
    void attachHereDocument(const PendingHereDocument& pending, ShellRange body);
    void redirect();
    void hereDocument();
    void skipHereDocuments();
    void ampersand();
    void bar();
    void openGroup();
    void closeGroup();
    // A word right before "(" that ends in ?, *, +, @ or ! is an extended pattern: the
    // parenthesised part belongs to the word. False when the "(" is no such part.
    bool extendedPattern();

    const ShellText* m_text;
    // How many substitution bodies this parse is inside; -1 for a parse of a whole range.
    int m_nesting = -1;
    // Where each substitution read so far ends, by where it begins and the end of the range
    // it was read in; shared with the parses of the bodies, so none is read twice.
    mutable std::shared_ptr<Ends> m_ends;
    // A substitution this parse read was counted rather than read (nested too deep): it
    // may end elsewhere for a parse that starts deeper, so it is kept for this parse only.
    mutable bool m_inexact = false;
    QList<CaseCommand> m_cases;
    qsizetype m_end = 0;
    qsizetype m_index = 0;
    ShellCommand m_result;
    QList<ShellSegment> m_pipeline;
    ShellSegment m_segment;
    std::optional<ShellWord> m_word;
    Role m_role = Role::argument;
    bool m_stripsTabs = false;           // of the here-document whose delimiter is being read
    qsizetype m_delimiterMark = 0;       // substitutions listed before that delimiter
    QList<PendingHereDocument> m_hereDocuments;  // bodies still to read; the first pending one at m_hereHead
    qsizetype m_hereHead = 0;
    qsizetype m_herePlaced = 0;  // here-documents before this one know their segment
    bool m_afterAndOr = false;   // the pipeline being read follows `&&` or `||`
    ShellPlace::Joined m_joined = ShellPlace::Joined::list;
    int m_descriptor = 0;        // of the redirection whose word is being read
    QList<Group> m_parentheses;
    // The parentheses that closed last, while nothing but a pipe follows them, and the
    // parentheses whose output the pipeline being read takes.
    std::optional<ShellPlace> m_closed;
    std::optional<ShellPlace> m_feeding;
};

}  // namespace quillmoor
