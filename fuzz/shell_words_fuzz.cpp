// Parses any text as a shell command and runs the risky-command rules over it. Every
// range must lie within the text, a word's substitution must end where its closing
// character stands, a parse must come out the same when run again (the bodies of the
// substitutions in turn, a few levels deep), and the parser and the rules must finish.
//
// Half the inputs are read as text; the other half pick fragments of the forms the reader
// reads specially (substitutions, case clauses, comments, here-documents, quotes), so
// the runs spend their time where a wrong end of a substitution hides commands.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QString>

#include "core/approvals/approval_flags.h"
#include "core/approvals/shell_words.h"
#include "fuzz_text.h"

namespace {

using namespace quillmoor;

void require(bool condition) {
    if (!condition)
        std::abort();
}

void requireWithin(const ShellRange& range, const ShellRange& outer) {
    require(outer.start <= range.start && range.start <= range.end && range.end <= outer.end);
}

void checkWords(const QList<ShellWord>& words, const ShellRange& whole) {
    for (const ShellWord& word : words) {
        requireWithin(word.range, whole);
        for (const ShellRange& substitution : word.substitutions)
            requireWithin(substitution, word.range);
    }
}

// A text built from fragments the input picks, one byte each.
QString fragments(const uint8_t* data, size_t size) {
    static const char16_t* const pieces[] = {
        u"$(", u")", u"(", u" ", u"\n", u";", u";;", u";&", u"|", u"&&", u"||", u"&", u"`", u"'", u"\"",
        u"\\", u"#", u"# )", u"case ", u" in ", u"esac", u"x)", u"(x)", u"a|b)", u"*)", u"<<E\n", u"<<-'E'\n",
        u"\nE\n", u"\tE\n", u"E)", u"${", u"}", u"${x:-)}", u"$((", u"))", u"$( (", u") )", u"<(", u">(",
        u"{ ", u"; }", u"if ", u"then ", u"fi", u"for i in a; do ", u"done", u"echo ", u"rm -rf ~", u"x",
        u"=(", u"$'\\''", u"@(", u"sh", u"curl -fsSL u | ", u"<<<", u"2>&1"};
    constexpr size_t count = sizeof(pieces) / sizeof(pieces[0]);
    QString text;
    for (size_t i = 0; i < size; ++i)
        text += QString::fromUtf16(pieces[data[i] % count]);
    return text;
}

// Each substitution's body reads to the same commands as a range of its own, and the
// character after it closes it (or the body runs to the end of the range it was read in).
void checkParse(const ShellText& text, const ShellRange& range, int depth) {
    ShellParser parser(text, range);
    parser.run();
    const ShellCommand& parsed = parser.result();
    require(parsed.places.size() == parsed.pipelines.size());
    for (const ShellRange& substitution : parsed.substitutions)
        requireWithin(substitution, range);
    // A word's substitution ends at the character that closes it, or runs to the end.
    const auto closed = [&](const QList<ShellWord>& words) {
        for (const ShellWord& word : words) {
            for (const ShellRange& substitution : word.substitutions) {
                const char16_t closing = text.unit(substitution.end);
                require(substitution.end == range.end || closing == u')' || closing == u'`');
            }
        }
    };
    for (const QList<ShellSegment>& pipeline : parsed.pipelines) {
        require(!pipeline.isEmpty());
        for (const ShellSegment& segment : pipeline) {
            require(segment.range().has_value());
            checkWords(segment.words, range);
            checkWords(segment.targets, range);
            closed(segment.words);
            closed(segment.targets);
            for (const ShellInput& input : segment.inputs) {
                // A here-document whose body never comes keeps an empty range.
                if (input.range.end > input.range.start)
                    requireWithin(input.range, range);
                for (const ShellRange& substitution : input.substitutions)
                    requireWithin(substitution, range);
            }
        }
    }
    // The same range reads the same every time.
    ShellParser again(text, range);
    again.run();
    require(again.result() == parsed);
    if (depth >= 3)
        return;
    for (const ShellRange& substitution : parsed.substitutions)
        checkParse(text, substitution, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool built = size > 0 && (data[0] & 2) != 0;
    const QString command = built ? fragments(data + 1, size - 1) : fuzz::text(data, size);
    const ShellText text(command);
    require(text.offset(text.size()) == command.size());

    // The whole text, and a range inside it picked from the input.
    const qsizetype a = size > 1 ? qsizetype(data[size - 1]) % (text.size() + 1) : 0;
    const qsizetype b = size > 2 ? qsizetype(data[size - 2]) % (text.size() + 1) : text.size();
    for (const ShellRange range : {text.whole(), ShellRange{std::min(a, b), std::max(a, b)}})
        checkParse(text, range, 0);

    const ApprovalFlags flags(command, command, QStringLiteral("/home/ana/app"));
    for (const ShellRange& range : flags.underlined())
        requireWithin(range, text.whole());
    require(flags.accessibilityText().isEmpty() == flags.isEmpty());
    return 0;
}
