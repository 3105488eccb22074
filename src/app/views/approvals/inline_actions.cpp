/*
 * Shows the controls under a request and swaps them as the approval state changes. Each refresh of
 * a permission request condenses the center, the store and the environment into a Look, and the
 * widgets are rebuilt only when that differs from the last one. Requests that are notify-only or
 * questions are built once and then left alone. A rebuild replaces the whole body: notices come
 * first, then one of three areas, which are the note field, the click prompt or the row of
 * buttons.
 */
#include "app/views/approvals/inline_actions.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_request_lines.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/views/approvals/note_field.h"
#include "app/views/approvals/permission_actions.h"
#include "app/views/approvals/question_actions.h"
#include "app/views/approvals/show_details_question.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/approval_key_map.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using Choice = ApprovalDecision::Choice;

ApprovalInlineActions::ApprovalInlineActions(const PendingApproval& approval, ApprovalCenter& center,
                                             QuillmoorStore& store, bool showsShortcuts, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval), m_showsShortcuts(showsShortcuts) {
    setObjectName(QStringLiteral("approvalInlineActions"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // Must come after m_layout is set up, because this first refresh already builds a body and
    // adds it there.
    refresh();
}

QString ApprovalInlineActions::notifyOnlyText(const PendingApproval& approval) {
    return tr("Answer in ") + approvalAgentName(approval) +
           tr(". Quillmoor shows this request but doesn’t answer it.");
}

QString ApprovalInlineActions::agentNoticeText(const PendingApproval& approval) {
    const QString name = approvalAgentName(approval);
    return name + tr(" takes Allow or Deny from the notch. For a note or a standing rule, answer in ") + name +
           QStringLiteral(".");
}

// Entries appear in the order of the table, and an action without a chord on this card is left
// out, so the line may be empty. Each item is the glyph, a space and the title, with two spaces
// between items.
QString ApprovalInlineActions::keyLine(const PendingApproval& approval, const ApprovalKeyCard& card) {
    const std::pair<ApprovalKeyAction, QString> entries[] = {
        {ApprovalKeyAction::decide(Choice::alwaysAllow),
         approval.isPlan() ? tr("Approve, Accept Edits") : tr("Always Allow")},
        {ApprovalKeyAction::decide(Choice::skip), tr("Answer in Terminal")},
        {ApprovalKeyAction(ApprovalKeyAction::Kind::toggleDetails), tr("Show Details")},
    };
    QStringList items;
    for (const auto& [action, title] : entries)
        if (const auto chord = ApprovalKeyMap::chord(action, card))
            items << chord->glyph() + u' ' + title;
    return items.join(QStringLiteral("  "));
}

// Gathers what decides the shape of a permission request's controls. A visual state forced through
// the environment replaces the center's error, confirmation and hint, and leaves armed and isFirst
// at their defaults.
ApprovalInlineActions::Look ApprovalInlineActions::look() const {
    const ViewEnvironment environment = this->environment();
    const auto& forced = environment.approvalVisualState;
    Look look;
    look.forced = forced.has_value();
    look.error = forced ? forced->error : center().lastError();
    // Without a forced state the last argument is nullopt, which lets the center's own pending
    // confirmation decide.
    look.disclosure = ApprovalRequestLines::disclosure(
        m_approval, center().reveal(), environment.curtain,
        forced ? std::optional<bool>(forced->asksToShowDetails) : std::nullopt);
    if (!forced) {
        look.armed = center().armedID() == m_approval.id;
        const auto first = center().current(store());
        look.isFirst = first && first->id == m_approval.id;
        // The center holds one hint for all cards, so it counts here only when it was raised for
        // this request.
        const auto& hint = center().cards().hint();
        if (hint && hint->id == m_approval.id)
            look.hint = hint->text;
    } else {
        look.hint = forced->hint;
    }
    // Writing a note wins over the rest. The click prompt needs shortcuts to be on and this
    // request to be the current one but not yet armed; in other cases the area keeps its default.
    if (!forced && center().notingID() == m_approval.id)
        look.area = Area::note;
    else if (m_showsShortcuts && !look.armed && look.isFirst)
        look.area = Area::click;
    // A hint takes the place of the key line, so the keys are not worked out while one is showing.
    if (m_showsShortcuts && look.armed && !look.hint)
        look.keyLine = keyLine(m_approval, center().keyCard(m_approval, store()));
    if (look.area == Area::note) {
        // The note field keeps what is typed: only what shows around it counts.
        look.isFirst = false;
        // Were these kept, a hint coming or going would change the look, and the rebuild would
        // replace the field in the middle of typing.
        look.hint.reset();
        look.keyLine.clear();
    }
    return look;
}

void ApprovalInlineActions::refresh() {
    if (m_approval.notifyOnly || m_approval.kind == PendingApproval::Kind::question) {
        if (m_body)
            return;  // these never change shape
        // rebuild needs a look even though these two kinds return before reading it, so a default
        // one is stored.
        m_look = Look();
        rebuild(*m_look);
        return;
    }
    const Look now = look();
    // An equal look keeps the present widgets, along with their focus and any state they hold.
    if (m_look == now)
        return;
    m_look = now;
    rebuild(now);
}

void ApprovalInlineActions::rebuild(const Look& look) {
    retireWidget(m_body);
    // These pointers lead into the body just retired. All are cleared first, so whatever this pass
    // doesn't create again stays null instead of dangling.
    m_notifyOnly = m_error = m_cannotAllow = m_agentNotice = m_click = m_keys = nullptr;
    m_question = nullptr;
    m_reveal = nullptr;
    m_note = nullptr;
    m_actions = nullptr;

    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_layout->addWidget(m_body);

    if (m_approval.notifyOnly) {
        m_notifyOnly = makeCaption(notifyOnlyText(m_approval), T::secondary(), m_body);
        m_notifyOnly->setObjectName(QStringLiteral("approvalNotifyOnly"));
        column->addWidget(m_notifyOnly);
        return;
    }
    if (m_approval.kind == PendingApproval::Kind::question) {
        m_question = new ApprovalQuestionActions(m_approval, center(), store(), false, m_body);
        column->addWidget(m_question);
        return;
    }

    if (look.error) {
        m_error = makeCaption(*look.error, T::danger(), m_body);
        m_error->setObjectName(QStringLiteral("approvalError"));
        m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_error);
    }
    // The buttons are still built further down; this caption explains why allowing is not among
    // the choices.
    if (!m_approval.permits(Choice::allow)) {
        m_cannotAllow = makeCaption(tr("Quillmoor can’t show all of this request, so it can’t be allowed here. Deny "
                                       "it, or answer in the terminal."),
                                    T::secondary(), m_body);
        m_cannotAllow->setObjectName(QStringLiteral("approvalCannotAllow"));
        column->addWidget(m_cannotAllow);
    }
    if (m_approval.agentKind() != Agent::claude) {
        m_agentNotice = makeCaption(agentNoticeText(m_approval), T::secondary(), m_body);
        m_agentNotice->setObjectName(QStringLiteral("approvalAgentNotice"));
        column->addWidget(m_agentNotice);
    }
    if (look.disclosure == ApprovalDisclosure::confirming) {
        // The callbacks refer to the center and the store themselves, not to this widget or to
        // locals that end with this call. Both objects must outlive the question.
        ApprovalCenter& c = center();
        QuillmoorStore& s = store();
        m_reveal = new ShowDetailsQuestion(
            m_approval, m_showsShortcuts && look.armed, [&c] { c.cancelShowDetails(); },
            [&c, &s](const PendingApproval& approval) { c.showDetails(approval, s); }, look.forced, m_body);
        column->addWidget(m_reveal);
    }

    switch (look.area) {
    case Area::note:
        m_note = new ApprovalNoteField(m_approval, center(), store(), m_body);
        column->addWidget(m_note);
        break;
    // The prompt shares a line with the buttons, which get false where the row area passes whether
    // shortcuts are shown and the card is armed.
    case Area::click: {
        auto* row = new QWidget(m_body);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_click = makeCaption(tr("Click to answer"), T::tertiary(), row);
        m_click->setObjectName(QStringLiteral("approvalClickToAnswer"));
        m_click->setWordWrap(false);
        layout->addWidget(m_click);
        layout->addSpacing(8);
        layout->addStretch(1);
        m_actions = new ApprovalPermissionActions(m_approval, center(), store(), false, false, true, row);
        layout->addWidget(m_actions);
        column->addWidget(row);
        break;
    }
    case Area::row: {
        // A hint shows even on a card that is not armed, while the key line needs an armed one.
        if (m_showsShortcuts && (look.armed || look.hint)) {
            m_keys = look.hint ? makeCaption(*look.hint, T::text(), m_body)
                               : makeCaption(look.keyLine, T::tertiary(), m_body);
            m_keys->setObjectName(QStringLiteral("approvalKeysCaption"));
            // The key line is kept from screen readers because the armed card already speaks its
            // keys as its value; a hint stays readable.
            if (!look.hint)
                hideFromAccessibility(m_keys);
            column->addWidget(m_keys);
        }
        auto* row = new QWidget(m_body);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch takes up the free width and pushes the buttons to the far end of the row.
        layout->addStretch(1);
        m_actions =
            new ApprovalPermissionActions(m_approval, center(), store(), false, m_showsShortcuts && look.armed, true, row);
        layout->addWidget(m_actions);
        column->addWidget(row);
        break;
    }
    }
}

}  // namespace quillmoor

#include "moc_inline_actions.cpp"
