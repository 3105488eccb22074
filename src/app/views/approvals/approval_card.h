#pragma once

// The 100-high card in the collapsed island for the first waiting request: a header with
// the agent, title, context and position, a one-line summary, and the error line with
// the answering controls. What cannot be answered safely here is handed to the inbox.

#include <functional>
#include <optional>

#include "app/views/approvals/approval_live_view.h"

class QFont;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quillmoor {

class ApprovalButton;
class DigitsLabel;
class ElidedLabel;

class ApprovalCard : public ApprovalLiveView {
    Q_OBJECT

public:
    static constexpr double fixedHeight = 100;
    static constexpr double widthLimit = 736;

    // The single-line width of `text` in `font`.
    using Measure = std::function<double(const QString& text, const QFont& font)>;

    // Follows the center's first waiting request, hiding itself when there is none.
    ApprovalCard(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent = nullptr);
    // Shows one request.
    ApprovalCard(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                 QWidget* parent = nullptr);

    void setMeasure(Measure measure);
    const std::optional<PendingApproval>& approval() const { return m_approval; }

    // Whether the request may be allowed from this card: its summary is the whole
    // command and measures at most 736 in the code font at 11.
    bool allowsHere() const;
    // Whether the question's options fit here as buttons.
    bool offersCompactChoices() const;

    QString titleText() const;
    // Empty when left out.
    QString contextText() const;
    // "1 of 2"; empty when hidden.
    QString positionText() const;
    // The summary line, or none while a curtain bar stands in for it.
    ElidedLabel* summary() const { return m_summary; }
    QWidget* curtainBar() const { return m_bar; }
    QLabel* errorLine() const { return m_error; }
    // The permission or question actions, or none.
    QWidget* actions() const { return m_actions; }
    QLabel* answerElsewhere() const { return m_elsewhere; }
    ApprovalButton* answerButton() const { return m_answer; }
    ApprovalButton* reviewButton() const { return m_review; }

    static QFont codeFont();
    static QFont bodyFont();
    static QFont controlFont();

protected:
    void refresh() override;

private:
    struct Look {
        std::optional<QString> id;
        bool curtained = false;
        bool panelCurtained = false;
        qsizetype waiting = 0;
        std::optional<QString> error;
        bool forced = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void rebuild(const Look& look);
    void handOff();
    double measure(const QString& text, const QFont& font) const;

    bool m_followsCurrent;
    std::optional<PendingApproval> m_approval;
    Measure m_measure;
    std::optional<Look> m_look;
    QVBoxLayout* m_outer;
    ApprovalRevealContainer* m_inside = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_context = nullptr;
    DigitsLabel* m_position = nullptr;
    ElidedLabel* m_summary = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_actions = nullptr;
    QLabel* m_elsewhere = nullptr;
    ApprovalButton* m_answer = nullptr;
    ApprovalButton* m_review = nullptr;
};

}  // namespace quillmoor
