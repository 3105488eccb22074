#pragma once

// Resolving a local approval hook that differs from the app's copy: the warning (inbox)
// or status (settings), "Review changes…" which inspects this computer's hook and opens
// the replacement sheet, and, in the inbox, "Keep current hook". Late results are
// dropped by a generation and an on-screen flag; a replacement always finishes and is
// reported to the approval center.

#include <functional>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "app/controllers/approvals/approval_helper.h"
#include "app/views/hooks/hook_replacement_sheet.h"
#include "core/hooks/hook_review.h"

class QLabel;

namespace quillmoor {

class ApprovalCenter;
class CurtainWatch;
class HookReplacementSheet;
class QuillmoorButton;

class HookReviewControls : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool settings = false;
        std::optional<HookReviewSnapshot> fixture;
        std::function<void(const QString&)> fixtureAction;
        ApprovalCenter* center = nullptr;   // none: the shared center
        CurtainWatch* curtain = nullptr;    // none: the view context's curtain
        ApprovalHelper::Launcher launcher;  // how the helper runs
    };

    explicit HookReviewControls(QWidget* parent = nullptr) : HookReviewControls(Options(), parent) {}
    HookReviewControls(Options options, QWidget* parent = nullptr);

    QuillmoorButton* reviewButton() const { return m_reviewButton; }
    QuillmoorButton* keepButton() const { return m_keepButton; }
    QString title() const;
    QString status() const;
    // The outcome line as shown; empty when hidden.
    QString message() const;
    bool working() const { return m_working; }
    HookReplacementSheet* sheet() const { return m_sheet; }
    bool active() const { return m_active; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void begin(bool keeping);
    void replace(const HookReviewSnapshot& review);
    void invalidate();
    void openSheet(const HookReviewSnapshot& review);
    void closeSheet();
    void setWorking(bool working);
    void setMessage(std::optional<QString> message);
    void refresh();
    bool hides() const;
    ApprovalCenter& center() const;

    Options m_options;
    CurtainWatch* m_curtain = nullptr;
    QString m_titleText;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_spinner = nullptr;
    QuillmoorButton* m_reviewButton = nullptr;
    QuillmoorButton* m_keepButton = nullptr;
    QPointer<HookReplacementSheet> m_sheet;
    std::optional<HookReviewSnapshot> m_review;
    bool m_working = false;
    std::optional<QString> m_messageText;
    quint64 m_generation = 0;
    bool m_active = false;
};

// The inbox's warning: the controls while the approval center shows the hook warning,
// with 16 points below; nothing otherwise.
class ApprovalHookAlert : public QWidget {
    Q_OBJECT

public:
    explicit ApprovalHookAlert(QWidget* parent = nullptr) : ApprovalHookAlert({}, parent) {}
    ApprovalHookAlert(HookReviewControls::Options options, QWidget* parent = nullptr);
    HookReviewControls* controls() const { return m_controls; }

private:
    void follow();

    ApprovalCenter* m_center;
    HookReviewControls* m_controls;
};

// The settings row: the controls while this computer's hook script is installed, else a
// note that sends the user to the agents' setup.
class HookReviewSettingsRow : public QWidget {
    Q_OBJECT

public:
    HookReviewSettingsRow(HookReviewControls::Options options, QWidget* parent = nullptr);
    HookReviewControls* controls() const { return m_controls; }
    QLabel* installNote() const { return m_note; }

private:
    void follow();

    ApprovalCenter* m_center;
    HookReviewControls* m_controls;
    QLabel* m_note;
};

}  // namespace quillmoor
