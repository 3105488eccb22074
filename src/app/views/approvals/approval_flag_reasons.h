#pragma once

// Why a command was flagged: one row per distinct reason. Screen readers skip the list,
// because the command box already says "Flagged: " and the reasons.

#include <QtWidgets/QWidget>

#include "core/approvals/approval_flags.h"

namespace quillmoor {

class ApprovalFlagReasons : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalFlagReasons(const ApprovalFlags& flags, QWidget* parent = nullptr);

    // The reason texts in the order shown.
    QStringList rows() const;
};

}  // namespace quillmoor
