#pragma once

// The answering area of a question request: the question that is due, its options as
// buttons and a footer with the progress, "Answer in Terminal" and, for multiple choice,
// "Done". Choices live in the approval center's card state, so two views of one request
// agree; the answers are sent once every question has one.

#include <optional>

#include "app/views/approvals/approval_live_view.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class ApprovalButton;
class QuillmoorTextButton;

class ApprovalQuestionActions : public ApprovalLiveView {
    Q_OBJECT

public:
    static constexpr qsizetype fullOptions = 8;
    static constexpr qsizetype compactOptions = 4;

    ApprovalQuestionActions(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                            bool compact, QWidget* parent = nullptr);

    // The question shown now: the one that is due, else the last.
    std::optional<ApprovalQuestion> shownQuestion() const;
    QLabel* questionLabel() const { return m_question; }
    QList<ApprovalButton*> optionButtons() const { return m_options; }
    // The glyph of each option's chord, empty where it has none.
    QStringList optionGlyphs() const { return m_glyphs; }
    QLabel* caption() const { return m_caption; }
    QuillmoorTextButton* terminalButton() const { return m_terminal; }
    ApprovalButton* doneButton() const { return m_done; }
    QWidget* curtainBar() const { return m_bar; }

protected:
    void refresh() override;

private:
    struct Look {
        std::optional<ApprovalQuestion> shown;
        std::optional<ApprovalQuestion> current;
        QList<bool> chosen;
        bool armed = false;
        bool busy = false;
        bool curtained = false;
        bool forced = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void rebuild(const Look& look);
    QList<ApprovalQuestion> questions() const;

    PendingApproval m_approval;
    bool m_compact;
    std::optional<Look> m_look;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QLabel* m_question = nullptr;
    QWidget* m_bar = nullptr;
    QList<ApprovalButton*> m_options;
    QStringList m_glyphs;
    QLabel* m_caption = nullptr;
    QuillmoorTextButton* m_terminal = nullptr;
    ApprovalButton* m_done = nullptr;
};

}  // namespace quillmoor
