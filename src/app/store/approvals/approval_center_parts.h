#pragma once

// What the approval center's source files share: the names of its saved settings and
// the folder of its requests and answers.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/paths.h"

namespace quillmoor::approval_center_parts {

inline constexpr QStringView kDismissalKey = u"approvalHookDismissal";
inline constexpr QStringView kMachinesKey = u"approvalHookMachines";
inline constexpr QStringView kRevisionsKey = u"approvalHookRevisions";

inline QString approvalsFolder() {
    return paths::quillmoorHome() + QStringLiteral("/approvals");
}

}  // namespace quillmoor::approval_center_parts
