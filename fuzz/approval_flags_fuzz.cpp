// Finds the risk flags of any text as a command, with a working folder picked from the
// input. Every underlined range lies within the command, the card's texts agree with
// the findings, and the work stays within the command's budget: run with a per-input
// time limit (-timeout), an input that takes long is a finding.

#include <cstddef>
#include <cstdint>

#include <QtCore/QString>

#include "core/approvals/approval_flags.h"
#include "core/approvals/shell_words.h"
#include "fuzz_check.h"
#include "fuzz_text.h"

namespace {

using namespace quillmoor;
using fuzz::require;

const QString kFolders[] = {QStringLiteral("/home/ana/app"), QStringLiteral("/root"), QStringLiteral("relative"),
                            QStringLiteral("/")};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString command = fuzz::text(data, size);
    const QString& cwd = kFolders[size > 1 ? data[1] % std::size(kFolders) : 0];
    const ApprovalFlags flags(command, std::nullopt, cwd);
    const ShellText text(command);
    for (const ShellRange& range : flags.underlined())
        require(0 <= range.start && range.start <= range.end && range.end <= text.size());
    require(flags.accessibilityText().isEmpty() == flags.isEmpty());
    require(flags.reasons().size() <= flags.matches.size());
    return 0;
}
