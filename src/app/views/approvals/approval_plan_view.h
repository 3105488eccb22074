#pragma once

// A plan an agent wrote, drawn block by block: headings, list items, code, quotes,
// paragraphs and rules. A long plan shows its first 14 blocks until expanded; the whole
// plan then scrolls in a box of bounded height.

#include <optional>

#include <QtGui/QTextCharFormat>
#include <QtWidgets/QWidget>

#include "core/approvals/approval_detail.h"
#include "core/approvals/plan_markdown.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class QuillmoorTextButton;

// Inline Markdown of one block as formatted runs: emphasis, strong, code spans and links
// (shown as their text). Markers without a partner stay literal text.
namespace PlanInline {

struct Run {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;

    bool operator==(const Run&) const = default;
};

QList<Run> parse(const QString& text);

}  // namespace PlanInline

class ApprovalPlanView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype longBlocks = 15;
    static constexpr int scrollExtra = 120;
    static constexpr int indentPerDepth = 14;

    // With a request id the expanded state is the card state's: the button asks for it
    // through toggleRequested and the owner sets it with setExpanded. Without an id the
    // plan is always expanded and has no button.
    ApprovalPlanView(const ApprovalDetail& detail, int maxHeight, std::optional<QString> requestID,
                     QWidget* parent = nullptr);

    bool isExpanded() const { return !m_requestID || m_expanded; }
    void setExpanded(bool expanded);

    QWidget* surface() const { return m_surface; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The block widgets shown, in order.
    QList<QWidget*> blockViews() const;
    QuillmoorTextButton* button() const { return m_button; }
    QLabel* note() const { return m_note; }

Q_SIGNALS:
    void toggleRequested(const QString& requestID);

private:
    void rebuild();

    ApprovalDetail m_detail;
    QList<PlanBlock> m_blocks;
    int m_maxHeight;
    std::optional<QString> m_requestID;
    bool m_expanded = false;
    QVBoxLayout* m_layout;
    QWidget* m_surface = nullptr;
    QWidget* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QuillmoorTextButton* m_button = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace quillmoor
