#pragma once

// The row of buttons that answers one tool-permission request: Allow (or Approve Plan,
// or Run Anyway for a flagged command), Deny (or Reject), the note button, Show Details
// while the curtain hides the request, a "More choices" menu with the always-allow rule
// and "Answer in Terminal", and for a plan in the full card "Approve, Accept Edits".
// Every answer goes through the approval center.

#include <optional>

#include <QtWidgets/QWidget>

#include "app/views/approvals/approval_live_view.h"
#include "core/approvals/approval_key_map.h"

class QHBoxLayout;
class QMenu;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quillmoor {

class ApprovalButton;
class QuillmoorTextButton;

// 14 × 14: a turning spinner while the answer is sent, the still clock with reduced
// motion, else empty; it always keeps its place so the row does not shift.
class ApprovalProgressSlot : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalProgressSlot(QWidget* parent = nullptr);

    void setState(bool sending, bool reduceMotion);
    bool sending() const { return m_sending; }
    bool spinning() const;
    QSize sizeHint() const override { return {14, 14}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_sending = false;
    bool m_reduceMotion = false;
    double m_angle = 0;
    QTimer* m_timer;
};

class ApprovalPermissionActions : public ApprovalLiveView {
    Q_OBJECT

public:
    ApprovalPermissionActions(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                              bool compact, bool showsShortcuts, bool allowsHere, QWidget* parent = nullptr);

    const PendingApproval& approval() const { return m_approval; }

    // The action row, leading to trailing, and the parts by name; absent when not shown.
    QList<QWidget*> rowItems() const;
    ApprovalProgressSlot* progressSlot() const { return m_slot; }
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QuillmoorTextButton* noteButton() const { return m_note; }
    ApprovalButton* showDetailsButton() const { return m_showDetails; }
    ApprovalButton* allowButton() const { return m_allow; }
    ApprovalButton* denyButton() const { return m_deny; }
    ApprovalButton* planButton() const { return m_plan; }
    // "Always allow Bash(npm test:*) for this session", or without the rule when the
    // label is empty or any curtain is up.
    static QString alwaysTitle(const PendingApproval& approval, const Curtain& curtain);

protected:
    void refresh() override;

private:
    struct Look {
        bool sending = false;
        bool reduceMotion = false;
        bool takesNote = false;
        bool forced = false;
        ApprovalDisclosure disclosure = ApprovalDisclosure::open;
        bool curtained = false;
        bool armedKeys = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void rebuild(const Look& look);
    // The title with the chord's glyph beside it, when shortcuts show and one exists.
    QString shortcut(const QString& title, const ApprovalKeyAction& action, const ApprovalKeyCard& card) const;
    // The chord's glyph beside a button's title, at 75 %.
    void addGlyph(ApprovalButton* button, const ApprovalKeyAction& action, const ApprovalKeyCard& card) const;
    // "Press Control-Return", or empty.
    QString keyHint(const ApprovalKeyAction& action, const ApprovalKeyCard& card) const;
    void decide(ApprovalDecision::Choice choice);

    PendingApproval m_approval;
    bool m_compact;
    bool m_showsShortcuts;
    bool m_allowsHere;
    std::optional<Look> m_look;
    QVBoxLayout* m_layout;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    ApprovalProgressSlot* m_slot = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QuillmoorTextButton* m_note = nullptr;
    ApprovalButton* m_showDetails = nullptr;
    ApprovalButton* m_allow = nullptr;
    ApprovalButton* m_deny = nullptr;
    ApprovalButton* m_plan = nullptr;
};

}  // namespace quillmoor
