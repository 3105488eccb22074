#pragma once

// The expansions that can change which program a simple command runs: brace
// expansion, $IFS used as a separator, variables whose value the command itself set,
// and substitutions that only print fixed text. Expanded words come back as shell
// source in which every character of an expanded value is quoted, so reading it again
// gives exactly the words the shell would run and nothing in a value acts as syntax.
// Nothing is run; what the text cannot tell stays unexpanded.

#include <memory>
#include <optional>
#include <span>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include "core/approvals/shell_words.h"

namespace quillmoor {

namespace shell_expansion {
struct Readings;
}

// The work allowed for everything done on one command: characters parsed, read and
// made, by every rewrite and nested command string alike. It is shared by reference, so
// that the total stays within what the command's length allows.
class WorkBudget {
public:
    void allow(qsizetype units) { m_left += units; }
    // Charges work done; false once the budget is used up.
    bool spend(qsizetype units) {
        m_left -= units;
        return m_left >= 0;
    }
    bool exhausted() const { return m_left < 0; }
    // Whether running out has been reported, so that it is reported once.
    bool reported = false;
    // What the substitutions read for their output gave, by their command's text, so that
    // a body met again at another depth or in a rewrite is read once per command.
    std::shared_ptr<shell_expansion::Readings> readings;

private:
    qsizetype m_left = 0;
};

namespace shell_expansion {

// Variables with known values, by name: one value for a plain variable, one per element
// for an array; "@" holds the positional parameters.
using Variables = QHash<QString, QStringList>;

// Most words one word may expand into by brace expansion.
inline constexpr qsizetype maximumBraceWords = 256;

struct Expanded {
    QString source;         // the words as shell source, separated by blanks
    bool changed = false;   // some expansion was made
    bool tooLarge = false;  // the expansion passed its bound and was not made
};

// Expands the words of one simple command, given by their source ranges in the text.
// Every character read, re-parsed or produced is charged to `work`; the expansion is
// too large once it runs out.
Expanded expandWords(const ShellText& text, std::span<const ShellWord> words, const Variables& variables,
                     WorkBudget& work);

// Whether the source of a word holds an expansion: $name, ${...}, $(...) or a
// backquote outside single quotes.
bool hasExpansion(QStringView source);

// Whether the program a word names (its last "/"-separated part) comes from an
// expansion whose value the text does not tell.
bool namesProgramByExpansion(QStringView source);

// Whether every expansion in a word's source is of the positional parameters ("$@",
// $1, ${@:2}), which a function's body reads from each of its calls.
bool onlyPositional(QStringView source);

// What a command made only of `echo` or `printf` with fixed words prints; none for any
// other command.
std::optional<QString> fixedOutput(const ShellText& text, ShellRange range);

// The text as shell source that reads back as the words the separators split it into,
// nothing in it acting as syntax but the pattern characters `*`, `?` and `[`, which the
// shell still matches against file names in an unquoted expansion.
QString quotedWords(QStringView value, QStringView separators = u" \t\n");

// The text bash reads as the command of a backquote substitution whose body (the inner
// range) holds a backslash before `$`, a backquote, a backslash or a double quote: bash
// removes those backslashes first, so that a backquote inside a backquote runs. None
// for any other substitution.
std::optional<QString> backquoteBody(const ShellText& text, ShellRange inner);

}  // namespace shell_expansion

}  // namespace quillmoor
