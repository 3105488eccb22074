#pragma once

// The answering area under a request's detail in the inbox: a sentence for a request
// answered elsewhere, the question actions for a question, and for a permission the
// last error, the notices, the reveal question and then the note field or the action
// row, with the key caption on the armed card or "Click to answer" before it is armed.

#include <optional>

#include "app/views/approvals/approval_live_view.h"
#include "core/approvals/approval_key_map.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class ApprovalNoteField;
class ApprovalPermissionActions;
class ApprovalQuestionActions;
class ShowDetailsQuestion;

class ApprovalInlineActions : public ApprovalLiveView {
    Q_OBJECT

public:
    ApprovalInlineActions(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                          bool showsShortcuts, QWidget* parent = nullptr);

    // Each absent when not shown now.
    QLabel* notifyOnlyLine() const { return m_notifyOnly; }
    ApprovalQuestionActions* questionActions() const { return m_question; }
    QLabel* errorLine() const { return m_error; }
    QLabel* cannotAllowNotice() const { return m_cannotAllow; }
    QLabel* agentNotice() const { return m_agentNotice; }
    ShowDetailsQuestion* showDetailsQuestion() const { return m_reveal; }
    ApprovalNoteField* noteField() const { return m_note; }
    QLabel* clickToAnswer() const { return m_click; }
    QLabel* keysCaption() const { return m_keys; }
    ApprovalPermissionActions* permissionActions() const { return m_actions; }

    static QString notifyOnlyText(const PendingApproval& approval);
    static QString agentNoticeText(const PendingApproval& approval);
    // The armed card's key line: the chords of always-allow, answer in terminal and
    // show details, each with its title.
    static QString keyLine(const PendingApproval& approval, const ApprovalKeyCard& card);

protected:
    void refresh() override;

private:
    enum class Area : quint8 { note, click, row };
    struct Look {
        std::optional<QString> error;
        ApprovalDisclosure disclosure = ApprovalDisclosure::open;
        bool armed = false;
        bool isFirst = false;
        std::optional<QString> hint;
        Area area = Area::row;
        bool forced = false;
        QString keyLine;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void rebuild(const Look& look);

    PendingApproval m_approval;
    bool m_showsShortcuts;
    std::optional<Look> m_look;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QLabel* m_notifyOnly = nullptr;
    ApprovalQuestionActions* m_question = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_cannotAllow = nullptr;
    QLabel* m_agentNotice = nullptr;
    ShowDetailsQuestion* m_reveal = nullptr;
    ApprovalNoteField* m_note = nullptr;
    QLabel* m_click = nullptr;
    QLabel* m_keys = nullptr;
    ApprovalPermissionActions* m_actions = nullptr;
};

}  // namespace quillmoor
