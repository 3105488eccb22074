/*
 * Shows one approval request as a small card: a header, a summary or privacy bar, then an error
 * line beside the controls that answer it. Updates go through refresh(), which settles the
 * request, condenses what matters into a Look and calls rebuild() when that differs from the last
 * one. rebuild() retires the inner widget tree and makes a new one, so the child pointers hold
 * only until the next rebuild. Requests that cannot be settled on the card get a button that leads
 * to the inbox through handOff().
 */
#include "app/views/approvals/approval_card.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_request_lines.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/views/approvals/permission_actions.h"
#include "app/views/approvals/question_actions.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_theme.h"
#include "core/approvals/share_reveal.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

// This card follows whichever request the center calls current. The outer layout has to exist
// before refresh(), because rebuild() adds the inner container to it.
ApprovalCard::ApprovalCard(ApprovalCenter& center, QuillmoorStore& store, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_followsCurrent(true) {
    setObjectName(QStringLiteral("approvalCard"));
    // Remote requests come and go with the store's snapshots.
    connect(&store, &QuillmoorStore::changed, this, [this] { refresh(); });
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Pinned to the given request: refresh() never swaps it for the center's current one, so this card
// does not go empty.
ApprovalCard::ApprovalCard(const PendingApproval& approval, ApprovalCenter& center, QuillmoorStore& store,
                           QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_followsCurrent(false), m_approval(approval) {
    setObjectName(QStringLiteral("approvalCard"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    refresh();
}

QFont ApprovalCard::codeFont() {
    QFont font = T::font(T::Font::code);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QFont ApprovalCard::bodyFont() {
    QFont font = T::font(T::Font::body);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

QFont ApprovalCard::controlFont() {
    QFont font = T::font(T::Font::control);
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

void ApprovalCard::setMeasure(Measure measure) {
    m_measure = std::move(measure);
    // The measure is not part of the look, so without this reset refresh() would find nothing
    // changed and keep the controls chosen with the old widths.
    m_look.reset();
    refresh();
}

double ApprovalCard::measure(const QString& text, const QFont& font) const {
    if (m_measure)
        return m_measure(text, font);
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Whether the request may be allowed from the card itself: the one line must hold the whole
// command and be no wider than the limit. Otherwise the user could approve a command of which they
// see only a part.
bool ApprovalCard::allowsHere() const {
    if (!m_approval || !m_approval->compactLineIsWholeCommand())
        return false;
    return measure(ApprovalRequestLines::compactLine(*m_approval), codeFont()) <= widthLimit;
}

// Tests the panel's curtain, not the card's own that look() works out with the reveal state, so
// the choices stay off the card for as long as the panel hides details.
bool ApprovalCard::offersCompactChoices() const {
    if (!m_approval || environment().curtain.hidesDetails())
        return false;
    const QList<ApprovalQuestion> questions = m_approval->questions.value_or(QList<ApprovalQuestion>{});
    if (questions.size() != 1)
        return false;
    const ApprovalQuestion& question = questions.first();
    if (question.multiSelect || question.options.size() > 4)
        return false;
    for (const ApprovalOption& option : question.options)
        if (option.description && !option.description->isEmpty())
            return false;
    if (measure(ApprovalRequestLines::compactLine(*m_approval), bodyFont()) > widthLimit)
        return false;
    // Gaps of 6 between options and 24 extra for each label: widths of 40, 50 and 60 give 12 + 64
    // + 74 + 84 = 234. The floor of 0 keeps an empty option list from making the gap negative.
    double total = 6.0 * double(std::max<qsizetype>(question.options.size() - 1, 0));
    for (const ApprovalOption& option : question.options)
        total += measure(option.label, controlFont()) + 24;
    return total <= widthLimit;
}

QString ApprovalCard::titleText() const { return m_title ? m_title->text() : QString(); }
QString ApprovalCard::contextText() const { return m_context && !m_context->isHidden() ? m_context->text() : QString(); }
QString ApprovalCard::positionText() const { return m_position ? m_position->text() : QString(); }

ApprovalCard::Look ApprovalCard::look() const {
    Look look;
    const ViewEnvironment environment = this->environment();
    const auto& forced = environment.approvalVisualState;
    look.forced = forced.has_value();
    if (!m_approval)
        return look;
    look.id = m_approval->id;
    look.panelCurtained = environment.curtain.hidesDetails();
    look.curtained = ApprovalRequestLines::cardCurtain(*m_approval, center().reveal(), environment.curtain).hidesDetails();
    const double now = store().environment().now ? store().environment().now() : 0;
    // A forced state counts one waiting request, which keeps the position label off, and its error
    // replaces the center's even when it has none.
    look.waiting = forced ? 1 : center().waiting(store(), now).size();
    look.error = forced ? forced->error : center().lastError();
    return look;
}

void ApprovalCard::refresh() {
    if (m_followsCurrent) {
        const auto current = center().current(store());
        if (current != m_approval)
            m_approval = current;
    }
    const Look now = look();
    // An equal look ends here, so whatever should redraw the card must be a field of Look. This
    // keeps store changes that do not touch the card from replacing widgets the user may be
    // hovering or focusing. The stored look starts out without a value, so the first refresh
    // always builds.
    if (m_look == now)
        return;
    m_look = now;
    rebuild(now);
}

void ApprovalCard::handOff() {
    // A forced look belongs to a self-check render, which must not open the real panel.
    if (environment().approvalVisualState)
        return;
    store().openPanel(QuillmoorModuleID::inbox, false, false);
}

void ApprovalCard::rebuild(const Look& look) {
    // The widgets whose pointers are cleared below live inside this container, so the pointers
    // must go with it; titleText() and its siblings test them for null.
    retireWidget(m_inside);
    m_inside = nullptr;
    m_title = m_context = m_summary = nullptr;
    m_position = nullptr;
    m_error = m_elsewhere = nullptr;
    m_bar = m_actions = nullptr;
    m_answer = m_review = nullptr;
    if (!m_approval) {
        setAccessibleName(QString());
        return;
    }
    const PendingApproval& approval = *m_approval;
    const bool question = approval.kind == PendingApproval::Kind::question;
    const QString agent = approvalAgentName(approval);

    m_inside = new ApprovalRevealContainer(approval, center(), store(), this);
    m_outer->addWidget(m_inside);
    QVBoxLayout* column = m_inside->contentLayout();
    column->setContentsMargins(16, 8, 16, 12);
    column->setSpacing(8);
    const Curtain effective = m_inside->cardCurtain();

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(makeApprovalAgentMark(approval.agentKind(), 18, m_inside), 0, Qt::AlignVCenter);
    // The order matters: the curtain is tested before the plan and the tool name, so neither title
    // shows while details are hidden. A question can come first because its title names only the
    // agent.
    QString title;
    if (question)
        title = tr("%1 asks").arg(agent);
    else if (look.curtained)
        title = ApprovalCurtainText::requestTitle(approval);
    else if (approval.isPlan())
        title = tr("Plan ready");
    else
        title = approval.toolName;
    m_title = new ElidedLabel(title, T::font(T::Font::headline), T::text(), Qt::ElideRight, m_inside);
    m_title->setObjectName(QStringLiteral("approvalCardTitle"));
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    const QString context = ApprovalRequestLines::context(approval, store().snapshot(), store().sourceName(),
                                                          center().isLocal(approval), effective);
    m_context = new ElidedLabel(context, T::font(T::Font::caption), T::secondary(), Qt::ElideRight, m_inside);
    m_context->setObjectName(QStringLiteral("approvalCardContext"));
    m_context->setVisible(question || !look.curtained);
    header->addWidget(m_context, 1, Qt::AlignVCenter);
    header->addSpacing(8);
    if (look.waiting >= 2) {
        const QLocale locale;
        m_position = new DigitsLabel(tr("%1 of %2").arg(locale.toString(1), locale.toString(look.waiting)),
                                     T::font(T::Font::caption), T::tertiary(), m_inside);
        m_position->setObjectName(QStringLiteral("approvalCardPosition"));
        header->addWidget(m_position, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // Summary.
    if (look.curtained) {
        m_bar = new CurtainBar(ApprovalCurtainText::requestLine(approval), m_inside);
        m_bar->setObjectName(QStringLiteral("approvalCardCurtain"));
        column->addWidget(m_bar, 0, Qt::AlignLeft);
    } else {
        const QFont font = question || approval.isPlan() ? T::font(T::Font::callout) : T::font(T::Font::code);
        // Cut in the middle, so the start and the end of a long command both stay visible.
        m_summary = new ElidedLabel(ApprovalRequestLines::compactLine(approval), font, T::text(), Qt::ElideMiddle,
                                    m_inside);
        m_summary->setObjectName(QStringLiteral("approvalCardSummary"));
        m_summary->setForcedLeftToRight(true);
        m_summary->setLayoutDirection(Qt::LeftToRight);
        column->addWidget(m_summary);
    }

    // Error line and actions.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (look.error) {
        m_error = makeCaption(HiddenCharacters::revealLine(*look.error), T::danger(), m_inside);
        m_error->setObjectName(QStringLiteral("approvalCardError"));
        m_error->setWordWrap(false);
        m_error->setToolTip(*look.error);
        // The label's own width is ignored, so a long message takes the room the controls leave
        // instead of widening the card.
        m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_error, 1);
    } else {
        row->addStretch(1);
    }
    // Tested before the kind, so a request that has to be answered elsewhere, question or not,
    // gets a caption and no controls.
    if (approval.notifyOnly) {
        m_elsewhere = makeCaption(tr("Answer in %1").arg(agent), T::secondary(), m_inside);
        m_elsewhere->setObjectName(QStringLiteral("approvalCardAnswerElsewhere"));
        m_elsewhere->setWordWrap(false);
        row->addWidget(m_elsewhere);
    } else if (question && offersCompactChoices()) {
        m_actions = new ApprovalQuestionActions(approval, center(), store(), true, m_inside);
        row->addWidget(m_actions);
    } else if (question) {
        m_answer = new ApprovalButton(tr("Answer…"), ApprovalButtonRole::allow, true, false, m_inside);
        m_answer->setObjectName(QStringLiteral("approvalCardAnswer"));
        connect(m_answer, &QAbstractButton::clicked, this, &ApprovalCard::handOff);
        row->addWidget(m_answer);
    } else {
        // When allowsHere() says no, the permission actions are told so and a Review button is
        // added that leads to the whole request in the inbox.
        const bool here = allowsHere();
        m_actions = new ApprovalPermissionActions(approval, center(), store(), true, false, here, m_inside);
        row->addWidget(m_actions);
        if (!here) {
            m_review = new ApprovalButton(tr("Review…"), ApprovalButtonRole::allow, true, false, m_inside);
            m_review->setObjectName(QStringLiteral("approvalCardReview"));
            m_review->setAccessibleDescription(tr("Opens the whole request in the inbox"));
            connect(m_review, &QAbstractButton::clicked, this, &ApprovalCard::handOff);
            row->addWidget(m_review);
        }
    }
    column->addLayout(row);
    column->addStretch(1);

    // Under the curtain the request line, which the bar also shows, stands in for the detail and
    // the summary.
    QString spoken;
    if (look.curtained)
        spoken = ApprovalCurtainText::requestLine(approval);
    else if (approval.detail)
        spoken = approval.detail->spokenText();
    else
        spoken = approval.summary;
    setAccessibleName(
        HiddenCharacters::revealLine(tr("%1 needs you: %2. %3 %4").arg(agent, approval.toolName, spoken, context)));
}

}  // namespace quillmoor

#include "moc_approval_card.cpp"
