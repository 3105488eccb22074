#pragma once

// The command an agent wants to run, or the text it wants to type, shown in full: a
// short one at its natural height, a long one scrolling in a box of bounded height. The
// parts that made the command risky are underlined in the accent colour.

#include <QtWidgets/QWidget>

#include "core/approvals/approval_detail.h"

class QLabel;

namespace quillmoor {

class ApprovalTextBox;

class ApprovalCommandView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype longCharacters = 480;
    static constexpr qsizetype longLineFeeds = 7;
    static constexpr int inset = 8;
    static constexpr double radius = 10;

    ApprovalCommandView(const ApprovalDetail& detail, int maxHeight, QWidget* parent = nullptr);

    // More than 480 graphemes, or more than 7 line feeds ("\r\n" counts as one other
    // character, not a line feed).
    static bool isLong(const QString& command);

    bool isLong() const { return m_long; }
    QWidget* box() const { return m_box; }
    ApprovalTextBox* textView() const { return m_text; }
    // None when the detail has no working folder, or no note when it is complete.
    QWidget* folderRow() const { return m_folder; }
    QLabel* note() const { return m_note; }

private:
    ApprovalDetail m_detail;
    int m_maxHeight;
    bool m_long;
    QWidget* m_box;
    ApprovalTextBox* m_text;
    QWidget* m_folder = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace quillmoor
