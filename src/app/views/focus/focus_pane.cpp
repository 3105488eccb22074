/*
 * Draws a focus timer's dial, length chips, cycle row and seven-day chart, and arranges them in a
 * pane that shows the selected mode's clock. Clicks go to the controller, whose changed signal
 * queues one refresh(); this renews the heading, the picker and the body. Between refreshes a
 * schedule driver calls updateDial() while the selected clock runs. The dial lives as long as the
 * pane, so its arc can move smoothly, whereas the banner, side column and buttons are replaced at
 * each refresh and pointers to them last only until the next one.
 */
#include "app/views/focus/focus_pane.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/gated_schedule.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/tabular_digits.h"
#include "app/ui/view_environment.h"
#include "core/foundation/wall_clock_timer.h"
#include "core/foundation/elapsed_format.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// The default n of -1 tells Qt that there is no count, so a %n in the text would be left as it is.
QString tr(const char* text, const char* comment = nullptr, int n = -1) {
    return QCoreApplication::translate("Quillmoor", text, comment, n);
}

QString modeTitle(FocusMode mode) {
    switch (mode) {
    case FocusMode::pomodoro:
        //: Segment of the Focus pane's mode picker.
        return tr("Pomodoro");
    case FocusMode::timer:
        //: Segment of the Focus pane's mode picker.
        return tr("Timer");
    case FocusMode::stopwatch:
        //: Segment of the Focus pane's mode picker.
        return tr("Stopwatch");
    }
    // Reached only by a value outside the three modes, which a cast from int can produce; the
    // title is then empty.
    return {};
}

// "1 minute", "25 minutes", for screen readers.
QString minutesText(qint64 minutes) {
    // Qt takes the count as an int, so a larger value is capped instead of wrapping. One minute
    // has its own source text because Qt picks no plural form without a loaded translation and
    // would show "1 minutes".
    const int n = int(std::min<qint64>(minutes, INT_MAX));
    //: Spoken length in minutes (one minute).
    return n == 1 ? tr("%n minute", nullptr, n)
                  //: Spoken length in minutes.
                  : tr("%n minutes", nullptr, n);
}

// Weekday names: the C locale (containers, CI) has only digits, so English stands in.
QLocale weekdayLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

bool reduceMotion(const QWidget* widget) {
    return ViewContext::of(widget).environment().reduceMotion();
}

// A rounded rectangle with continuous corners, for the chart's bars and the capsules.
QPainterPath roundedBar(const QRectF& rect, double radius) {
    // The radius is capped at half the shorter side, so the corners of a short bar cannot overlap:
    // a radius of 6 on a bar 4 high becomes 2.
    return continuousRoundedRect(rect, std::min(radius, std::min(rect.width(), rect.height()) / 2));
}

}  // namespace

// ---------------------------------------------------------------- dial

FocusDial::FocusDial(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    setFixedSize(int(side), int(side));
    setAccessibleRole(this, QAccessible::StaticText);
    // Constant speed over one second: with a tick each second, one sweep ends about when the next
    // begins and the arc seems to move without pause.
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setDuration(1000);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_drawn = value.toDouble();
        update();
    });
}

// An equal face returns early, which leaves a running sweep alone. Otherwise the text changes at
// once and only the arc may be animated.
void FocusDial::setFace(const Face& face, bool animate) {
    if (face == m_face)
        return;
    const double target = face.progress.value_or(0);
    const bool hadArc = m_face.progress.has_value();
    m_face = face;
    // Read as one element: "Focus, 24:59".
    setAccessibleName(face.phase + QStringLiteral(", ") + face.time);
    // Stopped before m_drawn is read or set; a sweep left running would overwrite the new value
    // with its own steps.
    m_animation->stop();
    // Sweeps only from one arc to another; a dial that had none jumps to its value instead of
    // growing from 0. The start is m_drawn, not the previous target, so an interrupted sweep goes
    // on from where it stands. The tiny threshold avoids animating a mere rounding difference.
    if (animate && hadArc && face.progress && std::abs(target - m_drawn) > 1e-9) {
        m_animation->setStartValue(m_drawn);
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        m_drawn = target;
    }
    update();
}

// During a sweep this is the value in between, not the target; a face without progress gives no
// value, although m_drawn is then 0.
std::optional<double> FocusDial::drawnProgress() const {
    return m_face.progress ? std::optional(m_drawn) : std::nullopt;
}

void FocusDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen draws half its width on either side of the outline, so the ring is inset by that half
    // to stay inside the widget.
    const QRectF ring = QRectF(0, 0, side, side).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPen track(T::white(1, 0.10), lineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    const QColor tint = m_face.onBreak ? T::accent() : T::text();
    if (m_face.progress) {
        // From the top, clockwise; a sliver shows even at the start.
        const double fraction = std::clamp(std::max(m_drawn, 0.001), 0.0, 1.0);
        painter.setPen(QPen(tint, lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // start of 90 * 16 is therefore the top, and the negative span runs clockwise: a fraction
        // of 0.25 gives -1440 and ends at three o'clock. The smallest fraction, 0.001, rounds to 6
        // sixteenths, which the round cap turns into a visible dot.
        painter.drawArc(ring, 90 * 16, -int(std::round(fraction * 360 * 16)));
    }
    QFont timeFont(T::family());
    timeFont.setPixelSize(22);
    timeFont.setWeight(QFont::Light);
    const QFont phaseFont = T::font(T::Font::callout);
    const QFontMetricsF timeMetrics(timeFont);
    const QFontMetricsF phaseMetrics(phaseFont);
    const double gap = 4;
    const double block = timeMetrics.height() + gap + phaseMetrics.height();
    // Time and phase are centred as one block, so the time sits above the dial's middle and the
    // phase below it.
    const double top = (side - block) / 2;
    const double timeWidth = TabularDigits::width(timeFont, m_face.time);
    painter.setPen(T::text());
    // The point is on the text's baseline, hence the ascent added to the top. The width comes from
    // the same helper that draws, so the centring fits the digits as drawn.
    TabularDigits::draw(painter, QPointF((side - timeWidth) / 2, top + timeMetrics.ascent()), timeFont, m_face.time);
    painter.setFont(phaseFont);
    painter.setPen(m_face.onBreak ? T::accent() : T::secondary());
    // The room left out is the ring's stroke on both sides and 8 pixels more at each end, so a
    // long translated phase is cut with an ellipsis before it meets the ring.
    const QString phase = phaseMetrics.elidedText(m_face.phase, Qt::ElideRight, side - 2 * lineWidth - 16);
    painter.drawText(QRectF(0, top + timeMetrics.height() + gap, side, phaseMetrics.height()), Qt::AlignHCenter, phase);
}

// ---------------------------------------------------------------- length chip

FocusLengthChip::FocusLengthChip(int minutes, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_minutes(minutes) {
    setCheckable(true);
    setChecked(selected);
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
    //: A length preset of the focus timer, in minutes, as in "25m".
    setText(tr("%1m").arg(minutes));
    // Without this a screen reader would read the short "25m" instead of "25 minutes".
    setAccessibleName(minutesText(minutes));
}

void FocusLengthChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? T::text() : T::elevated());
    const QRectF bounds(rect());
    painter.drawPath(roundedBar(bounds, bounds.height() / 2));
    const QFont font = T::font(selected ? T::Font::headline : T::Font::callout);
    const QFontMetricsF metrics(font);
    // The chosen chip has another font, so the width is measured with the font picked above; the
    // text would sit off centre otherwise.
    const double textWidth = TabularDigits::width(font, text());
    painter.setPen(selected ? T::notch() : T::text());
    TabularDigits::draw(painter,
                        QPointF((bounds.width() - textWidth) / 2,
                                (bounds.height() - metrics.height()) / 2 + metrics.ascent()),
                        font, text());
}

// ---------------------------------------------------------------- cycle

FocusCycleRow::FocusCycleRow(qint64 done, qint64 total, QWidget* parent)
    : QWidget(parent), m_done(done), m_total(total) {
    setAccessibleRole(this, QAccessible::StaticText);
    //: Screen-reader label of the pomodoro's cycle: done and total focus sessions.
    setAccessibleName(tr("%1 of %2 focus sessions before a long break").arg(done).arg(total));
    // The counts are set once, in the constructor, so the size hint stays valid for the row's
    // life; new counts need a new row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString FocusCycleRow::text() const {
    //: The pomodoro's cycle: focus sessions done of those before a long break.
    return tr("%1 of %2 before a long break").arg(m_done).arg(m_total);
}

QSize FocusCycleRow::sizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::callout));
    // Capsules with gaps of 4 between them: a total of 4 gives four widths plus 12. The 8 added
    // below is the gap before the text. paintEvent() has to advance by the same amounts or the
    // text is cut off.
    const double capsules = m_total * capsuleWidth + std::max<qint64>(m_total - 1, 0) * 4;
    return {int(std::ceil(capsules + 8 + metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void FocusCycleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = height() / 2.0;
    double x = 0;
    for (qint64 i = 0; i < m_total; ++i) {
        // The finished sessions come first: with 2 of 4 done, capsules 0 and 1 are bright and the
        // other two dim.
        painter.setBrush(i < m_done ? T::text() : T::white(1, 0.14));
        painter.drawPath(roundedBar(QRectF(x, middle - capsuleHeight / 2, capsuleWidth, capsuleHeight), 3));
        x += capsuleWidth + 4;
    }
    // The loop leaves a gap of 4 after the last capsule, so 4 more make the 8 that sizeHint()
    // counts. With no capsules there is no such gap and the full 8 is added.
    x += 8 - (m_total > 0 ? 4 : 0);
    painter.setFont(T::font(T::Font::callout));
    painter.setPen(T::secondary());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---------------------------------------------------------------- week bars

FocusWeekBars::FocusWeekBars(const QList<FocusHistory::DayMinutes>& days, const Calendar& calendar, QWidget* parent)
    : QWidget(parent), m_days(days), m_calendar(calendar) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::List);
    // Each day is read on its own: "Tuesday, 25 minutes".
    for (qsizetype i = 0; i < m_days.size(); ++i) {
        // The cells paint nothing; they exist to give each day its own accessible element, while
        // paintEvent() draws all the bars on the parent.
        auto* cell = new QWidget(this);
        const std::optional<QDate> date = m_calendar.date(m_days[i].day);
        // A day that the calendar cannot turn into a date gets no weekday name, but its minutes
        // are still read.
        const QString weekday = date ? weekdayLocale().dayName(date->dayOfWeek(), QLocale::LongFormat) : QString();
        // Read as "Tuesday, 25 minutes".
        cell->setAccessibleName(weekday + QStringLiteral(", ") + minutesText(m_days[i].minutes));
        setAccessibleRole(cell, QAccessible::StaticText);
        // Uses the same step per day as paintEvent(), so each cell lies over its own bar; change
        // the two together.
        cell->setGeometry(int(i * (barWidth + spacing)), 0, int(barWidth), int(height));
    }
    setFixedSize(sizeHint());
}

// The number of minutes that fills the full bar height. The floor of 25 keeps a quiet week looking
// quiet: a best day of 10 reaches 10 / 25, or 40%, of the tallest bar, while a best day of 50 sets
// the scale to 50. It also means that barHeights() never divides by zero.
double FocusWeekBars::ceiling() const {
    qint64 best = 0;
    for (const auto& day : m_days)
        best = std::max(best, day.minutes);
    return best > 25 ? double(best) : 25.0;
}

QList<double> FocusWeekBars::barHeights() const {
    QList<double> heights;
    const double top = ceiling();
    // Days with little or no focus are raised to the shortest height, so each day keeps a visible
    // stub. With a best day of 50, a day of 25 gets half the tallest height unless that is below
    // the shortest.
    for (const auto& day : m_days)
        heights.append(std::max(double(day.minutes) / top * tallest, shortest));
    return heights;
}

QSize FocusWeekBars::sizeHint() const {
    const qsizetype count = m_days.size();
    // There is one gap fewer than there are bars; the max keeps an empty list from giving a
    // negative width.
    return {int(count * barWidth + std::max<qsizetype>(count - 1, 0) * spacing), int(height)};
}

void FocusWeekBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont caption = T::font(T::Font::caption);
    const QFontMetricsF metrics(caption);
    const double labelTop = height - metrics.height();
    const double baseline = labelTop - 4;
    const QList<double> heights = barHeights();
    for (qsizetype i = 0; i < m_days.size(); ++i) {
        const double x = i * (barWidth + spacing);
        // The last entry is taken for today, so the list must run from the oldest day to the
        // newest.
        const bool today = i == m_days.size() - 1;
        const QColor fill = today ? T::text() : T::white(1, m_days[i].minutes > 0 ? 0.42 : 0.10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPath(roundedBar(QRectF(x, baseline - heights[i], barWidth, heights[i]), 6));
        const std::optional<QDate> date = m_calendar.date(m_days[i].day);
        const QString narrow = date ? weekdayLocale().dayName(date->dayOfWeek(), QLocale::NarrowFormat) : QString();
        painter.setFont(caption);
        painter.setPen(T::tertiary());
        // The label box reaches 4 pixels past the bar on both sides, leaving room for a letter
        // wider than the bar.
        painter.drawText(QRectF(x - 4, labelTop, barWidth + 8, metrics.height()), Qt::AlignHCenter, narrow);
    }
}

// ---------------------------------------------------------------- pane

FocusPane::FocusPane(FocusTimerController& focus, NoiseController* noise, QWidget* parent, Clock clock,
                     Calendar calendar, std::shared_ptr<TimerSource> timers)
    : QWidget(parent),
      m_focus(focus),
      m_noise(noise),
      m_clock(clock ? std::move(clock) : Clock(&WallClockTimer::now)),
      m_calendar(std::move(calendar)) {
    setObjectName(QStringLiteral("modulePane-focus"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(8);

    // The holder stays in the header for good, so rebuildPicker() can swap the picker inside it
    // without building a new header.
    m_pickerHolder = new QWidget(this);
    auto* pickerLayout = new QHBoxLayout(m_pickerHolder);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    //: Title of the Focus pane.
    m_header = new PaneHeader(PaneHeading{tr("Focus"), QString()}, m_pickerHolder, this);
    layout->addWidget(m_header);

    // This slot, m_columnSlot and m_controls start empty; rebuildBody() clears and fills them
    // while the layouts themselves stay in place.
    m_bannerSlot = new QVBoxLayout();
    m_bannerSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bannerSlot);

    auto* main = new QHBoxLayout();
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(20);
    m_dial = new FocusDial(this);
    main->addWidget(m_dial, 0, Qt::AlignTop);
    m_columnSlot = new QVBoxLayout();
    m_columnSlot->setContentsMargins(0, 0, 0, 0);
    m_columnSlot->setSpacing(20);
    main->addLayout(m_columnSlot, 1);
    layout->addLayout(main);

    layout->addSpacing(4);
    m_controls = new QHBoxLayout();
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(8);
    layout->addLayout(m_controls);
    layout->addStretch(1);

    m_driver = new ScheduleDriver(m_clock, std::move(timers), this);
    connect(m_driver, &ScheduleDriver::tick, this, [this](double at) { updateDial(at, !reduceMotion(this)); });
    connect(&m_focus, &FocusTimerController::changed, this, &FocusPane::scheduleRefresh);
    // Called directly, not queued, so the pane is complete when the constructor returns.
    refresh();
}

FocusPane::~FocusPane() = default;

// With 25 minutes today and 3 active days this gives "25 min today · 3 of the last 7 days". The
// second part is left out for one active day or none.
QString FocusPane::status(const FocusHistory& history, double now, const Calendar& calendar) {
    const qint64 today = history.minutesToday(now, calendar);
    const qint64 active = history.activeDays(7, now, calendar);
    QString line = today != 0
                       //: Status of the Focus pane: focus minutes today.
                       ? tr("%n min today", nullptr, int(std::min<qint64>(today, INT_MAX)))
                       //: Status of the Focus pane when no focus session ended today.
                       : tr("No focus yet today");
    if (active > 1)
        //: Status of the Focus pane: on how many of the last seven days there was focus.
        line += QStringLiteral(" · ") + tr("%n of the last 7 days", nullptr, int(active));
    return line;
}

// The pomodoro names its phase even when idle, adding a note while paused. The other modes have no
// phase and name their state instead: the mode's title while running, otherwise "Paused" or
// "Ready".
QString FocusPane::phaseLabel(const FocusTimer& timer) {
    const FocusMode mode = timer.selected();
    const FocusClock::State state = timer.clock(mode).state();
    if (mode == FocusMode::pomodoro) {
        const QString phase = title(timer.phase());
        //: Appended to the pomodoro's phase on the dial while it is paused.
        return state == FocusClock::State::paused ? phase + tr(" · paused") : phase;
    }
    switch (state) {
    case FocusClock::State::running:
        return modeTitle(mode);
    case FocusClock::State::paused:
        //: The dial's label while the timer or the stopwatch is paused.
        return tr("Paused");
    case FocusClock::State::idle:
        //: The dial's label while the timer or the stopwatch has not started.
        return tr("Ready");
    }
    return {};
}

// A single completion needs no count. The number itself goes in as n so that a translation can
// choose its plural form, while the visible %1 is the label, which may be capped.
std::optional<QString> FocusPane::completionCount(const FocusCompletionReceipt& receipt) {
    if (receipt.count < 2)
        return std::nullopt;
    //: The completion banner's count of finished phases; %1 is the count or "99+".
    return tr("%1 completions", nullptr, int(receipt.count)).arg(receipt.countLabel());
}

QString FocusPane::chartAccessory(const QList<FocusHistory::DayMinutes>& days) {
    // Stays 0 for an empty list as well as for days without focus, so both end in "Nothing yet".
    qint64 best = 0;
    for (const auto& day : days)
        best = std::max(best, day.minutes);
    if (best < 1)
        //: The focus chart's note when the last seven days hold no focus.
        return tr("Nothing yet");
    //: The focus chart's best day, in minutes, as in "Best 40m".
    return tr("Best %1m").arg(best);
}

void FocusPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // refresh() does not start the schedule while the pane is hidden, so a clock started in the
    // meantime gets its ticks from here.
    runSchedule();
}

void FocusPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden pane needs no ticks; the clock itself is in the controller and does not depend on
    // them.
    m_driver->stop();
    m_scheduleRunning = false;
}

void FocusPane::scheduleRefresh() {
    // Coalesced: a catch-up reports several changes in one turn.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Runs once control is back in the event loop, so a button is not replaced while its own click
    // handler is still running. With the pane as context, the call is dropped if the pane is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change reported during the refresh queues another one
        // instead of being lost.
        m_refreshQueued = false;
        refresh();
    });
}

void FocusPane::refresh() {
    m_header->setHeading(PaneHeading{tr("Focus"), status(m_focus.history(), now(), m_calendar)});
    rebuildPicker();
    rebuildBody();
    updateDial(now(), !reduceMotion(this));
    // Direct children are enough, since showing a widget also shows those inside it that were not
    // hidden on purpose. The attribute tested below marks widgets that were shown or hidden
    // explicitly, and these are left as they are.
    if (isVisible()) {
        // New parts appear now, not a turn later (as layouts would show them).
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        runSchedule();
    }
}

void FocusPane::runSchedule() {
    // Only the selected mode's clock asks for ticks. One that runs in another mode appears as a
    // badge on the picker, which needs no regular update.
    const bool running = m_focus.timer().isRunning(m_focus.timer().selected());
    GatedSchedule schedule;
    if (running)
        schedule.interval = 1.0;
    m_driver->run(schedule, now());
    m_scheduleRunning = running;
}

void FocusPane::updateDial(double at, bool animate) {
    const FocusTimer& timer = m_focus.timer();
    const FocusMode mode = timer.selected();
    FocusDial::Face face;
    // Time left is rounded up, so a 25 minute countdown still reads 25:00 with 1499.6 seconds
    // left, and zero appears only when nothing remains. The stopwatch's elapsed time is passed on
    // unrounded.
    const double value = mode == FocusMode::stopwatch ? timer.elapsed(mode, at) : std::ceil(timer.remaining(mode, at));
    face.time = ElapsedFormat::text(value, true);
    face.phase = phaseLabel(timer);
    // Other modes leave the progress empty, and the dial then draws its faint track without an
    // arc.
    if (countsDown(mode))
        face.progress = timer.progress(mode, at);
    // Any pomodoro phase other than focus counts as a break. The mode is tested too, because the
    // pomodoro may be in a break while another mode is on the dial.
    face.onBreak = mode == FocusMode::pomodoro && timer.phase() != FocusPhase::focus;
    m_dial->setFace(face, animate);
}

void FocusPane::rebuildPicker() {
    const FocusTimer& timer = m_focus.timer();
    QList<bool> badges;
    // The selected mode gets no badge, as the dial already shows its clock. Starting the timer and
    // then choosing the stopwatch turns the timer's entry true.
    for (const FocusMode mode : kAllFocusModes)
        badges.append(mode != timer.selected() && timer.isRunning(mode));
    const QVariant selection = QVariant::fromValue(int(timer.selected()));
    // With the same badges the existing picker is kept and only its selection moves.
    if (m_picker && badges == m_pickerBadges) {
        m_picker->setSelection(selection);
        return;
    }
    // Badges are fixed per picker, so a change of them builds a new one.
    m_pickerBadges = badges;
    retireWidget(m_picker);
    QList<QVariant> options;
    for (const FocusMode mode : kAllFocusModes)
        options.append(QVariant::fromValue(int(mode)));
    const auto titleOf = [](const QVariant& option) { return modeTitle(FocusMode(option.toInt())); };
    // The mode's number serves as the index into badges, so kAllFocusModes has to list the modes
    // by rising value from 0. The list is captured by value because the picker may call this after
    // the function has returned.
    const auto badgeOf = [badges](const QVariant& option) -> std::optional<QString> {
        //: Badge of a mode picker segment whose clock runs while another mode is shown.
        return badges.value(option.toInt()) ? std::optional(tr("running")) : std::nullopt;
    };
    //: Accessibility label of the Focus pane's mode picker.
    m_picker = new QuillmoorSegmented(tr("Focus mode"), options, selection, titleOf, badgeOf, m_pickerHolder);
    m_pickerHolder->layout()->addWidget(m_picker);
    // The picker sits inside the holder, so the loop in refresh() over the pane's direct children
    // does not reach it and it is shown here.
    if (m_pickerHolder->isVisible())
        m_picker->show();
    connect(m_picker, &QuillmoorSegmented::selectionChanged, this,
            [this](const QVariant& option) { m_focus.select(FocusMode(option.toInt())); });
}

void FocusPane::rebuildBody() {
    const FocusTimer& timer = m_focus.timer();
    const FocusMode mode = timer.selected();
    const FocusClock::State state = timer.clock(mode).state();

    // Banner.
    retireLayoutItems(m_bannerSlot);
    // These still point at the retired widgets and are set again only if a completion is waiting,
    // so they are cleared first.
    m_banner = nullptr;
    m_bannerTitle = nullptr;
    m_bannerCount = nullptr;
    m_dismiss = nullptr;
    if (const auto& latest = m_focus.receipt().latest) {
        m_banner = new QWidget(this);
        m_banner->setObjectName(QStringLiteral("focusCompletionBanner"));
        auto* row = new QHBoxLayout(m_banner);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.circle"), T::pixelSize(T::Font::callout), T::text(),
                                      m_banner),
                       0, Qt::AlignVCenter);
        m_bannerTitle = plainLabel(latest->title(), T::font(T::Font::callout), T::text(), m_banner);
        row->addWidget(m_bannerTitle, 0, Qt::AlignVCenter);
        if (const std::optional<QString> count = completionCount(m_focus.receipt())) {
            m_bannerCount = plainLabel(*count, T::font(T::Font::callout), T::secondary(), m_banner);
            row->addWidget(m_bannerCount, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        //: Button of the focus completion banner.
        m_dismiss = QuillmoorButton::action(tr("Dismiss"), false, false, m_banner);
        //: Screen-reader label of the focus completion banner's Dismiss button.
        m_dismiss->setAccessibleName(tr("Dismiss focus completions"));
        // Copied into the handler, so the click dismisses the completion this banner shows even if
        // a newer one has arrived before the next rebuild.
        const QUuid id = latest->id;
        connect(m_dismiss, &QAbstractButton::clicked, this, [this, id] { m_focus.dismissCompletion(id); });
        row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
        m_bannerSlot->addWidget(m_banner);
    }

    // The column beside the dial.
    retireLayoutItems(m_columnSlot);
    m_chips.clear();
    m_cycle = nullptr;
    // The presets are offered only before the timer starts; while it runs or is paused the column
    // holds just the chart.
    if (mode == FocusMode::timer && state == FocusClock::State::idle) {
        auto* section = new QWidget(this);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        //: Section of the Focus pane: the timer's length presets.
        column->addWidget(new ModuleSectionLabel(tr("Length"), std::nullopt, nullptr, section));
        auto* grid = new QGridLayout();
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(8);
        // The duration is in seconds and the division drops the rest: 1500 and 1530 both select
        // the 25 minute chip. A length that matches no preset leaves all chips unselected.
        const qint64 wholeMinutes = qint64(timer.timerDuration() / 60);
        int index = 0;
        for (const int minutes : lengthPresets) {
            auto* chip = new FocusLengthChip(minutes, minutes == wholeMinutes, section);
            // A click on a checkable button flips it, so the chosen chip would lose its mark. The
            // refresh builds the chips again from the timer's real length, and the queue merges it
            // with one the controller may trigger.
            connect(chip, &QAbstractButton::clicked, this, [this, minutes] {
                m_focus.setTimerMinutes(minutes);
                // A click on the chosen chip changes nothing; it stays chosen.
                scheduleRefresh();
            });
            // Four chips to a row: index 5, the sixth preset, lands in row 1, column 1.
            grid->addWidget(chip, index / 4, index % 4);
            m_chips.append(chip);
            ++index;
        }
        // The empty fifth column takes the spare width, which keeps the chips packed to the left.
        grid->setColumnStretch(4, 1);
        column->addLayout(grid);
        m_columnSlot->addWidget(section);
    } else if (mode == FocusMode::pomodoro) {
        auto* section = new QWidget(this);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        //: Section of the Focus pane: the pomodoro's progress toward a long break.
        column->addWidget(new ModuleSectionLabel(tr("This cycle"), std::nullopt, nullptr, section));
        // At least 1, because the next line takes a remainder by it and a configured 0 would
        // divide by zero.
        const qint64 total = std::max<qint64>(timer.configuration().sessionsPerLongBreak, 1);
        // The remainder restarts the row after each full cycle: with 4 sessions per long break, 3
        // shows "3 of 4", 4 shows "0 of 4" and 5 shows "1 of 4".
        m_cycle = new FocusCycleRow(timer.cycleSessions() % total, total, section);
        column->addWidget(m_cycle, 0, Qt::AlignLeft);
        m_columnSlot->addWidget(section);
    }
    const QList<FocusHistory::DayMinutes> days = m_focus.history().minutesByDay(7, now(), m_calendar);
    auto* chart = new QWidget(this);
    auto* chartColumn = new QVBoxLayout(chart);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(8);
    m_chartAccessory = plainLabel(chartAccessory(days), T::font(T::Font::caption), T::tertiary(), chart);
    //: Section of the Focus pane: the bar chart of focus minutes.
    auto* chartLabel = new ModuleSectionLabel(tr("Last 7 days"), std::nullopt, m_chartAccessory, chart);
    chartColumn->addWidget(chartLabel);
    m_bars = new FocusWeekBars(days, m_calendar, chart);
    chartColumn->addWidget(m_bars, 0, Qt::AlignLeft);
    // As wide as its bars (or its caption), so the best day sits over the chart.
    chart->setFixedWidth(std::max(m_bars->sizeHint().width(), chartLabel->sizeHint().width()));
    m_columnSlot->addWidget(chart, 0, Qt::AlignLeft);
    m_columnSlot->addStretch(1);

    // Controls.
    retireLayoutItems(m_controls);
    const bool running = state == FocusClock::State::running;
    //: The Focus pane's main button while the clock runs.
    const QString mainTitle = running ? tr("Pause")
                              //: The Focus pane's main button while the clock has not started.
                              : state == FocusClock::State::idle ? tr("Start")
                                                                 //: The Focus pane's main button while paused.
                                                                 : tr("Resume");
    m_main = QuillmoorButton::action(mainTitle, true, false, this);
    m_main->setSymbol(running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    // Keeps the button's width steady between titles shorter than this, so the buttons beside it
    // do not shift when the state changes.
    m_main->setMinimumWidth(96);
    m_main->setObjectName(QStringLiteral("focusMainButton"));
    // One handler serves all three titles; what a click does depends on the controller's state at
    // that moment, not on the text shown.
    connect(m_main, &QAbstractButton::clicked, this, [this] { m_focus.toggle(); });
    m_controls->addWidget(m_main);
    //: The Focus pane's button that sets the selected clock back.
    m_reset = QuillmoorButton::action(tr("Reset"), false, false, this);
    m_reset->setEnabled(state != FocusClock::State::idle);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_focus.reset(); });
    m_controls->addWidget(m_reset);
    // Cleared for the modes without phases, where no Skip button is built and the old pointer
    // would refer to a retired widget.
    m_skip = nullptr;
    if (mode == FocusMode::pomodoro) {
        //: The Focus pane's button that ends the pomodoro phase now.
        m_skip = QuillmoorButton::action(tr("Skip"), false, false, this);
        m_skip->setToolTip(tr("End this phase now. A skipped focus session isn’t counted."));
        connect(m_skip, &QAbstractButton::clicked, this, [this] { m_focus.skip(); });
        m_controls->addWidget(m_skip);
    }
    m_controls->addSpacing(12);
    m_controls->addStretch(1);
    m_sound = nullptr;
    // The noise controller is optional, and without it there is no switch. The value is read when
    // the switch is built; as the pane does not listen to the noise controller, a change made
    // elsewhere shows at the next refresh.
    if (m_noise) {
        //: Switch of the Focus pane: play the Sounds noise during focus.
        m_sound = new QuillmoorSwitch(tr("Sound during focus"), m_noise->withFocus(), this);
        m_sound->setToolTip(tr("Play your Sounds noise during focus phases and stop it for breaks"));
        // Connected after the initial value is given to the constructor, so building the switch
        // does not write the setting back.
        connect(m_sound, &QAbstractButton::toggled, this, [this](bool on) {
            if (m_noise)
                m_noise->setWithFocus(on);
        });
        m_controls->addWidget(switchSlot(m_sound));
    }
}

}  // namespace quillmoor

#include "moc_focus_pane.cpp"
