#include "app/approvals/approval_center.h"

namespace quillmoor {

ApprovalCenter& ApprovalCenter::shared() {
    static ApprovalCenter center;
    return center;
}

void ApprovalCenter::start(QuillmoorStore& store) {
    m_store = &store;
}

void ApprovalCenter::stop() {
    m_store = nullptr;
}

void ApprovalCenter::autoApprove(QuillmoorStore&) {
    // Nothing is waiting until the request watcher exists.
}

}  // namespace quillmoor
