/*
 * Turns a snapshot of the share state into what views may display or speak. Field texts depend on
 * the level alone, while pane texts and notices also honour the revealed panes. The title, detail
 * and announcement of an event all rest on one test, hidesNotice, so the seen and the spoken form
 * agree on whether its curtained title applies.
 */
#include "core/curtain/curtain.h"

#include <QtCore/QCoreApplication>

#include "core/curtain/share_state.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/agent.h"

namespace quillmoor {

std::optional<QString> CurtainedText::shownText() const {
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

std::optional<QString> CurtainedText::spoken() const {
    if (isBar())
        return Curtain::placeholder();
    return shownText();
}

// Copies the state's values, so a later change to the ShareState needs a new Curtain. revealTitle
// stays none when the curtain is down or the manual switch is on.
Curtain::Curtain(const ShareState& state) : level(state.level()), revealed(state.revealed()) {
    if (const auto reason = state.reason())
        revealTitle = reason->revealTitle();
}

QString Curtain::placeholder() {
    return QStringLiteral("Hidden");
}

QString Curtain::notice() {
    //: Shown in place of a pane's content while the privacy curtain hides it.
    return QCoreApplication::translate("QuillmoorCore", "Hidden during calls and shares");
}

QString Curtain::toolName(Agent agent) {
    switch (agent) {
    case Agent::codex:
        return QStringLiteral("Codex");
    case Agent::claude:
        return QStringLiteral("Claude Code");
    case Agent::opencode:
        return QStringLiteral("OpenCode");
    }
    return QStringLiteral("Codex");
}

CurtainedText Curtain::text(const QString& value, CurtainField field) const {
    if (!hidesDetails())
        return CurtainedText::text(value);
    return field == CurtainField::place ? CurtainedText::omitted() : CurtainedText::bar();
}

CurtainedText Curtain::text(const QString& value, CurtainPane pane) const {
    return hides(pane) ? CurtainedText::bar() : CurtainedText::text(value);
}

bool Curtain::hides(CurtainPane pane) const {
    return hidesDetails() && !revealed.contains(pane);
}

QString Curtain::title(const QString& title, Agent agent) const {
    return hidesDetails() ? toolName(agent) : title;
}

bool Curtain::hidesNotice(const QuillmoorEvent& event) const {
    return event.curtained && hides(event.curtained->pane);
}

QString Curtain::noticeTitle(const QuillmoorEvent& event) const {
    // hidesNotice is true only when curtained is set, which is what permits the dereference.
    return hidesNotice(event) ? event.curtained->title : event.title;
}

QString Curtain::noticeDetail(const QuillmoorEvent& event, const std::optional<QString>& threadTitle) const {
    // An event that names no agent comes from Codex's collector.
    const Agent agent = event.agent.value_or(Agent::codex);
    if (hidesDetails()) {
        if (hidesNotice(event))
            return placeholder();
        // Reached with the curtain up but this notice not hidden, for example because its pane was
        // revealed. A thread's title or detail still gives way to the tool name; an event without
        // a thread goes on to the ordinary detail.
        if (event.threadID)
            return toolName(agent);
    }
    return threadTitle.value_or(event.detail);
}

QString Curtain::announcement(const QuillmoorEvent& event) const {
    const QString title = noticeTitle(event);
    QString detail;
    // With the curtain up, an event that has a thread and is not hidden leaves detail empty, so
    // only its title is spoken.
    if (!hidesDetails())
        detail = event.detail;
    else if (hidesNotice(event))
        detail = placeholder();
    else if (!event.threadID)
        detail = event.detail;
    if (detail.isEmpty())
        return title;
    return title + QStringLiteral(". ") + detail;
}

}  // namespace quillmoor
