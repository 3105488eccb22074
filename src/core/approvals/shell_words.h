#pragma once

// Splits a shell command into words the way a POSIX-style shell would, far enough to
// find each simple command, its words, its redirection targets, the pipelines they
// form and the command substitutions nested in them. Nothing is expanded or run.
//
// Positions count user-perceived characters (extended grapheme clusters) of the one
// command text the card shows, so a range found at any depth can be laid over that
// text. A carriage return and line feed pair is one character that is neither a line
// feed nor a blank, and a quote or operator followed by a combining mark is not that
// quote or operator.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace quillmoor {

// Half-open range of character positions.
struct ShellRange {
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const ShellRange&) const = default;
};

// A command text cut into user-perceived characters once, so that every parse of one
// of its ranges shares the same positions.
class ShellText {
public:
    explicit ShellText(QString text = {});

    const QString& string() const { return m_string; }
    // Number of characters.
    qsizetype size() const { return m_starts.size() - 1; }
    ShellRange whole() const { return {0, size()}; }

    // The character at a position in [0, size()).
    QStringView character(qsizetype position) const;
    // The character when it is exactly one UTF-16 unit, else 0, so that a character
    // with a combining mark never compares equal to a plain ASCII one.
    char16_t unit(qsizetype position) const;
    // The source text of a range of positions, clamped to the text.
    QStringView slice(ShellRange range) const;
    // UTF-16 offset at which the character at a position starts; size() gives the
    // length of the string. Positions outside the text are clamped.
    qsizetype offset(qsizetype position) const;

private:
    QString m_string;
    QList<qsizetype> m_starts;  // UTF-16 start of every character, then the length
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

// One simple command between pipe symbols.
struct ShellSegment {
    QList<ShellWord> words;    // assignments, program, options and arguments
    QList<ShellWord> targets;  // file words of its redirections

    // From the smallest start to the largest end over words and targets; none when
    // the segment has neither.
    std::optional<ShellRange> range() const;

    bool operator==(const ShellSegment&) const = default;
};

// The result of one parse.
struct ShellCommand {
    // Pipelines are the segments joined by `|` or `|&`; never empty.
    QList<QList<ShellSegment>> pipelines;
    // Inner ranges of the substitutions met at this level, in order; those nested in
    // a substitution are found when its inner range is parsed in turn.
    QList<ShellRange> substitutions;

    bool operator==(const ShellCommand&) const = default;
};

// Reads one range of a command text in a single forward pass. It never fails:
// unterminated quotes and substitutions run to the end of the range.
class ShellParser {
public:
    // The text must outlive the parser.
    ShellParser(const ShellText& text, ShellRange range);

    // Consumes the range; the parsed command is then in result().
    void run();
    const ShellCommand& result() const { return m_result; }

private:
    enum class Role : quint8 { argument, target, data };

    struct Substitution {
        ShellRange whole;
        ShellRange inner;
    };

    char16_t peek(qsizetype position) const;
    void advance(qsizetype count);
    void startWord(qsizetype position);
    void append(QStringView text, qsizetype through);
    void finishWord();
    void finishSegment();
    void finishPipeline();
    void quoted(char16_t quote);
    void substitution(char16_t closing, qsizetype opener);
    Substitution substitutionBody(qsizetype from, char16_t closing, qsizetype opener) const;
    qsizetype pastQuote(qsizetype position) const;
    void redirect();
    void hereDocument();
    void skipHereDocuments();
    void ampersand();
    void bar();

    const ShellText* m_text;
    qsizetype m_end = 0;
    qsizetype m_index = 0;
    ShellCommand m_result;
    QList<ShellSegment> m_pipeline;
    ShellSegment m_segment;
    std::optional<ShellWord> m_word;
    Role m_role = Role::argument;
    QStringList m_hereDocuments;  // delimiters still to skip; the first pending one at m_hereHead
    qsizetype m_hereHead = 0;
};

}  // namespace quillmoor
