/*
 * Builds the buttons that answer a tool-permission request and keeps them in step with the
 * approval center. refresh() condenses the live state into a Look and calls rebuild() only when
 * that differs from the last one; rebuild() then discards the old row and creates a new one.
 * Clicks that answer go through decide() to the center, while the note and Show Details buttons
 * only change what the center shows next. A forced visual state replaces the live values and makes
 * the buttons inert. The progress slot at the head of the row draws the sending state with its own
 * timer.
 */
#include "app/views/approvals/permission_actions.h"

#include <cmath>

#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_request_lines.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using Choice = ApprovalDecision::Choice;

// timer: paint (the spinner's turn)
ApprovalProgressSlot::ApprovalProgressSlot(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("approvalProgressSlot"));
    setFixedSize(14, 14);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes twelve steps, so a full turn takes 600 ms. The remainder
        // keeps the angle below 360: 330 + 30 wraps to 0.
        m_angle = std::fmod(m_angle + 30, 360);
        update();
    });
    hideFromAccessibility(this);
}

void ApprovalProgressSlot::setState(bool sending, bool reduceMotion) {
    m_sending = sending;
    m_reduceMotion = reduceMotion;
    // The slot keeps its place in the row when idle, so it is taken out of the accessibility tree
    // then and comes back with a role and a name only while there is something to announce.
    if (sending) {
        setAccessibleRole(this, QAccessible::Animation);
        setAccessibleName(tr("Sending answer"));
    } else {
        hideFromAccessibility(this);
        setAccessibleName(QString());
    }
    // The timer runs only while something turns; idle or with reduced motion, a single repaint is
    // enough.
    if (spinning())
        m_timer->start();
    else
        m_timer->stop();
    update();
}

bool ApprovalProgressSlot::spinning() const { return m_sending && !m_reduceMotion; }

void ApprovalProgressSlot::paintEvent(QPaintEvent*) {
    if (!m_sending)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves an 11 × 11 box. Half the 1.6 pen, 0.8, falls outside the ellipse and still
    // fits within the 1.5 margin, so the stroke is not clipped.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (m_reduceMotion) {
        QuillmoorSymbols::paint(painter, QRectF(rect()), QStringLiteral("clock"), T::secondary(),
                                T::pixelSize(T::Font::caption));
        return;
    }
    QPen track(T::withOpacity(T::text(), 0.2));
    track.setWidthF(1.6);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen arc(T::text());
    arc.setWidthF(1.6);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. Angle 0
    // gives 90 * 16 = 1440, the top; angle 30 gives 960, one step clockwise. The negative span
    // draws 100 degrees clockwise from there.
    painter.drawArc(box, int((90 - m_angle) * 16), -100 * 16);
}

ApprovalPermissionActions::ApprovalPermissionActions(const PendingApproval& approval, ApprovalCenter& center,
                                                     QuillmoorStore& store, bool compact, bool showsShortcuts,
                                                     bool allowsHere, QWidget* parent)
    : ApprovalLiveView(center, store, parent),
      m_approval(approval),
      m_compact(compact),
      m_showsShortcuts(showsShortcuts),
      m_allowsHere(allowsHere) {
    setObjectName(QStringLiteral("approvalPermissionActions"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // m_look is still empty, so this first call always builds the row; the layout has to exist
    // before it.
    refresh();
}

QString ApprovalPermissionActions::alwaysTitle(const PendingApproval& approval, const Curtain& curtain) {
    // The label can repeat part of the request, so it is left out whenever the curtain hides
    // details.
    if (approval.alwaysLabel && !approval.alwaysLabel->isEmpty() && !curtain.hidesDetails())
        return tr("Always allow %1 for this session").arg(*approval.alwaysLabel);
    return tr("Always allow for this session");
}

// Gathers the changing inputs that rebuild() draws from. A new input that can change during the
// widget's life must be added here too, or refresh() will see no difference and leave the old row
// standing.
ApprovalPermissionActions::Look ApprovalPermissionActions::look() const {
    const ViewEnvironment environment = this->environment();
    // This refers into the local copy of the environment, which therefore has to outlive it.
    const auto& forced = environment.approvalVisualState;
    Look look;
    look.forced = forced.has_value();
    look.sending = forced ? forced->busy : center().sending().contains(m_approval.id);
    look.reduceMotion = environment.reduceMotion();
    // With a forced state only the request itself is asked; live, the center decides with the
    // store's help.
    look.takesNote = forced ? m_approval.offersDenyWithNote() : center().takesNote(m_approval, store());
    look.curtained = environment.curtain.hidesDetails();
    look.disclosure = ApprovalRequestLines::disclosure(
        m_approval, center().reveal(), environment.curtain,
        forced ? std::optional<bool>(forced->asksToShowDetails) : std::nullopt);
    return look;
}

void ApprovalPermissionActions::refresh() {
    const Look now = look();
    if (m_look == now)
        return;
    // Stored before rebuilding, so a refresh arriving during the rebuild compares equal and does
    // not start another.
    m_look = now;
    rebuild(now);
}

// For buttons that carry the glyph inside their title text; addGlyph() serves those that draw it
// separately.
QString ApprovalPermissionActions::shortcut(const QString& title, const ApprovalKeyAction& action,
                                            const ApprovalKeyCard& card) const {
    if (!m_showsShortcuts)
        return title;
    const auto chord = ApprovalKeyMap::chord(action, card);
    return chord ? title + QStringLiteral("  ") + chord->glyph() : title;
}

void ApprovalPermissionActions::addGlyph(ApprovalButton* button, const ApprovalKeyAction& action,
                                         const ApprovalKeyCard& card) const {
    if (!m_showsShortcuts)
        return;
    if (const auto chord = ApprovalKeyMap::chord(action, card))
        button->setGlyph(chord->glyph(), 0.75);
}

// Uses the chord's spoken name, not its glyph, because the result goes to screen readers as the
// accessible description.
QString ApprovalPermissionActions::keyHint(const ApprovalKeyAction& action, const ApprovalKeyCard& card) const {
    if (!m_showsShortcuts)
        return QString();
    const auto chord = ApprovalKeyMap::chord(action, card);
    return chord ? tr("Press %1").arg(chord->spokenName()) : QString();
}

void ApprovalPermissionActions::decide(Choice choice) {
    // A forced state is for display only, so a click must not send a real answer.
    if (environment().approvalVisualState)
        return;
    center().decide(m_approval, choice, std::nullopt, std::nullopt, store());
}

QList<QWidget*> ApprovalPermissionActions::rowItems() const {
    QList<QWidget*> items;
    if (!m_rowLayout)
        return items;
    // The leading stretch is a layout item without a widget and is skipped.
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (QWidget* widget = m_rowLayout->itemAt(i)->widget())
            items << widget;
    return items;
}

void ApprovalPermissionActions::rebuild(const Look& look) {
    // The plan button is a child of this widget, not of the row, so it has to be retired
    // separately. The other parts go with the row, and their pointers are cleared because the
    // accessors report null for a part that is not shown.
    retireWidget(m_row);
    retireWidget(m_plan);
    m_slot = nullptr;
    m_menuButton = nullptr;
    m_menu = nullptr;
    m_note = nullptr;
    m_showDetails = nullptr;
    m_allow = nullptr;
    m_deny = nullptr;
    m_plan = nullptr;

    const bool flagged = m_approval.isFlagged();
    // Anything short of full disclosure counts as hidden, including the stage where the reveal
    // question is being asked.
    const bool hidden = look.disclosure != ApprovalDisclosure::open;
    const bool plan = m_approval.isPlan();
    // Both the place this row is shown in and the request itself must permit allowing; otherwise
    // no allow button is made at all.
    const bool canAllow = m_allowsHere && m_approval.permits(Choice::allow);
    // Glyphs and spoken hints below are all looked up in this one card, so they cannot disagree.
    // It is built from the same disclosure and note state as the buttons.
    const ApprovalKeyCard card =
        ApprovalKeyCard::make(m_approval, look.takesNote, ApprovalQuestionProgress(), false, look.disclosure);

    m_row = new QWidget(this);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(8);
    // Given more room than it needs, the row keeps to the trailing side.
    m_rowLayout->addStretch(1);

    m_slot = new ApprovalProgressSlot(m_row);
    m_slot->setState(look.sending, look.reduceMotion);
    m_rowLayout->addWidget(m_slot, 0, Qt::AlignVCenter);

    const int menuSize = m_compact ? 24 : 28;
    m_menuButton = new QToolButton(m_row);
    m_menuButton->setObjectName(QStringLiteral("approvalMoreChoices"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFixedSize(menuSize, menuSize);
    // The image is rendered at the screen's pixel ratio to stay sharp, while the icon size below
    // is in logical pixels.
    m_menuButton->setIcon(QIcon(QPixmap::fromImage(QuillmoorSymbols::image(
        QStringLiteral("ellipsis"), T::pixelSize(T::Font::headline), T::text(), devicePixelRatioF()))));
    m_menuButton->setIconSize(QSize(T::pixelSize(T::Font::headline), T::pixelSize(T::Font::headline)));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                               "QToolButton::menu-indicator{image:none;width:0;}"));
    m_menuButton->setToolTip(tr("More choices"));
    m_menuButton->setAccessibleName(tr("More choices"));
    m_menu = new QMenu(m_menuButton);
    // The standing rule is offered only when the whole request is visible, without hidden
    // characters, and is not flagged. A plan gets it here only in the compact form, since the full
    // card has a separate button for it under the row.
    const bool offersAlways = m_approval.canAlwaysAllow && m_approval.agentKind() == Agent::claude &&
                              m_approval.showsEverything() && !m_approval.hiddenCharacters && m_allowsHere &&
                              !flagged && (!plan || m_compact);
    if (offersAlways) {
        QAction* always = m_menu->addAction(alwaysTitle(m_approval, environment().curtain));
        always->setObjectName(QStringLiteral("approvalAlwaysAllow"));
        connect(always, &QAction::triggered, this, [this] { decide(Choice::alwaysAllow); });
    }
    QAction* terminal = m_menu->addAction(tr("Answer in Terminal"));
    terminal->setObjectName(QStringLiteral("approvalAnswerInTerminal"));
    // Leaving the question to the terminal is itself an answer to the center, the skip choice.
    connect(terminal, &QAction::triggered, this, [this] { decide(Choice::skip); });
    m_menuButton->setMenu(m_menu);
    m_rowLayout->addWidget(m_menuButton, 0, Qt::AlignVCenter);

    if (!m_compact && look.takesNote) {
        const ApprovalKeyAction begin(ApprovalKeyAction::Kind::beginNote);
        m_note = new QuillmoorTextButton(shortcut(plan ? tr("Keep Planning…") : tr("Deny with Note…"), begin, card),
                                         m_row);
        m_note->setObjectName(QStringLiteral("approvalNoteButton"));
        m_note->setToolTip(plan ? tr("Claude reads your note and revises the plan")
                                : tr("Claude reads your note and keeps going"));
        m_note->setAccessibleDescription(keyHint(begin, card));
        connect(m_note, &QAbstractButton::clicked, this, [this] {
            // Only marks this request as the one being noted; nothing is answered until the note
            // is sent.
            if (!environment().approvalVisualState && m_approval.offersDenyWithNote())
                center().setNotingID(m_approval.id);
        });
        m_rowLayout->addWidget(m_note, 0, Qt::AlignVCenter);
    }

    if (hidden) {
        const ApprovalKeyAction ask(ApprovalKeyAction::Kind::askToShowDetails);
        m_showDetails = new ApprovalButton(tr("Show Details"),
                                           flagged ? ApprovalButtonRole::allow : ApprovalButtonRole::quiet, m_compact,
                                           false, m_row);
        m_showDetails->setObjectName(QStringLiteral("approvalShowDetails"));
        addGlyph(m_showDetails, ask, card);
        m_showDetails->setAccessibleName(tr("Show details"));
        m_showDetails->setAccessibleDescription(keyHint(ask, card));
        connect(m_showDetails, &QAbstractButton::clicked, this, [this] {
            if (environment().approvalVisualState)
                return;
            center().askToShowDetails(m_approval);
            // The compact form has no room for the reveal question, so the inbox is opened after
            // the center has been told to ask it.
            if (m_compact)
                store().openPanel(QuillmoorModuleID::inbox, false, false);
        });
        m_rowLayout->addWidget(m_showDetails, 0, Qt::AlignVCenter);
    }

    // Called at one of two places below, depending on the flag, because that decides the button's
    // position. It captures the locals by reference and may only run inside rebuild(); the click
    // handler keeps nothing but this.
    const auto makeAllow = [&](bool flaggedForm) {
        const ApprovalKeyAction allow = ApprovalKeyAction::decide(Choice::allow);
        const QString title = flaggedForm ? tr("Run Anyway") : plan ? tr("Approve Plan") : tr("Allow");
        m_allow = new ApprovalButton(title,
                                     flaggedForm ? ApprovalButtonRole::flagged : ApprovalButtonRole::allow, m_compact,
                                     false, m_row);
        m_allow->setObjectName(QStringLiteral("approvalAllow"));
        addGlyph(m_allow, allow, card);
        m_allow->setAccessibleName(flaggedForm ? tr("Run %1 anyway").arg(m_approval.toolName)
                                   : plan      ? tr("Approve the plan")
                                               : tr("Allow %1").arg(m_approval.toolName));
        m_allow->setAccessibleDescription(keyHint(allow, card));
        // A risky command cannot be allowed until its details have been shown.
        m_allow->setEnabled(!(flaggedForm && hidden));
        connect(m_allow, &QAbstractButton::clicked, this, [this] { decide(Choice::allow); });
        m_rowLayout->addWidget(m_allow, 0, Qt::AlignVCenter);
    };

    // Flagged, the row ends in Run Anyway, Deny; unflagged, it ends in Deny, Allow. The trailing
    // place thus goes to Deny when the command is risky.
    if (flagged && canAllow)
        makeAllow(true);

    const ApprovalKeyAction deny = ApprovalKeyAction::decide(Choice::deny);
    m_deny = new ApprovalButton(plan ? tr("Reject") : tr("Deny"),
                                flagged && !hidden ? ApprovalButtonRole::safe : ApprovalButtonRole::deny, m_compact,
                                false, m_row);
    m_deny->setObjectName(QStringLiteral("approvalDeny"));
    addGlyph(m_deny, deny, card);
    m_deny->setToolTip(look.takesNote ? tr("Claude stops and waits for you") : tr("Deny this request"));
    m_deny->setAccessibleName(plan ? tr("Reject the plan") : tr("Deny %1").arg(m_approval.toolName));
    m_deny->setAccessibleDescription(keyHint(deny, card));
    connect(m_deny, &QAbstractButton::clicked, this, [this] { decide(Choice::deny); });
    m_rowLayout->addWidget(m_deny, 0, Qt::AlignVCenter);

    if (!flagged && canAllow)
        makeAllow(false);

    m_layout->addWidget(m_row);

    // Approving with edits accepted sends the always-allow choice. It needs its own permission
    // from the request, separate from the plain allow tested above.
    if (plan && !m_compact && m_allowsHere && m_approval.permits(Choice::alwaysAllow)) {
        const ApprovalKeyAction always = ApprovalKeyAction::decide(Choice::alwaysAllow);
        m_plan = new ApprovalButton(shortcut(tr("Approve, Accept Edits"), always, card), ApprovalButtonRole::quiet,
                                    false, true, this);
        m_plan->setObjectName(QStringLiteral("approvalPlanRow"));
        m_plan->setToolTip(tr("Claude starts on the plan and makes file edits without asking, for this session"));
        m_plan->setAccessibleDescription(keyHint(always, card));
        connect(m_plan, &QAbstractButton::clicked, this, [this] { decide(Choice::alwaysAllow); });
        m_layout->addWidget(m_plan);
    }
    // Disabling the whole widget blocks the menu and the plan button too, so no second answer can
    // be given during sending. The spinner keeps turning, as its painting does not depend on the
    // enabled state.
    setEnabled(!look.sending);
}

}  // namespace quillmoor

#include "moc_permission_actions.cpp"
