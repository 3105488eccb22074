/*
 * Keeps one strip in step with the store: a date becomes a Reading, the Reading picks a Form, and
 * the Form decides between the notice row, the two wings and the bare black block. drawAt() is the
 * hub, run by schedule ticks, store changes and recording time; it stores the date, syncs notice,
 * ring and controls, then asks for a repaint. Placing and painting each rebuild the wings from
 * that stored date and lay them out with itemRects(), so child widgets land where the painting
 * leaves room. Notice visibility and focus flow back to the store's arbiter.
 */
#include "app/views/crown/notch_crown.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QDateTime>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "app/views/crown/crown_controls.h"
#include "app/ui/crown_wing_text.h"
#include "app/views/crown/diagnostic_frames.h"
#include "app/views/crown/inline_notice.h"
#include "app/views/crown/notch_crown_parts.h"
#include "app/views/inbox/agent_badge_group.h"
#include "app/views/music/music_level.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/views/music/player_icon.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_detail.h"
#include "app/views/crown/screen_recording_button.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/platform/power_conditions.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/percent_text.h"
#include "app/ui/progress_glyphs.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/status_ring.h"
#include "app/ui/tabular_digits.h"
#include "core/foundation/elapsed_format.h"
#include "core/recording/screen_recording_state.h"
#include "core/sessions/agent_activity.h"

namespace quillmoor {

namespace {

using namespace notch_crown_parts;

}  // namespace

// The initialisers run in the header's member order, so m_now is already set when it is handed to
// the driver. The child widgets take the crown as their parent, which owns and deletes them.
NotchCrown::NotchCrown(QuillmoorStore& store, std::function<double()> now, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_now(std::move(now)),
      m_driver(new ScheduleDriver(m_now, store.environment().timers, this)),
      m_notice(new InlineNotice(this)),
      m_ring(new StatusRing(this)) {
    // The constructor's now parameter hides the method and has already been moved from, hence
    // this->. m_date must hold a date before anything takes a reading from it.
    m_date = this->now();
    m_notice->hide();
    m_ring->hide();
    // Has to come before the first drawAt(), because syncControls() calls through every control
    // pointer without a null check.
    createControls();
    connect(m_driver, &ScheduleDriver::tick, this, &NotchCrown::drawAt);
    // The event is looked up when the press happens, so a press opens whatever is current at that
    // moment and does nothing if there is no event.
    connect(m_notice, &PressDownButton::triggered, this, [this] {
        if (const std::optional<QuillmoorEvent>& event = m_store.currentEvent())
            m_store.openEvent(*event);
    });
    // The hold names the notice recorded as shown; a report that arrives while none is recorded is
    // dropped.
    connect(m_notice, &InlineNotice::pointerInside, this, [this](bool inside) {
        if (m_shownNotice)
            m_store.arbitrate(NoticeArbiter::Input::hold(*m_shownNotice, VisibleNoticeDwell::Hold::pointer, inside),
                              m_store.noticeUptime());
    });
    // Qt cannot see a screen reader's own cursor; keyboard focus on the row stands in.
    connect(m_notice, &InlineNotice::focusedChanged, this, [this](bool focused) {
        if (m_shownNotice)
            m_store.arbitrate(
                NoticeArbiter::Input::hold(*m_shownNotice, VisibleNoticeDwell::Hold::voiceOver, focused),
                m_store.noticeUptime());
    });
    connect(&m_store.screenRecording(), &ScreenRecordingController::elapsedChanged, this,
            [this] { drawAt(this->now()); });
    // Apart from the constructor, only this path can change the schedule; ticks and recording time
    // redraw on the one already running.
    connect(&m_store, &QuillmoorStore::crownChanged, this, [this] {
        rearm();
        drawAt(this->now());
    });
    rearm();
}

NotchCrown::~NotchCrown() {
    // The badges outlive this body: a focused badge reports losing focus while the
    // widgets are torn down, and the crown is no longer there to hear it.
    if (m_badges) {
        m_badges->focusChanged = nullptr;
        m_badges->open = nullptr;
    }
}

// Builds the controls once, as hidden children. Wing items point to them through Item::control,
// and syncControls() later places and shows them.
void NotchCrown::createControls() {
    m_pin = new CrownIconButton(QStringLiteral("pin"), 24, this);
    m_pin->setObjectName(QStringLiteral("crownPin"));
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_store.setPinned(!m_store.pinned()); });
    m_collapse = new CrownIconButton(QStringLiteral("chevron.up"), 24, this);
    m_collapse->setObjectName(QStringLiteral("crownCollapse"));
    connect(m_collapse, &QAbstractButton::clicked, this, [this] { m_store.collapse(); });
    m_search = new CrownIconButton(QStringLiteral("magnifyingglass"), 24, this);
    m_search->setObjectName(QStringLiteral("crownSearch"));
    connect(m_search, &QAbstractButton::clicked, this, [this] { m_store.showPalette(); });
    m_machines = new CrownLabelButton(QStringLiteral("crownMachines"), this);
    // The painter reads m_machinesLabel when the button paints, so a replaced list appears with
    // the button's next repaint. The focus button's label works the same way.
    m_machines->setLabelPainter([this](QPainter& painter, const QRectF& frame) {
        paintLabel(painter, m_machinesLabel, frame);
    });
    connect(m_machines, &PressDownButton::triggered, this,
            [this] { m_store.showDetail(QuillmoorDetail::machines(), std::nullopt); });
    m_focusButton = new CrownLabelButton(QStringLiteral("crownFocus"), this);
    m_focusButton->setLabelPainter([this](QPainter& painter, const QRectF& frame) {
        paintLabel(painter, m_focusLabel, frame);
    });
    connect(m_focusButton, &PressDownButton::triggered, this,
            [this] { m_store.selectModule(QuillmoorModuleID::focus); });
    m_bell = new CrownPlainButton(QStringLiteral("crownBell"), this);
    m_bell->setLabelPainter([](QPainter& painter, const QRectF& frame) {
        const double size = QuillmoorTheme::pixelSize(Font::control);
        QuillmoorSymbols::paint(painter,
                                QRectF(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size),
                                QStringLiteral("bell.badge"), QuillmoorTheme::text(), size);
    });
    const auto openInbox = [this] { m_store.openPanel(QuillmoorModuleID::inbox, false, false); };
    connect(m_bell, &QAbstractButton::clicked, this, openInbox);
    // Keyboard focus on the bell stands for a screen reader's focus on the notice.
    m_bell->installEventFilter(this);
    m_record = new ScreenRecordingButton(m_store, true, this);
    m_badges = new AgentBadgeGroup(this);
    // The moving music level draws itself, on its own timer, only while it moves.
    m_level = new MusicLevel(false, this);
    // Clicks over the moving level fall through to the crown beneath it.
    m_level->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badges->open = openInbox;
    m_badges->focusChanged = [this](const std::optional<QString>& id, bool focused) { holdNotice(id, focused); };
    // Qt shows children along with their parent unless they were hidden explicitly, so without
    // this loop the controls would appear unplaced when the crown is first shown.
    for (QWidget* control : QList<QWidget*>{m_pin, m_collapse, m_search, m_machines, m_focusButton, m_bell,
                                            m_record, m_badges, m_level})
        control->hide();
}

void NotchCrown::holdNotice(const std::optional<QString>& id, bool focused) {
    // Reports without a notice id are ignored.
    if (!id)
        return;
    m_store.arbitrate(NoticeArbiter::Input::hold(*id, VisibleNoticeDwell::Hold::voiceOver, focused),
                      m_store.noticeUptime());
}

// Only observes: the event still goes on to the bell, because the base class filter does not
// consume it.
bool NotchCrown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_bell && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (focused) {
            // The id is kept from the moment focus arrives, because the reading may show another
            // notice, or none, by the time focus leaves. The release below then names the notice
            // that was held; with no id at the start, both calls do nothing.
            m_bellNotice = reading(m_date).noticeID;
            holdNotice(m_bellNotice, true);
        } else {
            holdNotice(std::exchange(m_bellNotice, std::nullopt), false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// m_roll is made by the first real roll, so null means that nothing has rolled yet.
bool NotchCrown::numberRolling() const {
    return m_roll && m_roll->state() == QAbstractAnimation::Running;
}

// A counting number rolls its changed digits in: upward for a count that grows, downward
// for one that runs down; under reduced motion it changes at once.
void NotchCrown::rollNumber(const QString& number, bool up) {
    // Repeated calls with the number already aimed at leave a running roll undisturbed.
    if (number == m_rollTo)
        return;
    const QString previous = m_rollTo;
    m_rollTo = number;
    // The first number has nothing to roll from. Making both ends equal also makes paintRolling()
    // draw the text plainly.
    if (previous.isEmpty() || m_reduceMotion) {
        if (m_roll)
            m_roll->stop();
        m_rollFrom = number;
        return;
    }
    if (!m_roll) {
        m_roll = new QVariantAnimation(this);
        m_roll->setStartValue(0.0);
        m_roll->setEndValue(1.0);
        // paintItem() serves both the wings and the button labels, so each step repaints the crown
        // and the focus button.
        connect(m_roll, &QVariantAnimation::valueChanged, this, [this] {
            update();
            m_focusButton->update();
        });
    }
    // A change during a roll keeps the old starting text: if 0:10 is rolling to 0:09 when 0:08
    // arrives, the new roll goes from 0:10 to 0:08. This has to be worked out before stop(), after
    // which numberRolling() is false.
    m_rollFrom = numberRolling() ? m_rollFrom : previous;
    m_roll->setProperty("up", up);
    // start() does nothing on a running animation, so it is stopped first and the new roll begins
    // again at 0.
    m_roll->stop();
    m_roll->setDuration(NotchSpring::durationMs());
    m_roll->setEasingCurve(NotchSpring::easing());
    m_roll->start();
}

void NotchCrown::paintRolling(QPainter& painter, const Item& item, const QRectF& rect) const {
    const QFontMetricsF metrics(item.font);
    // Puts the font's ascent-plus-descent box in the middle of the rect. With a centre at 16,
    // ascent 11 and descent 3, the baseline is 20 and the box spans 9 to 23.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setClipRect(rect.adjusted(-1, 0, 1, 0));
    painter.setPen(item.color);
    // A roll belongs to one text only: an item with another text, or one whose roll has finished,
    // is drawn still.
    const bool rolling = numberRolling() && item.text == m_rollTo && m_rollFrom != m_rollTo;
    if (!rolling) {
        TabularDigits::draw(painter, QPointF(rect.left(), baseline), item.font, item.text);
        painter.restore();
        return;
    }
    // An easing curve can overshoot its ends, while opacity has to stay within 0 to 1.
    const double p = std::clamp(m_roll->currentValue().toDouble(), 0.0, 1.0);
    // Negative travel moves upward. In a rect 30 high an upward roll has travel -18: the old digit
    // goes from the baseline to 18 above it while the new one rises from 18 below, and halfway
    // they sit 9 above and 9 below, each at half opacity.
    const double travel = rect.height() * 0.6 * (m_roll->property("up").toBool() ? -1 : 1);
    // Characters are matched from the right, so the units digit rolls against the units.
    const QString& to = m_rollTo;
    const QString& from = m_rollFrom;
    const double cell = TabularDigits::digitAdvance(item.font);
    double x = rect.left();
    for (qsizetype i = 0; i < to.size(); ++i) {
        // From 9:59 to 10:00 the first index is -1, so the 1 has no predecessor and just fades in,
        // 0 replaces 9, and the colons match and stay still. When the text gets shorter, the
        // surplus leading characters of the old one are not drawn at all.
        const qsizetype j = from.size() - (to.size() - i);
        const QString now(to.at(i));
        // Digits share one cell width, so the columns stay put while they change; a colon takes
        // its own width.
        const double width = to.at(i).isDigit() ? cell : metrics.horizontalAdvance(now);
        const std::optional<QString> before = j >= 0 ? std::optional<QString>(QString(from.at(j))) : std::nullopt;
        if (before == now) {
            TabularDigits::draw(painter, QPointF(x, baseline), item.font, now);
        } else {
            painter.setOpacity(1 - p);
            if (before)
                TabularDigits::draw(painter, QPointF(x, baseline + travel * p), item.font, *before);
            painter.setOpacity(p);
            TabularDigits::draw(painter, QPointF(x, baseline - travel * (1 - p)), item.font, now);
            painter.setOpacity(1);
        }
        x += width;
    }
    painter.restore();
}

// Adds the gaps between items but none after the last, as itemRects() does for its total: widths
// 12 and 30 with a spacing of 4 give 46.
double NotchCrown::labelWidth(const QList<Item>& items, double spacing) {
    double total = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        total += items[i].width + (i + 1 < items.size() ? items[i].spacingAfter.value_or(spacing) : 0);
    return total;
}

// Lays a button's label out as a small leading wing without padding. The spacing of 4 is fixed
// here, so a width from labelWidth() matches this layout when it was measured with 4 too.
void NotchCrown::paintLabel(QPainter& painter, const QList<Item>& items, const QRectF& frame) const {
    Wing wing;
    wing.items = items;
    wing.spacing = 4;
    const QList<QRectF> rects = itemRects(wing, frame, false);
    for (qsizetype i = 0; i < items.size(); ++i)
        paintItem(painter, items[i], rects[i]);
}

// The constructor places no controls, so showing the crown does it even if no tick or store change
// has come yet.
void NotchCrown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncControls();
}

// Placed controls are gathered into a set first and visibility is changed afterwards, so whatever
// this pass did not place gets hidden. In the notice and bare forms the set stays empty and all
// controls go.
void NotchCrown::syncControls() {
    const Reading current = reading(m_date);
    QSet<QWidget*> shown;
    const bool diagnostics = m_store.diagnosticsOnly();
    std::optional<QRectF> searchFrame;
    std::optional<QRectF> recordFrame;
    if (form(current) == Form::wings) {
        for (const bool trailing : {false, true}) {
            const Wing wing = trailing ? rightWing(current) : leftWing(current);
            const QRectF frame = wingFrame(trailing);
            const QList<QRectF> rects = itemRects(wing, frame, trailing);
            for (qsizetype i = 0; i < wing.items.size(); ++i) {
                QWidget* control = wing.items[i].control;
                if (!control)
                    continue;
                // The half pixel of slack below absorbs rounding. In a wing from 0 to 88, a
                // 24-wide control at 70 ends at 94 and is hidden, while one at 64 ends at 88 and
                // stays.
                const QRectF rect = rects[i];
                // A control cut off by the wing's edge is not offered.
                if (frame.width() <= 0 || rect.left() < frame.left() - 0.5 || rect.right() > frame.right() + 0.5)
                    continue;
                // Just the height of this size is used: the badges ask for their own, and the
                // width comes from the item plus its overhang on both sides.
                const QSizeF size = control == m_badges ? QSizeF(m_badges->sizeHint()) : rect.size();
                // The badges' overhang may pass the wing's inner edge; only their row must fit.
                const QRectF placed(rect.left() - wing.items[i].overhang, rect.center().y() - size.height() / 2,
                                    rect.width() + 2 * wing.items[i].overhang, size.height());
                // Rounds outwards to whole pixels, so the widget does not come out smaller than
                // its frame.
                control->setGeometry(placed.toAlignedRect());
                shown.insert(control);
                if (control == m_search)
                    searchFrame = placed;
                if (control == m_record)
                    recordFrame = placed;
            }
        }
    }
    for (QWidget* control : QList<QWidget*>{m_pin, m_collapse, m_search, m_machines, m_focusButton, m_bell,
                                            m_record, m_badges, m_level}) {
        const bool visible = shown.contains(control);
        // Asks whether the control would show once the crown does; plain isVisible() would be
        // false for all of them while the crown itself is hidden.
        if (control->isVisibleTo(this) != visible)
            control->setVisible(visible);
    }
    // A control that was not placed is recorded as an empty optional; the others are given in the
    // crown's own coordinates.
    if (diagnostics) {
        DiagnosticFrames::record(DiagnosticFrames::search, searchFrame);
        DiagnosticFrames::record(DiagnosticFrames::crown, recordFrame);
    }
}

double NotchCrown::now() const {
    return m_now ? m_now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void NotchCrown::setHeading(std::optional<PaneHeading> heading) {
    if (m_heading == heading)
        return;
    m_heading = std::move(heading);
    update();
}

// A new timeline only when its interval or boundaries moved; otherwise the running
// one keeps its rhythm.
void NotchCrown::rearm() {
    const GatedSchedule next = schedule();
    // m_running starts empty, and an empty optional never equals a schedule, so the first call
    // always starts the driver.
    if (m_running == next)
        return;
    m_running = next;
    m_driver->run(next, now());
}

// The date is stored first because syncControls() and the later paint take their own readings from
// m_date, and so describe the same instant as the notice and the ring.
void NotchCrown::drawAt(double at) {
    m_date = at;
    const Reading current = reading(at);
    syncNotice(current);
    syncRing(current);
    syncControls();
    update();
}

// A new width moves the wings, so everything is placed again for the date already drawn. There is
// no update() here, as Qt repaints a resized widget.
void NotchCrown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Reading current = reading(m_date);
    syncNotice(current);
    syncRing(current);
    syncControls();
}

// Centres wing, gap and wing in the crown. At width 376 with a gap of 200 the wings are 88 wide
// and start at 0 and 288. In a crown narrower than the gap the wings have no width and left turns
// negative, which keeps the block centred: width 180 gives -10.
QRectF NotchCrown::wingFrame(bool trailing) const {
    const double notchWidth = m_store.notchWidth();
    const double height = m_store.notchHeight();
    const double wing = wingWidth();
    const double left = (double(width()) - (2 * wing + notchWidth)) / 2;
    const double top = (double(this->height()) - height) / 2;
    return trailing ? QRectF(left + wing + notchWidth, top, wing, height) : QRectF(left, top, wing, height);
}

// Moves the one StatusRing child onto the leading wing's first ring item and returns; if no such
// item is found, or the form is not wings, control reaches the hide() at the end.
void NotchCrown::syncRing(const Reading& reading) {
    if (form(reading) == Form::wings) {
        const Wing wing = leftWing(reading);
        const QRectF frame = wingFrame(false);
        const QList<QRectF> rects = itemRects(wing, frame, false);
        for (qsizetype i = 0; i < wing.items.size(); ++i) {
            if (wing.items[i].kind != Item::Kind::ring)
                continue;
            m_ring->apply(wing.items[i].ring, 15, 2, PowerConditions::shared().motion(m_reduceMotion));
            const QSize size = m_ring->sizeHint();
            const QPointF centre = rects[i].center();
            // Cut to the wing so that a ring near the inner edge does not spread over the
            // housing's gap.
            const QRectF shown = QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0,
                                        size.width(), size.height())
                                     .intersected(frame);
            m_ring->setGeometry(shown.toAlignedRect());
            m_ring->show();
            return;
        }
    }
    m_ring->hide();
}

void NotchCrown::sendVisible(const QString& id, bool visible) {
    m_store.arbitrate(NoticeArbiter::Input::visible(id, visible), m_store.noticeUptime());
}

// Works from two remembered values: m_surface, the last surface seen, and m_shownNotice, the id
// last reported visible. The row is refilled on each call in the notice form, but shown and
// reported visible only when the id changes.
void NotchCrown::syncNotice(const Reading& reading) {
    const CrownPresentation::Surface surface = reading.presentation.surface();
    const std::optional<QuillmoorEvent>& event = m_store.currentEvent();
    // Leaving the notice surface with an event still current lets the arbiter know.
    if (m_surface && *m_surface != surface && surface != CrownPresentation::Surface::notice && event)
        sendVisible(event->id, false);
    m_surface = surface;

    if (form(reading) != Form::notice) {
        if (m_shownNotice) {
            // The id is copied out and cleared before hide(), so pointer or focus reports made
            // while the row disappears find no notice to hold.
            const QString gone = *m_shownNotice;
            m_shownNotice.reset();
            m_notice->hide();
            sendVisible(gone, false);
        }
        return;
    }
    const CrownPresentation& presentation = reading.presentation;
    InlineNotice::Layout layout;
    layout.wing = wingWidth();
    layout.notchWidth = m_store.notchWidth();
    layout.height = m_store.notchHeight();
    layout.leadingInset = presentation.muted() ? 24 : 0;
    layout.muted = presentation.muted();
    layout.compact = presentation.width() == CrownPresentation::Width::compact;
    // The event is dereferenced without a check, so form() may answer notice only while the store
    // has a current event.
    m_notice->setNotice(*event, m_store.eventThreadTitle(*event), m_store.curtainPolicy(), layout);
    const double total = 2 * layout.wing + layout.notchWidth;
    m_notice->setGeometry(QRectF((width() - total) / 2, (height() - layout.height) / 2, total, layout.height)
                              .toAlignedRect());
    // An empty m_shownNotice also differs from the id. When one notice replaces another, the old
    // one is reported gone before the new one is reported visible.
    if (m_shownNotice != event->id) {
        if (m_shownNotice)
            sendVisible(*m_shownNotice, false);
        m_shownNotice = event->id;
        m_notice->show();
        sendVisible(event->id, true);
    }
}

bool NotchCrown::needsClock() const {
    // A recording needs the tick whatever the focus module's setting; a running focus timer counts
    // only while its module is enabled.
    if (m_store.screenRecording().state().is<ScreenRecordingState::Recording>())
        return true;
    ModuleCenter& modules = m_store.modules();
    if (!modules.settings().isEnabled(QuillmoorModuleID::focus))
        return false;
    return modules.focus().timer().isAnyRunning();
}

GatedSchedule NotchCrown::schedule() const {
    GatedSchedule schedule;
    // Online expiry dates join the timeline only while the panel is open or remote approvals
    // exist, so at other times they cause no redraw. Notification expiries are always included.
    if (m_store.expanded() || m_store.hasRemoteApprovals())
        schedule.boundaries = m_store.onlineExpiry();
    schedule.boundaries.append(m_store.crownNotificationExpiries());
    if (needsClock())
        schedule.interval = 1.0;
    return schedule;
}

double NotchCrown::wingWidth() const {
    return std::max((double(width()) - m_store.notchWidth()) * 0.5, 0.0);
}

QSize NotchCrown::sizeHint() const {
    // Asks for 88 on each side of the housing and rounds fractions up: a gap of 200.5 gives 201 +
    // 176 = 377.
    return {int(std::ceil(m_store.notchWidth())) + 2 * 88, int(std::ceil(m_store.notchHeight()))};
}

void NotchCrown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Uses the stored date, not the clock, so the painting matches the child widgets placed for
    // that date even if Qt repaints much later.
    const Reading current = reading(m_date);
    const double notchWidth = m_store.notchWidth();
    const double height = m_store.notchHeight();
    const double total = width();
    const double wing = wingWidth();
    const double top = (double(this->height()) - height) / 2;
    // Set with each paint so that the spoken label follows the reading on screen.
    setAccessibleName(crownLabel(current));
    switch (form(current)) {
    case Form::bare:
        if (m_paintsBlack)
            painter.fillRect(QRectF((total - notchWidth) / 2, top, notchWidth, height), QuillmoorTheme::notch());
        return;
    // The InlineNotice child spans both wings and the gap and paints the row itself.
    case Form::notice:
        return;
    case Form::wings: {
        const double left = (total - (2 * wing + notchWidth)) / 2;
        if (m_paintsBlack)
            painter.fillRect(QRectF(left, top, 2 * wing + notchWidth, height), QuillmoorTheme::notch());
        paintWing(painter, leftWing(current), wingFrame(false), false);
        paintWing(painter, rightWing(current), wingFrame(true), true);
        return;
    }
    }
}

// Both wings overflow towards the housing: leading items run from the far edge rightwards,
// trailing ones end at the far edge. In a trailing frame from 288 to 376 with padding 6, two
// 24-wide items and spacing 8 total 56, so they start at 314 and 346 and end at 370. Painting,
// ring and controls all use these rects, so a change here moves them together.
QList<QRectF> NotchCrown::itemRects(const Wing& wing, const QRectF& frame, bool trailing) {
    double total = 0;
    for (qsizetype i = 0; i < wing.items.size(); ++i) {
        total += wing.items[i].width;
        if (i + 1 < wing.items.size())
            total += wing.items[i].spacingAfter.value_or(wing.spacing);
    }
    QList<QRectF> rects;
    double x = trailing ? frame.right() - wing.padding - total : frame.left() + wing.padding;
    for (const Item& item : wing.items) {
        const double h = item.height > 0 ? item.height : frame.height();
        rects.append(QRectF(x, frame.center().y() - h / 2, item.width, h));
        x += item.width + item.spacingAfter.value_or(wing.spacing);
    }
    return rects;
}

void NotchCrown::paintWing(QPainter& painter, const Wing& wing, const QRectF& frame, bool trailing) const {
    if (frame.width() <= 0 || wing.items.isEmpty())
        return;
    const QList<QRectF> rects = itemRects(wing, frame, trailing);
    painter.save();
    // Items that do not fit are cut at the wing's edge instead of running into the gap.
    painter.setClipRect(frame);
    for (qsizetype i = 0; i < wing.items.size(); ++i)
        paintItem(painter, wing.items[i], rects[i]);
    painter.restore();
}

// Pen, brush and font are left as the last item set them, so each kind must set what it draws with
// and not count on a default.
void NotchCrown::paintItem(QPainter& painter, const Item& item, const QRectF& rect) const {
    // A control draws itself.
    if (item.control)
        return;
    switch (item.kind) {
    case Item::Kind::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.color);
        painter.drawEllipse(rect);
        return;
    case Item::Kind::divider:
        painter.fillRect(rect, item.color);
        return;
    case Item::Kind::symbol: {
        // In a symbol item a non-empty text is not a caption: it selects the player icon drawn in
        // place of the symbol.
        if (!item.text.isEmpty()) {
            // A player's own icon by its desktop entry, else the note.
            PlayerIcon::paint(painter, rect, item.text);
            return;
        }
        QuillmoorSymbols::paint(painter, rect, item.symbol, item.color, item.pixelSize);
        return;
    }
    case Item::Kind::text: {
        if (item.rolls) {
            paintRolling(painter, item, rect);
            return;
        }
        painter.setPen(item.color);
        painter.setFont(item.font);
        // The extra pixel keeps a text whose measured width equals item.width from being shortened
        // by rounding; longer ones lose their middle.
        const QString shown = QFontMetricsF(item.font).elidedText(item.text, Qt::ElideMiddle, item.width + 1);
        painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
        return;
    }
    case Item::Kind::pie: {
        // The glyph stays 12 by 12, centred, whatever the size of the item's frame.
        const QRectF glyph(rect.center().x() - 6, rect.center().y() - 6, 12, 12);
        paintFocusPie(painter, glyph, item.value, item.color);
        return;
    }
    case Item::Kind::usageRing: {
        const QRectF glyph(rect.center().x() - 6, rect.center().y() - 6, 12, 12);
        paintUsageRing(painter, glyph, item.value, item.color);
        return;
    }
    case Item::Kind::ring:
        // The StatusRing child draws it.
        return;
    case Item::Kind::heading: {
        const QFont titleFont = QuillmoorTheme::font(Font::headline);
        painter.setFont(titleFont);
        painter.setPen(QuillmoorTheme::text());
        // The status starts 8 after the title's measured end: with the rect at 0 and a title 60
        // wide, the title begins at 4 and the status at 72. Neither is elided, so a long heading
        // relies on the clip set by paintWing().
        const double titleWidth = textWidth(titleFont, item.text);
        painter.drawText(QRectF(rect.left() + 4, rect.top(), titleWidth + 1, rect.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.text);
        if (!item.status.isEmpty()) {
            const QFont statusFont = QuillmoorTheme::font(Font::caption);
            painter.setFont(statusFont);
            painter.setPen(QuillmoorTheme::secondary());
            painter.drawText(QRectF(rect.left() + 4 + titleWidth + 8, rect.top(), rect.width(), rect.height()),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.status);
        }
        return;
    }
    }
}

}  // namespace quillmoor

#include "moc_notch_crown.cpp"
