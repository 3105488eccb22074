/*
 * Keeps the welcome's widgets in step with the flow. The buttons only call the flow; its `changed`
 * signal then comes back to `sync`, which refreshes the buttons and, when the step differs from
 * `m_shownStep`, replaces the dots and the card and announces the step. One animation, `m_slide`,
 * is reused for every card and drives both its position, through `placeCard`, and its opacity. The
 * card lies outside any layout, so resizing and showing the pane must place it by hand.
 */
#include "app/views/welcome/welcome_pane.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/accessibility_announcer.h"
#include "app/platform/power_conditions.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "app/views/welcome/welcome_always_card.h"
#include "app/views/welcome/welcome_approvals_card.h"
#include "app/views/welcome/welcome_dots.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/welcome/welcome_found_card.h"

namespace quillmoor {

namespace {

constexpr int kWelcomeNavigationHeight = 48;
// Both button slots take this width, so the stretches on either side keep the dots centred
// whatever the button texts measure.
constexpr int kWelcomeButtonWidth = 96;
constexpr double kWelcomeSlide = 28;

// A function-local static, so the one announcer is shared by all panes and is created on first
// use.
std::function<void(const QString&)>& welcomeAnnouncer() {
    static std::function<void(const QString&)> announce = [](const QString& text) {
        AccessibilityAnnouncer::post(text, 90);
    };
    return announce;
}

QString paneText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

}  // namespace

// `sync` comes last because it needs the buttons, the dots slot and the slide connections in
// place, and it builds the first card.
WelcomePane::WelcomePane(QuillmoorStore& store, WelcomeFlow& flow, QWidget* parent)
    : QWidget(parent), m_store(store), m_flow(flow) {
    setObjectName(QStringLiteral("welcomePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_cardArea = new QWidget(this);
    m_cardArea->setObjectName(QStringLiteral("welcomeCardArea"));
    column->addWidget(m_cardArea, 1);
    auto* navigation = new QWidget(this);
    navigation->setFixedHeight(kWelcomeNavigationHeight);
    auto* row = new QHBoxLayout(navigation);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    //: The welcome's button back to the previous card.
    m_back = QuillmoorButton::action(paneText("Back"), false, true, navigation);
    m_back->setObjectName(QStringLiteral("welcomeBack"));
    auto* backSlot = new QWidget(navigation);
    backSlot->setFixedWidth(kWelcomeButtonWidth);
    auto* backLayout = new QHBoxLayout(backSlot);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->addWidget(m_back, 0, Qt::AlignLeft | Qt::AlignVCenter);
    backLayout->addStretch(1);
    row->addWidget(backSlot);
    row->addStretch(1);
    m_dotsSlot = new QWidget(navigation);
    (new QHBoxLayout(m_dotsSlot))->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_dotsSlot);
    row->addStretch(1);
    m_next = QuillmoorButton::action(paneText("Next"), true, true, navigation);
    auto* nextSlot = new QWidget(navigation);
    nextSlot->setFixedWidth(kWelcomeButtonWidth);
    auto* nextLayout = new QHBoxLayout(nextSlot);
    nextLayout->setContentsMargins(0, 0, 0, 0);
    nextLayout->addStretch(1);
    nextLayout->addWidget(m_next, 0, Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(nextSlot);
    column->addWidget(navigation);

    connect(m_back, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::back);
    connect(m_next, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::next);
    connect(&m_flow, &WelcomeFlow::changed, this, &WelcomePane::sync);
    // The store signals changes of many kinds, so the last curtain state is kept and only the move
    // from open to curtained drops the review.
    connect(&m_store, &QuillmoorStore::changed, this, [this] {
        const bool curtained = m_store.curtainPolicy().hides(CurtainPane::approvals);
        if (curtained && !m_curtained)
            dropReview();
        m_curtained = curtained;
    });
    // Read once up front, so a pane created while already curtained doesn't take the first store
    // change for a new curtaining.
    m_curtained = m_store.curtainPolicy().hides(CurtainPane::approvals);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    // Progress runs from 0 to 1 while the offset shrinks to nothing: a start of 28 is 14 at
    // progress 0.5 and 0 at the end.
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double progress = value.toDouble();
        placeCard(m_offset * (1 - progress));
        if (m_card)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_card->graphicsEffect()))
                effect->setOpacity(progress);
    });
    // Clearing the effect also deletes it, and the card is then drawn directly again. Stopping the
    // slide early doesn't emit `finished`, so this runs only for a slide that reaches its end.
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_card)
            m_card->setGraphicsEffect(nullptr);
        placeCard(0);
    });
    sync();
}

WelcomePane::~WelcomePane() = default;

// Replaces the announcer for every pane; an empty function turns announcements off, as `announce`
// checks for one.
void WelcomePane::setAnnouncer(std::function<void(const QString& text)> announce) {
    welcomeAnnouncer() = std::move(announce);
}

void WelcomePane::dropReview() {
    m_flow.dropReview();
}

void WelcomePane::announce(WelcomeTour::Step step) {
    if (welcomeAnnouncer())
        welcomeAnnouncer()(WelcomeFlow::announcement(step));
}

// Runs on every flow change, also when the step is the same, for instance to restyle Next. The
// button part must therefore stand being repeated, while the card is rebuilt only for a new step.
void WelcomePane::sync() {
    const std::optional<WelcomeTour>& tour = m_flow.tour();
    // Forgetting the step makes the next tour start as a first one, without a slide, and keeps
    // `hideEvent` from dropping a review.
    if (!tour) {
        m_shownStep.reset();
        return;
    }
    // An empty `m_shownStep` differs from any step, so the first pass counts as a change too. Both
    // flags must be taken before `m_shownStep` is overwritten.
    const bool stepChanged = m_shownStep != tour->step();
    const bool first = !m_shownStep;
    m_shownStep = tour->step();
    const bool isFirst = tour->isFirst();
    // On the first card Back keeps its place but is invisible and inert.
    m_back->setEnabled(!isFirst);
    // Hidden with its room kept rather than faded to nothing: an opacity effect here
    // would nest inside the card's slide and the panel's fade, which Qt cannot draw.
    QSizePolicy keepsRoom = m_back->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keepsRoom);
    m_back->setVisible(!isFirst);
    m_back->setAccessibleName(isFirst ? QString() : m_back->text());
    m_back->setFocusPolicy(isFirst ? Qt::NoFocus : Qt::TabFocus);
    const bool last = tour->isLast();
    //: The welcome's button that ends it on the last card.
    m_next->setText(last ? paneText("Done") : paneText("Next"));
    m_next->setObjectName(last ? QStringLiteral("welcomeDone") : QStringLiteral("welcomeNext"));
    //: Tooltips of the welcome's forward button, with the key that does the same.
    m_next->setToolTip(last ? paneText("Done · Return") : paneText("Next · →"));
    // Next stands out on each step except approvals, where it stays plain until the approvals are
    // installed.
    const bool prominent = tour->step() != WelcomeTour::Step::approvals || m_flow.approvalsInstalled();
    // A changed prominence is met with a new button that takes over the text, name and tooltip set
    // just above, so this block has to follow them. The click must be connected again, since
    // connections don't carry over. The old button is deleted later because this can run inside
    // its own click.
    if (m_next->chrome().prominent != prominent) {
        QuillmoorButtonChrome chrome = m_next->chrome();
        chrome.prominent = prominent;
        auto* replacement = new QuillmoorButton(chrome, m_next->parentWidget());
        replacement->setText(m_next->text());
        replacement->setObjectName(m_next->objectName());
        replacement->setToolTip(m_next->toolTip());
        connect(replacement, &QAbstractButton::clicked, &m_flow, &WelcomeFlow::next);
        m_next->parentWidget()->layout()->replaceWidget(m_next, replacement);
        m_next->deleteLater();
        m_next = replacement;
    }
    m_next->updateGeometry();
    // `m_shownStep` already holds the new step here, so if dropping the review led to another
    // `sync`, that one would see no step change and build no second card.
    if (stepChanged) {
        if (!first)
            m_flow.dropReview();
        retireWidget(m_dots);
        m_dots = new WelcomeDots(toRaw(tour->step()), WelcomeTour::count, m_dotsSlot);
        m_dotsSlot->layout()->addWidget(m_dots);
        rebuildCard(!first);
        announce(tour->step());
    }
}

// Needs a running tour and a set `m_shownStep`, both of which `sync` has made sure of.
void WelcomePane::rebuildCard(bool animate) {
    retireWidget(m_card);
    m_card = nullptr;
    switch (*m_shownStep) {
    case WelcomeTour::Step::found:
        m_card = new WelcomeFoundCard(m_store, m_flow, m_cardArea);
        break;
    case WelcomeTour::Step::approvals:
        m_card = new WelcomeApprovalsCard(m_flow, m_cardArea);
        break;
    case WelcomeTour::Step::always:
        m_card = new WelcomeAlwaysCard(m_store, m_flow, m_cardArea);
        break;
    }
    // A slide still running for the previous card would otherwise go on moving and fading the new
    // one.
    m_slide.stop();
    m_offset = 0;
    const bool reduceMotion = ViewContext::of(this).environment().reduceMotion();
    const MotionAnimation how = motionAnimation(
        PowerConditions::shared().motion(reduceMotion).transitions, 180);
    if (animate && how.animates() && !reduceMotion) {
        // Going forward the card starts 28 to the right, going back 28 to the left.
        m_offset = m_flow.tour()->forward() ? kWelcomeSlide : -kWelcomeSlide;
        // Opacity and position are set before the card is shown, so it doesn't appear for a moment
        // at full strength in its final place.
        auto* effect = new QGraphicsOpacityEffect(m_card);
        effect->setOpacity(0);
        m_card->setGraphicsEffect(effect);
        m_slide.setDuration(how.durationMs);
        m_slide.setEasingCurve(how.easing);
        placeCard(m_offset);
        m_card->show();
        m_slide.start();
    } else {
        placeCard(0);
        m_card->show();
    }
}

// The offset moves the card without narrowing it: in an area 360 wide, offset 28 gives x 44 and
// width 328. The width stops at 0 while the area is narrower than the margins.
void WelcomePane::placeCard(double offset) {
    if (!m_card)
        return;
    // 16 at the sides; the card takes all that is left, clipped to its area.
    m_card->setGeometry(QRect(16 + int(offset), 0, std::max(0, m_cardArea->width() - 32), m_cardArea->height()));
}

// A resize in mid-slide places the card at the slide's current offset, so it doesn't jump to its
// end position.
void WelcomePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard(sliding() ? m_offset * (1 - m_slide.currentValue().toDouble()) : 0);
}

// The card may have been placed while the pane was hidden and its area not yet at its final size.
void WelcomePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeCard(0);
}

void WelcomePane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The welcome went away: a review still running comes back to nothing.
    if (m_shownStep)
        m_flow.dropReview();
}

}  // namespace quillmoor

#include "moc_welcome_pane.cpp"
