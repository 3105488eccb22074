#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/curtain/curtain_level.h"
#include "core/notices/curtain_pane.h"
#include "core/sessions/agent_fwd.h"

namespace quillmoor {

// Kinds of sensitive values inside agent and approval views.
enum class CurtainField : quint8 {
    place,
    lastLine,
    command,
    cwd,
    path,
    diff,
    question,
    problem,
};

// A text as the privacy curtain presents it: shown, replaced by a bar, or left out.
class CurtainedText {
public:
    struct Bar {
        bool operator==(const Bar&) const = default;
    };
    struct Omitted {
        bool operator==(const Omitted&) const = default;
    };

    static CurtainedText text(QString text) { return CurtainedText(std::move(text)); }
    static CurtainedText bar() { return CurtainedText(Bar{}); }
    static CurtainedText omitted() { return CurtainedText(Omitted{}); }

    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isBar() const { return std::holds_alternative<Bar>(m_value); }
    bool isOmitted() const { return std::holds_alternative<Omitted>(m_value); }
    // The carried text; none for a bar or an omitted text.
    std::optional<QString> shownText() const;
    // What a screen reader reads: the text, the placeholder for a bar, nothing when omitted.
    std::optional<QString> spoken() const;

    bool operator==(const CurtainedText&) const = default;

private:
    template <typename T>
    explicit CurtainedText(T value) : m_value(std::move(value)) {}

    std::variant<QString, Bar, Omitted> m_value;
};

class ShareState;
struct QuillmoorEvent;

// The privacy curtain as every view consults it: a snapshot of the share state and the
// rules that turn sensitive values, notices and announcements into what may be shown.
// The two hiding levels behave alike here; `hidesEverything` only tells views to hide
// their content wholesale.
struct Curtain {
    // Width in points of the bar drawn in place of hidden text.
    static constexpr double barWidth = 120;

    CurtainLevel level = CurtainLevel::none;
    // Panes the user chose to show for the current episode.
    QSet<CurtainPane> revealed;
    // Caption of the reveal action; none when no reveal is offered.
    std::optional<QString> revealTitle;

    Curtain() = default;
    Curtain(CurtainLevel level, QSet<CurtainPane> revealed, std::optional<QString> revealTitle)
        : level(level), revealed(std::move(revealed)), revealTitle(std::move(revealTitle)) {}
    explicit Curtain(const ShareState& state);

    // "Hidden": shown or spoken in place of a hidden value.
    static QString placeholder();
    // "Hidden during calls and shares".
    static QString notice();
    // "Codex", "Claude Code" or "OpenCode".
    static QString toolName(Agent agent);

    bool hidesDetails() const { return level != CurtainLevel::none; }
    bool hidesEverything() const { return level == CurtainLevel::everything; }

    // Reveals never apply to fields: a place is left out, every other field is a bar.
    CurtainedText text(const QString& value, CurtainField field) const;
    CurtainedText text(const QString& value, CurtainPane pane) const;
    bool hides(CurtainPane pane) const;
    // Session titles never show under the curtain, whatever is revealed.
    QString title(const QString& title, Agent agent) const;
    QString noticeTitle(const QuillmoorEvent& event) const;
    QString noticeDetail(const QuillmoorEvent& event, const std::optional<QString>& threadTitle) const;
    // The screen-reader text of a notice.
    QString announcement(const QuillmoorEvent& event) const;

    bool operator==(const Curtain&) const = default;

private:
    // The event's curtained title applies: the curtain is up and its pane not revealed.
    bool hidesNotice(const QuillmoorEvent& event) const;
};

}  // namespace quillmoor

