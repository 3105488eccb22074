// Reads any bytes as one approval request, and as the list a snapshot carries. A
// request that reads is written back to JSON that reads again to the same request; a
// list keeps at most 16 requests, each of them valid.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/approvals/approval_decision.h"
#include "core/approvals/pending_approval.h"
#include "core/foundation/json.h"
#include "fuzz_check.h"

namespace {

using namespace quillmoor;
using fuzz::require;

void exercise(const PendingApproval& request) {
    request.agentKind();
    using Choice = ApprovalDecision::Choice;
    for (const Choice choice : {Choice::allow, Choice::deny, Choice::alwaysAllow, Choice::answer, Choice::skip})
        request.permits(choice);
    request.offersAlwaysAllow();
    request.offersDenyWithNote();
    request.showsEverything();
    request.compactLineIsWholeCommand();
    request.isPlan();
    require(request.isFlagged() == !request.flags().isEmpty());
    require(!request.reason || !request.reason->isEmpty());
    require(request.kind == PendingApproval::Kind::permission || !request.notifyOnly);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto request = PendingApproval::decode(bytes)) {
        exercise(*request);
        const auto again = PendingApproval::fromJson(json::Value(request->toJson(), json::KeyStyle::SnakeCase));
        require(again.has_value() && *again == *request);
    }
    const auto value = json::parse(bytes);
    if (!value)
        return 0;
    const auto list = PendingApprovals::fromJson(json::Value(*value, json::KeyStyle::SnakeCase));
    require(list.has_value() == value->isArray());
    if (!list)
        return 0;
    require(list->items.size() <= PendingApprovals::maximum);
    for (const PendingApproval& request : list->items) {
        require(request.isValid());
        exercise(request);
    }
    return 0;
}
