// Reads any bytes as the detail of an approval request, as the hook writes it (snake-
// case keys). A detail that reads keeps no hidden character, shows at most the lines
// asked for, and is written back to JSON that reads again to the same detail.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/approvals/approval_detail.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = json::parse(bytes);
    if (!value)
        return 0;
    const auto detail = ApprovalDetail::fromJson(json::Value(*value, json::KeyStyle::SnakeCase));
    if (!detail)
        return 0;

    for (const QString& text : detail->texts())
        require(HiddenCharacters::reveal(text) == text);
    require(detail->added >= 0 && detail->removed >= 0 && detail->omitted >= 0);
    const QList<ApprovalDiffLine> lines = detail->diffLines();
    require(lines.size() == detail->lines.size());
    const qsizetype limit = size > 0 ? qsizetype(data[size - 1]) - 16 : 0;
    for (const bool expanded : {false, true}) {
        const ApprovalDetail::Visible visible = detail->visibleLines(expanded, limit);
        require(visible.lines.size() <= lines.size() && visible.more >= 0);
        if (!expanded)
            require(visible.lines.size() <= std::max<qsizetype>(limit, 0));
    }
    require(!detail->changeSummary().isEmpty());
    require(!detail->accessibilityText().isEmpty());
    detail->spokenText();

    const auto again = ApprovalDetail::fromJson(json::Value(detail->toJson(), json::KeyStyle::SnakeCase));
    require(again.has_value() && *again == *detail);
    return 0;
}
