// Cuts any text into plan blocks. Ids count from 0, heading levels stay within 1 to 6
// and list depths within 0 to 3.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "core/approvals/plan_markdown.h"
#include "fuzz_check.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    const QString text = fuzz::text(data, size);
    const QList<PlanBlock> blocks = PlanMarkdown::blocks(text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const PlanBlock& block = blocks.at(i);
        require(block.id == i);
        require(block.text.size() <= text.size());
        if (const auto* heading = std::get_if<PlanBlock::Kind::Heading>(&block.kind.value()))
            require(heading->level >= 1 && heading->level <= 6);
        if (const auto* item = std::get_if<PlanBlock::Kind::Item>(&block.kind.value()))
            require(item->depth >= 0 && item->depth <= 3 && !item->marker.isEmpty());
    }
    return 0;
}
