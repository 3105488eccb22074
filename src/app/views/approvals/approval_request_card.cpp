/*
 * Builds the two widgets that show a waiting request, a full card and a compact block, and lets a
 * click on either arm the request for the keyboard. Constructors create the child widgets once,
 * and the card's refresh then fills in the texts that depend on the curtain. Detail and actions
 * sit inside a reveal container, which gives them the request's own curtain. A shared helper
 * watches clicks, asks the center to arm the request and redraws its highlight when the center
 * reports a change.
 */
#include "app/views/approvals/approval_request_card.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_detail_view.h"
#include "app/views/approvals/approval_request_lines.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/views/approvals/inline_actions.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/approval_key_map.h"
#include "core/approvals/share_reveal.h"
#include "core/inbox/inbox.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// The armed card's wash; it never takes a click.
class ArmedHighlight : public QWidget {
public:
    ArmedHighlight(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
        setObjectName(QStringLiteral("approvalArmedHighlight"));
        // The wash is raised above the card's buttons, so without this attribute it would take
        // their clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), m_radius), T::withOpacity(T::text(), 0.08));
    }

private:
    double m_radius;
};

}  // namespace

// Owned by the card, as is the highlight, so both go away with it. It keeps its own copy of the
// request for later calls to the center.
ApprovalCardArming::ApprovalCardArming(QWidget* card, const PendingApproval& approval, ApprovalCenter& center,
                               QuillmoorStore& store, double radius)
    : QObject(card), m_card(card), m_approval(approval), m_center(center), m_store(store),
      m_highlight(new ArmedHighlight(radius, card)) {
    // Clicks land on the card's buttons as well; watching the application lets the card
    // see them without taking them.
    qApp->installEventFilter(this);
    connect(&center, &ApprovalCenter::changed, this, &ApprovalCardArming::refresh);
    refresh();
}

bool ApprovalCardArming::armed() const {
    // A forced visual state switches arming off, whatever the center holds.
    return !ViewContext::of(m_card).environment().approvalVisualState && m_center.armedID() == m_approval.id;
}

QString ApprovalCardArming::spokenValue() const {
    return armed() ? ApprovalKeyMap::spokenKeys(m_center.keyCard(m_approval, m_store)) : QString();
}

void ApprovalCardArming::refresh() {
    const bool on = armed();
    // No layout manages the highlight, so its geometry is set by hand here, and the cards call
    // refresh from resizeEvent to keep it covering them.
    m_highlight->setGeometry(m_card->rect());
    // Child widgets created after the highlight are stacked above it, so it is raised each time it
    // is shown.
    if (on)
        m_highlight->raise();
    m_highlight->setVisible(on);
}

bool ApprovalCardArming::eventFilter(QObject* watched, QEvent* event) {
    // As a filter on the application this sees events for every object, so the type checks come
    // first; isWidgetType also makes the cast below valid.
    if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A release counts on the card itself or on a widget nested at any depth inside it.
        if ((widget == m_card || m_card->isAncestorOf(widget)) &&
            !ViewContext::of(m_card).environment().approvalVisualState) {
            // Armed once the click is over: arming redraws the card's actions, which must
            // not happen under the button that is still taking this release.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The forced state is checked again because it may have changed while the call
                    // was queued. With `this` as the context object, the call is dropped if the
                    // card is destroyed first.
                    if (!ViewContext::of(m_card).environment().approvalVisualState)
                        m_center.arm(m_approval, m_store);
                },
                Qt::QueuedConnection);
        }
    }
    // Returning false passes the event on, so the button under the pointer still gets its click.
    return false;
}

ApprovalRequestCard::ApprovalRequestCard(const PendingApproval& approval, ApprovalCenter& center,
                                         QuillmoorStore& store, double now, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval), m_now(now) {
    SpokenControl::install();
    setObjectName(QStringLiteral("approvalRequestCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(0);
    // Everything below goes inside the reveal container, so it sees the request's card curtain and
    // not the pane's.
    m_inside = new ApprovalRevealContainer(approval, center, store, this);
    m_inside->contentLayout()->setSpacing(12);
    outer->addWidget(m_inside);

    auto* top = new QWidget(m_inside);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(12);
    topRow->addWidget(makeApprovalAgentMark(approval.agentKind(), 28, top), 0, Qt::AlignTop);
    auto* column = new QWidget(top);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // Title and context start empty; the refresh at the end of the constructor fills them once the
    // widgets exist.
    m_title = new ElidedLabel(QString(), T::font(T::Font::headline), T::text(), Qt::ElideRight, column);
    m_title->setObjectName(QStringLiteral("approvalCardTitle"));
    titleRow->addWidget(m_title, 1, Qt::AlignBottom);
    titleRow->addSpacing(8);
    m_age = new DigitsLabel(Inbox::age(approval.createdAt, now, QLocale()), T::font(T::Font::caption), T::tertiary(),
                            column);
    m_age->setObjectName(QStringLiteral("approvalCardAge"));
    titleRow->addWidget(m_age, 0, Qt::AlignBottom);
    columnLayout->addLayout(titleRow);
    m_context = new ElidedLabel(QString(), T::font(T::Font::caption), T::tertiary(), Qt::ElideRight, column);
    m_context->setObjectName(QStringLiteral("approvalCardContext"));
    columnLayout->addWidget(m_context);
    // A question has no detail view and no reason line, so m_detail and m_reason are set for
    // permission requests alone, and the reason only if the request has one.
    if (approval.kind == PendingApproval::Kind::permission) {
        columnLayout->addSpacing(4);
        m_detail = new ApprovalDetailView(approval, 150, column);
        m_detail->followCardState(center.cards());
        columnLayout->addWidget(m_detail);
        if (approval.reason) {
            m_reason = makeCaption(QStringLiteral("“%1”").arg(*approval.reason), T::secondary(), column);
            m_reason->setObjectName(QStringLiteral("approvalCardReason"));
            m_reason->setAccessibleName(tr("%1 says: %2").arg(approvalAgentName(approval), *approval.reason));
            columnLayout->addWidget(m_reason);
        }
    }
    topRow->addWidget(column, 1);
    m_inside->contentLayout()->addWidget(top);
    m_actions = new ApprovalInlineActions(approval, center, store, true, m_inside);
    m_inside->contentLayout()->addWidget(m_actions);
    m_arming = new ApprovalCardArming(this, approval, center, store, 14);
    refresh();
    forgetEarlyAccessible(this);
}

// The order of the tests decides the title. A question names just its agent, so it needs no
// curtain check. The curtain comes before every title that uses the tool name. A notify-only
// request asks for nothing and shows the bare name, while a request for a tool named "Bash" reads
// "Allow Bash?".
QString ApprovalRequestCard::title(const PendingApproval& approval, bool curtained) {
    if (approval.kind == PendingApproval::Kind::question)
        return tr("%1 asks").arg(approvalAgentName(approval));
    if (curtained)
        return ApprovalCurtainText::requestTitle(approval);
    if (approval.notifyOnly)
        return approval.toolName;
    if (!approval.isPlan())
        return tr("Allow %1?").arg(approval.toolName);
    return tr("Review %1’s plan").arg(approvalAgentName(approval));
}

// Changes the age text alone, so the section can call it on every render without disturbing a note
// being typed.
void ApprovalRequestCard::setNow(double now) {
    m_now = now;
    m_age->setText(Inbox::age(m_approval.createdAt, now, QLocale()));
}

QString ApprovalRequestCard::titleText() const { return m_title->text(); }
QString ApprovalRequestCard::contextText() const { return m_context->text(); }

QString ApprovalRequestCard::spokenValue() const { return m_arming ? m_arming->spokenValue() : QString(); }

void ApprovalRequestCard::refresh() {
    // An update can arrive while the constructor is still running; without these widgets there is
    // nothing to fill in.
    if (!m_inside || !m_title)
        return;
    // This asks the container and not the card's own context, so title, context line and reason
    // open up together with the detail once the user has agreed to show this request.
    const Curtain curtain = m_inside->cardCurtain();
    const bool curtained = curtain.hidesDetails();
    m_title->setText(title(m_approval, curtained));
    QString context;
    // With the curtain down, a forced state still takes the other branch, because that one passes
    // the curtain on to the context text.
    if (visualState() && !curtained) {
        // Fixture renders must not depend on live telemetry.
        context = m_approval.kind == PendingApproval::Kind::question
                      ? tr("%1 · This computer").arg(m_approval.project)
                      : tr("%1 · %2 · This computer").arg(approvalAgentName(m_approval), m_approval.project);
    } else {
        context = ApprovalRequestLines::context(m_approval, store().snapshot(), store().sourceName(),
                                                center().isLocal(m_approval), curtain);
    }
    m_context->setText(context);
    // The reason quotes the agent about the request, so it is hidden along with the other details.
    if (m_reason)
        m_reason->setVisible(!curtained);
    // Built from the texts just set, so a screen reader hears no more than the curtain lets the
    // card show.
    setAccessibleName(m_title->text() + QStringLiteral(", ") + context);
}

void ApprovalRequestCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), 14, environment().highContrast());
}

void ApprovalRequestCard::resizeEvent(QResizeEvent* event) {
    ApprovalLiveView::resizeEvent(event);
    // A resize can come before the constructor has made the arming helper.
    if (m_arming)
        m_arming->refresh();
}

// The compact form for use under an inbox row: no title, age or context line, a smaller detail
// limit than the card's, and the same actions and arming.
ApprovalRequestBlock::ApprovalRequestBlock(const PendingApproval& approval, ApprovalCenter& center,
                                           QuillmoorStore& store, QWidget* parent)
    : ApprovalLiveView(center, store, parent), m_approval(approval) {
    setObjectName(QStringLiteral("approvalRequestBlock"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12 + 40, 8, 12, 0);
    auto* inside = new ApprovalRevealContainer(approval, center, store, this);
    outer->addWidget(inside);
    if (approval.kind == PendingApproval::Kind::permission) {
        m_detail = new ApprovalDetailView(approval, 120, inside);
        m_detail->followCardState(center.cards());
        inside->contentLayout()->addWidget(m_detail);
    }
    m_actions = new ApprovalInlineActions(approval, center, store, true, inside);
    inside->contentLayout()->addWidget(m_actions);
    m_arming = new ApprovalCardArming(this, approval, center, store, 10);
}

// The base class requires this override, but the block draws no text of its own. Its container and
// arming helper have their own connections to the center.
void ApprovalRequestBlock::refresh() {}

void ApprovalRequestBlock::resizeEvent(QResizeEvent* event) {
    ApprovalLiveView::resizeEvent(event);
    if (m_arming)
        m_arming->refresh();
}

}  // namespace quillmoor

#include "moc_approval_request_card.cpp"
