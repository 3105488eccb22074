// Parses any text as a shell command and runs the risky-command rules over it. Every
// range must lie within the text, and the parser and the rules must finish.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString command = fuzz::text(data, size);
    const ShellText text(command);
    require(text.offset(text.size()) == command.size());

    // The whole text, and a range inside it picked from the input.
    const qsizetype a = size > 1 ? qsizetype(data[size - 1]) % (text.size() + 1) : 0;
    const qsizetype b = size > 2 ? qsizetype(data[size - 2]) % (text.size() + 1) : text.size();
    for (const ShellRange range : {text.whole(), ShellRange{std::min(a, b), std::max(a, b)}}) {
        ShellParser parser(text, range);
        parser.run();
        const ShellCommand& parsed = parser.result();
        for (const ShellRange& substitution : parsed.substitutions)
            requireWithin(substitution, range);
        for (const QList<ShellSegment>& pipeline : parsed.pipelines) {
            require(!pipeline.isEmpty());
            for (const ShellSegment& segment : pipeline) {
                require(segment.range().has_value());
                checkWords(segment.words, range);
                checkWords(segment.targets, range);
            }
        }
    }

    const ApprovalFlags flags(command, command, QStringLiteral("/home/ana/app"));
    for (const ShellRange& range : flags.underlined())
        requireWithin(range, text.whole());
    require(flags.accessibilityText().isEmpty() == flags.isEmpty());
    return 0;
}
