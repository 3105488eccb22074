/*
 * Shows the day's tasks with the cards around them, and turns clicks and typed lines into changes
 * of the plan. The plan lives in the today controller: most edits go through change(), which
 * alters a copy, hands it back and calls refresh(). Controller signals and the curtain ask for the
 * same refresh on a later turn. A refresh throws away the widgets listed in m_built and builds new
 * ones from the stored plan, while the header, the day-plan card, the add row and the step entry
 * are made once and reused. Two flags remember which field had the keyboard, so it can be given
 * back afterwards.
 */
#include "app/views/today/today_pane.h"

#include "core/foundation/count_text.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/today_controller.h"
#include "app/views/today/day_plan_card.h"
#include "app/views/today/today_pane_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/wrapped_lines.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace T = QuillmoorTheme;

namespace {

// Without a loaded translation the English text comes back unchanged, so a placeholder such as %1
// in it is still there for the caller's arg().
QString todayText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QLabel* label(const QString& content, T::Font font, const QColor& color, QWidget* parent, bool wraps = false) {
    auto* view = new QLabel(content, parent);
    view->setFont(T::font(font));
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    view->setWordWrap(wraps);
    // A label guesses rich text by default; with plain text a task typed as "<b>milk</b>" shows
    // exactly those characters.
    view->setTextFormat(Qt::PlainText);
    return view;
}

// A symbol drawn in an 18-wide frame beside a card's text, left out of the reading order.
QWidget* cardGlyph(const QString& symbol, QWidget* parent) {
    auto* glyph = new SymbolView(symbol, 15, T::secondary(), parent);
    glyph->setFixedSize(18, 18);
    hideFromAccessibility(glyph);
    return glyph;
}

// A plain text field: no frame or fill of its own, white text, tertiary placeholder.
QLineEdit* plainField(T::Font font, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(T::font(font));
    QPalette palette = field->palette();
    // The fill is cleared through the palette, so the card or outline behind the field shows
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::PlaceholderText, T::tertiary());
    palette.setColor(QPalette::Highlight, T::withOpacity(T::accent(), 0.5));
    field->setPalette(palette);
    // Has an effect on macOS alone, where the system's focus ring would otherwise be drawn inside
    // the row's own outline.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

// A card on the pane surface with 12 inside on every side and 8 below it.
QWidget* card(QWidget* content, QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    // The 8 below belongs to the returned widget because the area's layout has no spacing; the gap
    // goes away together with the card.
    outerLayout->setContentsMargins(0, 0, 0, 8);
    auto* surface = new QuillmoorSurface(14, outer);
    auto* inner = new QVBoxLayout(surface);
    inner->setContentsMargins(12, 12, 12, 12);
    // The content arrives without a parent. From here the outer widget owns the surface and the
    // surface owns the content, so refresh() can drop a whole card by deleting the one widget it
    // keeps in m_built.
    content->setParent(surface);
    inner->addWidget(content);
    outerLayout->addWidget(surface);
    return outer;
}

}  // namespace

// ---------------------------------------------------------------- texts

PaneHeading TodayPane::heading(const TodayPlan& plan, bool curtained) {
    // Title and status are chosen separately: the title counts, the status says what to do next.
    // It takes the plan as an argument and reads no pane state, so the caller decides whether the
    // curtain applies.
    PaneHeading heading;
    if (plan.allDone())
        heading.title = todayText("All done");
    else if (plan.tasks().isEmpty())
        heading.title = todayText("Today");
    else
        //: Today pane heading: tasks done of the day's tasks, as in "2 of 3 done".
        heading.title = QCoreApplication::translate("Quillmoor", "%1 of %2 done")
                            .arg(plan.doneCount())
                            .arg(plan.tasks().size());
    // The most specific text wins. A current task "Write report" whose next open step is "Open the
    // document" gives "Now: Open the document"; with no open step it gives "Now: Write report".
    // Under the curtain the placeholder replaces both.
    if (const std::optional<TodayPlan::Task> current = plan.current()) {
        QString now;
        if (curtained)
            now = Curtain::placeholder();
        else if (const std::optional<TodayPlan::Step> step = current->nextStep())
            now = step->title;
        else
            now = current->title;
        //: Today pane status: what the user is on now.
        heading.status = QCoreApplication::translate("Quillmoor", "Now: %1").arg(now);
    } else if (plan.allDone()) {
        heading.status = todayText("Anything else today is a bonus");
    } else if (!plan.tasks().isEmpty()) {
        // Reached when there are tasks, at least one is open and none is current.
        heading.status = todayText("Choose what you’re on now");
    } else {
        heading.status = todayText("Pick up to three things that would make today good");
    }
    return heading;
}

QString TodayPane::rowLabel(const TodayPlan::Task& task, int number, bool current, bool curtained) {
    // Done outranks current, and an open task that isn't current gets no suffix. Title and suffix
    // go into one two-argument arg() call, which fills both places in a single pass, so a title
    // that itself contains "%3" is read as typed.
    QString suffix;
    if (task.isDone())
        suffix = todayText(", done");
    else if (current)
        suffix = todayText(", now");
    //: Screen-reader label of a task row: its number, its title and ", done" or ", now".
    return QCoreApplication::translate("Quillmoor", "Task %1: %2%3")
        .arg(number)
        .arg(curtained ? Curtain::placeholder() : task.title, suffix);
}

// An empty result means the task has no steps; taskRow() then has room for its "Now" line instead.
std::optional<QString> TodayPane::stepProgress(const TodayPlan::Task& task, bool curtained) {
    if (task.steps.isEmpty())
        return std::nullopt;
    const auto done = std::count_if(task.steps.begin(), task.steps.end(), [](const auto& step) { return step.done; });
    //: Progress of a task's steps, as in "1 of 3 steps"; %n is the number of steps.
    QString line = countText("Quillmoor", "%1 of %n step(s)", task.steps.size()).arg(done);
    // The curtain hides the step's title but not the count: "1 of 3 steps" stays, " · next: …" is
    // left off. The latter is also missing once no step is open.
    if (const std::optional<TodayPlan::Step> next = task.nextStep(); next && !curtained)
        //: Follows the step count; the placeholder is the next open step.
        line += QCoreApplication::translate("Quillmoor", " · next: %1").arg(next->title);
    return line;
}

// ---------------------------------------------------------------- pane

TodayPane::TodayPane(ModuleCenter& modules, QWidget* parent) : QWidget(parent), m_modules(modules) {
    setObjectName(u"modulePane-today"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Holds the header's two buttons. refresh() shows or hides each of them, and the holder too
    // when neither is wanted.
    m_accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(m_accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(8);
    m_mic = QuillmoorButton::icon(u"mic"_s, 28, m_accessory);
    m_mic->setObjectName(u"todayPlanWithVoice"_s);
    m_mic->setToolTip(todayText("Plan with voice"));
    m_mic->setAccessibleName(todayText("Plan with voice"));
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_modules.dayPlanner().start(); });
    accessoryLayout->addWidget(iconButtonSlot(m_mic, true));
    m_focusButton = QuillmoorButton::action(todayText("Focus"), true, false, m_accessory);
    m_focusButton->setObjectName(u"todayFocus"_s);
    m_focusButton->setSymbol(u"timer"_s);
    connect(m_focusButton, &QAbstractButton::clicked, this, [this] { m_modules.focusOnCurrentTask(); });
    accessoryLayout->addWidget(m_focusButton);
    // A starting value for the header; the refresh() that ends the constructor sets the heading
    // again with the curtain's real state.
    m_header = new PaneHeader(heading(m_modules.today().plan(), false), m_accessory, this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);

    m_area = new QWidget(this);
    m_area->setObjectName(u"todayDayPlanArea"_s);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_areaLayout->setSpacing(0);
    // The day-plan card holds the top of the area while planning; it lives as long as the
    // pane, so what is typed into it survives the pane's rebuilds.
    m_dayPlanCard = new DayPlanCard(m_modules.dayPlanner(), m_area);
    // Hidden until refresh() finds a conversation or a lead-in.
    m_dayPlanCard->hide();
    m_areaLayout->addWidget(m_dayPlanCard);
    layout->addWidget(m_area);

    // Must exist before makeAddField() and makeStepEntry(), which make their widgets children of
    // it.
    m_listContent = new QWidget();
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    m_addRow = makeAddField();
    m_stepEntry = makeStepEntry();
    auto* scroll = new ModuleScroll(m_listContent, this);
    // The scroll reaches 8 beyond the pane's edges, so its content lines up with the header.
    m_frame = new BleedFrame(scroll, ModuleScroll::sidePadding, this);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An explicit minimum replaces the frame's own minimum size hint, so a low pane squeezes the
    // list instead of being forced taller by it.
    m_frame->setMinimumHeight(1);
    layout->addWidget(m_frame, 1);
    // The list's new height reaches the pane's measure through the frame that holds it.
    m_listContent->installEventFilter(this);

    // These sources may signal together, for one action or several; scheduleRefresh() folds them
    // into one rebuild.
    connect(&m_modules.today(), &TodayController::planChanged, this, &TodayPane::scheduleRefresh);
    connect(&m_modules.focus(), &FocusTimerController::changed, this, &TodayPane::scheduleRefresh);
    connect(&m_modules.dayPlanner(), &DayPlanVoiceController::changed, this, &TodayPane::scheduleRefresh);
    m_curtain.follow([this] { scheduleRefresh(); });
    // Stays last, since it uses the header, the card, both entries and the frame created above.
    refresh();
}

// The one clock for the pane: the times handed to plan operations and the check-in and wrap-up
// tests come from here.
double TodayPane::now() const {
    return m_modules.now();
}

// A change arrives while a button of the old rows is still handling its click, so the
// rows are rebuilt on the next turn; the pane's own actions refresh at once.
void TodayPane::scheduleRefresh() {
    // Three signals in the same turn queue one refresh: the first sets the flag, the other two
    // return here.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Passing the pane as context drops the queued call if the pane is destroyed first. A direct
    // refresh in the meantime doesn't cancel it; the rebuild is then simply repeated.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Runs one edit on the plan. The operation receives a copy and answers whether it should be
// stored: on false the controller's plan stays as it was. The refresh follows either way, so the
// rows show what is really stored.
template <typename Operation>
void TodayPane::change(Operation apply) {
    TodayPlan plan = m_modules.today().plan();
    if (apply(plan))
        m_modules.today().setPlan(std::move(plan));
    refresh();
}

void TodayPane::refresh() {
    // Cleared before any work, so a change that is signalled during the rebuild can queue another
    // refresh rather than being swallowed.
    m_refreshQueued = false;
    // Hiding and reparenting the entries takes the keyboard away from their fields. With this flag
    // set eventFilter() ignores those moves; otherwise they would reset the focus flags and
    // applyFocus() would have nothing to restore.
    m_rebuilding = true;
    const TodayPlan& plan = m_modules.today().plan();
    const bool hidden = m_curtain.hides();
    m_header->setHeading(heading(plan, hidden));

    const DayPlanVoiceController& planner = m_modules.dayPlanner();
    // rebuildArea() makes the same test and the two must agree, or the check-in card could appear
    // along with the day-plan card.
    const bool planning = planner.hasConversation() || planner.inLeadIn();
    const std::optional<TodayPlan::Task> current = plan.current();
    m_mic->setVisible(!planning);
    m_dayPlanCard->setVisible(planning);
    // Focus is offered while there is a current task and no pomodoro is running.
    const bool focus = current && !m_modules.focus().timer().isRunning(FocusMode::pomodoro);
    m_focusButton->setVisible(focus);
    if (current)
        m_focusButton->setToolTip(hidden ? todayText("Start a focus session on what you’re on now")
                                         //: Help of the Focus button; the placeholder is the current task.
                                         : QCoreApplication::translate("Quillmoor", "Start a focus session on “%1”")
                                               .arg(current->title));
    // Without a control to show, the header takes no room.
    const bool accessory = !planning || focus;
    // Outside planning the mic is there, so the accessory shows even without Focus. During
    // planning it depends on Focus alone: with no current task both buttons are hidden and the
    // header collapses.
    m_accessory->setVisible(accessory);
    m_header->layout()->setContentsMargins(0, 0, 0, accessory ? 16 : 0);
    if (accessory) {
        // Undoes setFixedHeight(0), which pins the minimum as well as the maximum. Lifting both
        // lets the header regain its natural height when planning ends.
        m_header->setMinimumHeight(0);
        m_header->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_header->setFixedHeight(0);
    }

    for (const QPointer<QWidget>& old : std::as_const(m_built)) {
        if (!old)
            continue;
        // change() often gets here from inside the click of a button in one of these old widgets.
        // Deleting that button now would pull it away beneath its own signal, so it is hidden at
        // once, which also frees its room in the layout, and deleted later.
        old->hide();
        old->deleteLater();
    }
    m_built.clear();
    rebuildArea(plan, hidden);
    rebuildList(plan, hidden);
    // Shown now rather than by their layouts' next turn, so focus can move into them at once.
    for (const QPointer<QWidget>& built : std::as_const(m_built))
        built->show();
    // Dropped before applyFocus(), so the focus changes made there are recorded like the user's:
    // if the step field takes over from the add field, the add field's flag falls.
    m_rebuilding = false;
    applyFocus();
    m_frame->updateGeometry();
}

// Keyboard focus the user moves is the pane's focus state; moves made while the rows are
// rebuilt are not.
bool TodayPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listContent && event->type() == QEvent::LayoutRequest)
        m_frame->updateGeometry();
    // Moving from the add field to the step field arrives as two events: the FocusOut clears
    // m_fieldFocused, then the FocusIn sets m_stepFocused. The event types tested here are also
    // what makes the cast below valid.
    if (!m_rebuilding && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool in = event->type() == QEvent::FocusIn;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing the window or opening a menu keeps the field's focus for when it comes back.
        if (in || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)) {
            if (watched == m_addField)
                m_fieldFocused = in;
            else if (watched == m_stepField)
                m_stepFocused = in;
        }
    }
    // The filter just observes; the base class lets the event go on to the field, which still
    // needs it for its cursor.
    return QWidget::eventFilter(watched, event);
}

// The add field wins if both flags are set. Asking for visibility relative to the pane works even
// while the pane itself is off screen, and it skips an add row hidden by a full plan or a step
// entry with no open breakdown.
void TodayPane::applyFocus() {
    if (m_fieldFocused && m_addRow->isVisibleTo(this))
        m_addField->setFocus(Qt::OtherFocusReason);
    else if (m_stepFocused && m_stepEntry->isVisibleTo(this))
        m_stepField->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- day-plan area

void TodayPane::rebuildArea(const TodayPlan& plan, bool hidden) {
    const DayPlanVoiceController& planner = m_modules.dayPlanner();
    // While the day plan runs, its card holds this place and nothing else shows here.
    if (planner.hasConversation() || planner.inLeadIn())
        return;
    const double at = now();
    const Calendar& calendar = m_modules.calendar();
    // This test and the wrap-up test are independent; if both hold, the check-in card stands above
    // the wrap-up card because it is added first.
    if (plan.needsCheckIn(at, checkInHour, calendar)) {
        QWidget* view = checkInCard(TodayController::greeting(calendar.hour(at)), m_area);
        m_areaLayout->addWidget(view);
        m_built << view;
    }
    // wrapUpCard() appends to this list. Without the clear, two open tasks would give four chips
    // after the second refresh.
    m_wrapUpTasks.clear();
    // The chips spell out task titles, so the card is not built under the curtain.
    if (plan.needsWrapUp(at, wrapUpHour, calendar) && !hidden) {
        QWidget* view = wrapUpCard(plan, m_area);
        m_areaLayout->addWidget(view);
        m_built << view;
    }
}

QWidget* TodayPane::checkInCard(const QString& greeting, QWidget* parent) {
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(cardGlyph(u"sun.max"_s, content), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(12);
    //: The check-in card; %1 greets by the hour ("Good morning", "Good evening").
    column->addWidget(label(todayText("%1. What three things would make today a good day? Small is fine.").arg(greeting),
                            T::Font::body, T::text(), content, true));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(16);
    auto* voice = QuillmoorButton::action(todayText("Plan with voice"), true, false, content);
    voice->setObjectName(u"todayCheckInVoice"_s);
    voice->setSymbol(u"mic"_s);
    connect(voice, &QAbstractButton::clicked, this, [this] { m_modules.dayPlanner().start(); });
    buttons->addWidget(voice);
    auto* later = new QuillmoorTextButton(todayText("Not today"), content);
    later->setObjectName(u"todayNotToday"_s);
    connect(later, &QAbstractButton::clicked, this, [this] {
        // Returns true so that change() stores the copy; without it the postponement would be lost
        // with the copy.
        change([](TodayPlan& plan) {
            plan.postponeCheckIn();
            return true;
        });
    });
    buttons->addWidget(textButtonSlot(later));
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    QWidget* view = card(content, parent);
    view->setObjectName(u"todayCheckIn"_s);
    return view;
}

QWidget* TodayPane::wrapUpCard(const TodayPlan& plan, QWidget* parent) {
    // Finished tasks are left out. Id and title are noted here so that finishWrapUp() works from
    // the same tasks the chips showed.
    for (const TodayPlan::Task& task : plan.tasks())
        if (!task.isDone())
            m_wrapUpTasks.append({task.id, task.title});
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    top->addWidget(cardGlyph(u"moon.stars"_s, content), 0, Qt::AlignTop);
    top->addWidget(label(todayText("Wrap up for today. These come back tomorrow morning unless you let them go."),
                         T::Font::body, T::text(), content, true),
                   1);
    column->addLayout(top);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (const auto& [id, title] : std::as_const(m_wrapUpTasks)) {
        // The choice lives in m_letGo rather than in the chip, because each toggle rebuilds the
        // card and its chips.
        const bool letGo = m_letGo.contains(id);
        auto* chip = new TodayChip(title, letGo ? u"xmark"_s : u"arrow.turn.down.right"_s, true, letGo, content);
        chip->setObjectName(u"todayWrapUpChip"_s);
        chip->setAccessibleName(title);
        chip->setAccessibleDescription(letGo ? todayText("Let go") : todayText("Tomorrow"));
        // The handler keeps its own copy of the id: the name refers to an entry of m_wrapUpTasks,
        // which the next rebuild clears.
        connect(chip, &QAbstractButton::clicked, this, [this, id = id] { toggleLetGo(id); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    chips->addSpacing(8);
    auto* done = QuillmoorButton::action(todayText("Done"), true, false, content);
    done->setObjectName(u"todayWrapUpDone"_s);
    connect(done, &QAbstractButton::clicked, this, &TodayPane::finishWrapUp);
    chips->addWidget(done);
    column->addLayout(chips);
    QWidget* view = card(content, parent);
    view->setObjectName(u"todayWrapUp"_s);
    return view;
}

void TodayPane::toggleLetGo(const QUuid& id) {
    // remove() answers false when the id wasn't in the set, so the first click on a chip adds it
    // and the second takes it out again. The plan is not touched until "Done".
    if (!m_letGo.remove(id))
        m_letGo.insert(id);
    scheduleRefresh();
}

void TodayPane::finishWrapUp() {
    // Collected before change(), whose refresh clears or refills m_wrapUpTasks. With open tasks A,
    // B and C and B let go, the plan receives the titles A and C.
    QStringList keeping;
    for (const auto& [id, title] : std::as_const(m_wrapUpTasks))
        if (!m_letGo.contains(id))
            keeping << title;
    change([&](TodayPlan& plan) {
        plan.wrapUp(keeping);
        return true;
    });
    // Emptied after the kept titles were gathered; any earlier and the tasks let go would count as
    // kept.
    m_letGo.clear();
}

// ---------------------------------------------------------------- task list

void TodayPane::rebuildList(const TodayPlan& plan, bool hidden) {
    // The add field and the step entry outlive the rows: they keep their text and focus.
    m_listLayout->removeWidget(m_addRow);
    m_stepEntry->hide();
    // The entry may still sit inside an old breakdown view that refresh() has already marked for
    // deletion. Taking it back before the event loop runs again keeps the field, and the text in
    // it, from being deleted with that view.
    m_stepEntry->setParent(m_listContent);
    // Counts from 1, as the row's screen-reader label names it.
    int number = 0;
    for (const TodayPlan::Task& task : plan.tasks()) {
        ++number;
        QWidget* row = taskRow(task, number, hidden, m_listContent);
        m_listLayout->addWidget(row);
        m_built << row;
        // At most one task is open for steps, and none under the curtain, where step titles would
        // show. If the task was removed its id matches no row and the entry simply stays hidden.
        if (m_breakingDown == task.id && !hidden) {
            QWidget* steps = breakdown(task, m_listContent);
            m_listLayout->addWidget(steps);
            m_built << steps;
        }
    }
    m_addRow->setVisible(plan.canAdd());
    if (plan.canAdd()) {
        // Removed from the layout at the top and added again here, the row lands beneath the task
        // rows just built.
        m_listLayout->addWidget(m_addRow);
        m_addField->setPlaceholderText(plan.tasks().isEmpty() ? todayText("The one thing that matters most today")
                                                              : todayText("Another thing for today"));
        //: Number the next task would get, of the day's limit, as in "1 of 3".
        m_addCounter->setText(QCoreApplication::translate("Quillmoor", "%1 of %2")
                                  .arg(plan.tasks().size() + 1)
                                  .arg(TodayPlan::limit));
    }
    // A carried-over chip adds a task, so the section needs room in the plan as well as titles to
    // offer.
    if (!plan.carryOver().isEmpty() && plan.canAdd() && !hidden) {
        QWidget* section = carryOverSection(plan, m_listContent);
        m_listLayout->addWidget(section);
        m_built << section;
    }
}

QWidget* TodayPane::makeAddField() {
    auto* outline = new TodayOutline({14, QColor(), T::strongLine(), 0.75, true}, m_listContent);
    outline->setObjectName(u"todayAddRow"_s);
    outline->setFixedHeight(44);
    auto* row = new QHBoxLayout(outline);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    auto* plus = new SymbolView(u"plus.circle"_s, 15, T::tertiary(), outline);
    plus->setFixedSize(18, 18);
    hideFromAccessibility(plus);
    row->addWidget(plus, 0, Qt::AlignVCenter);
    m_addField = plainField(T::Font::body, outline);
    m_addField->setObjectName(u"todayAddField"_s);
    m_addField->setAccessibleName(todayText("New task"));
    // The pane watches the field through this filter; that is how m_fieldFocused follows the
    // keyboard.
    m_addField->installEventFilter(this);
    connect(m_addField, &QLineEdit::returnPressed, this, &TodayPane::submitDraft);
    row->addWidget(m_addField, 1);
    // Empty until rebuildList() writes the count, which it does whenever the row is shown.
    m_addCounter = label(QString(), T::Font::caption, T::tertiary(), outline);
    m_addCounter->setObjectName(u"todayAddCounter"_s);
    row->addWidget(m_addCounter, 0, Qt::AlignVCenter);
    return outline;
}

void TodayPane::submitDraft() {
    // Read before the field is cleared. The field empties whatever add() answers, while the plan
    // is stored only if add() accepts the draft.
    const QString draft = m_addField->text();
    const double at = now();
    m_addField->clear();
    change([&](TodayPlan& plan) { return plan.add(draft, at); });
    // The field stays for the next task and lets go once the third is in.
    m_fieldFocused = m_modules.today().plan().canAdd();
    if (m_fieldFocused)
        m_stepFocused = false;
    else
        m_addField->clearFocus();
    // The refresh inside change() placed the focus by the old flags, so it is applied again with
    // the new ones. With the plan full, the keyboard goes to the step field if that flag is set
    // and its entry is showing.
    applyFocus();
}

QWidget* TodayPane::carryOverSection(const TodayPlan& plan, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(u"todayCarryOver"_s);
    auto* column = new QVBoxLayout(section);
    // 12 above, beyond the list's spacing.
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    auto* dismiss = new QuillmoorTextButton(todayText("Let them go"), section);
    dismiss->setObjectName(u"todayLetThemGo"_s);
    connect(dismiss, &QAbstractButton::clicked, this, [this] {
        change([](TodayPlan& changed) {
            changed.dismissCarryOver();
            return true;
        });
    });
    column->addWidget(new ModuleSectionLabel(todayText("From yesterday"), std::nullopt, dismiss, section));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (const QString& title : plan.carryOver()) {
        auto* chip = new TodayChip(title, u"arrow.turn.down.right"_s, false, false, section);
        chip->setObjectName(u"todayCarryChip"_s);
        chip->setAccessibleName(title);
        // The title is captured by value, because the loop variable refers into a plan that
        // setPlan() will replace.
        connect(chip, &QAbstractButton::clicked, this, [this, title] {
            const double at = now();
            // Here add() itself decides whether the copy is stored, as it does for a typed draft.
            change([&](TodayPlan& changed) { return changed.add(title, at); });
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    return section;
}

// ---------------------------------------------------------------- rows

QWidget* TodayPane::taskRow(const TodayPlan::Task& task, int number, bool hidden, QWidget* parent) {
    const bool done = task.isDone();
    const TodayPlan& plan = m_modules.today().plan();
    // A finished task is not drawn as current, even if the plan still names it as such.
    const bool current = !done && plan.currentID() == task.id;
    TodayOutline::Style style;
    style.radius = 14;
    style.fill = current ? T::withOpacity(T::text(), 0.07) : T::surface();
    style.stroke = current ? T::withOpacity(T::text(), 0.3) : T::strongLine();
    style.lineWidth = 0.6;
    auto* row = new TodayOutline(style, parent);
    row->setObjectName(u"todayTaskRow"_s);
    row->setMinimumHeight(44);
    row->setAccessibleName(rowLabel(task, number, current, hidden));
    setAccessibleRole(row, QAccessible::Grouping);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    // The handlers below hold this copy, not the task reference, which belongs to a plan that may
    // be replaced before the click.
    const QUuid id = task.id;
    auto* circle = new TodayGlyphButton(done ? u"checkmark.circle.fill"_s : u"circle"_s,
                                        done ? T::accent() : T::secondary(), 17, 24, row);
    circle->setObjectName(u"todayTaskCircle"_s);
    // Under the curtain a screen reader hears the placeholder, as the row's label says.
    circle->setAccessibleName(hidden ? Curtain::placeholder() : task.title);
    circle->setAccessibleDescription(done ? todayText("Done") : todayText("Not done"));
    circle->setCheckable(true);
    circle->setChecked(done);
    // Goes straight to the controller without change(), so nothing is rebuilt inside this click;
    // the row is redrawn by the queued refresh when planChanged arrives.
    connect(circle, &QAbstractButton::clicked, this, [this, id] { m_modules.today().toggleTask(id); });
    layout->addWidget(circle, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    if (hidden) {
        auto* bar = new CurtainBar(Curtain::placeholder(), row);
        bar->setObjectName(u"todayTaskTitle"_s);
        // The bar keeps its size; the column still takes the row's free width.
        auto* line = new QHBoxLayout();
        line->addWidget(bar);
        line->addStretch(1);
        titles->addLayout(line);
    } else {
        // A long unbroken word wraps inside itself instead of widening the row past the
        // pane and its buttons out of reach.
        QLabel* title = label(breakableText(task.title), current ? T::Font::headline : T::Font::body,
                              done ? T::tertiary() : T::text(), row, true);
        title->setObjectName(u"todayTaskTitle"_s);
        // Set to the title itself, so a screen reader doesn't get the text that was prepared for
        // wrapping.
        title->setAccessibleName(task.title);
        QFont font = title->font();
        font.setStrikeOut(done);
        title->setFont(font);
        titles->addWidget(title);
    }
    // Step progress takes the line before "Now" does: a current task with steps shows its count,
    // one without steps shows "Now", and any other row has no second line.
    if (const std::optional<QString> progress = stepProgress(task, hidden)) {
        QLabel* line = label(*progress, T::Font::callout, T::secondary(), row);
        line->setObjectName(u"todayTaskProgress"_s);
        // The line doesn't wrap, and a long next step would ask for its full width. Ignoring that
        // wish keeps the row within the pane and cuts the text off instead.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titles->addWidget(line);
    } else if (current) {
        QLabel* line = label(todayText("Now"), T::Font::caption, T::text(), row);
        line->setObjectName(u"todayTaskProgress"_s);
        titles->addWidget(line);
    }
    layout->addLayout(titles, 1);
    layout->addSpacing(8);

    // A finished task keeps just its circle and the remove button; of the open ones, the current
    // task has no "Now" button.
    if (!done) {
        if (!current) {
            auto* focus = new QuillmoorTextButton(todayText("Now"), row);
            focus->setObjectName(u"todayTaskNow"_s);
            focus->setToolTip(todayText("Make this what you’re on now"));
            connect(focus, &QAbstractButton::clicked, this, [this, id] {
                // Read at the click, since the row may have been built long before.
                const double at = now();
                change([&](TodayPlan& changed) {
                    changed.focus(id, at);
                    return true;
                });
            });
            layout->addWidget(focus, 0, Qt::AlignVCenter);
        }
        auto* split = QuillmoorButton::icon(u"square.split.2x2"_s, 24, row);
        split->setObjectName(u"todayTaskBreak"_s);
        split->setToolTip(todayText("Break it into small steps"));
        split->setAccessibleName(todayText("Break into steps"));
        connect(split, &QAbstractButton::clicked, this, [this, id] { toggleBreakdown(id); });
        layout->addWidget(split, 0, Qt::AlignVCenter);
    }
    auto* remove = QuillmoorButton::icon(u"xmark"_s, 24, row);
    remove->setObjectName(u"todayTaskRemove"_s);
    remove->setToolTip(todayText("Remove"));
    remove->setAccessibleName(todayText("Remove task"));
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        const double at = now();
        change([&](TodayPlan& changed) {
            changed.remove(id, at);
            return true;
        });
    });
    layout->addWidget(iconButtonSlot(remove, true), 0, Qt::AlignVCenter);
    return row;
}

void TodayPane::toggleBreakdown(const QUuid& id) {
    // Clicking the open task closes it, clicking another moves the breakdown there: from A, a
    // click on B gives B, and a second click on B gives none.
    m_breakingDown = m_breakingDown == id ? std::nullopt : std::optional(id);
    // One field holds the keyboard: the step field asks for it here.
    m_stepFocused = true;
    m_fieldFocused = false;
    refresh();
}

QWidget* TodayPane::breakdown(const TodayPlan::Task& task, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(u"todayBreakdown"_s);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(42, 4, 12, 4);
    column->setSpacing(8);
    // Without steps the caption, the placeholder and the accessible name all ask for a first step;
    // from the second on they speak of the next.
    const bool first = task.steps.isEmpty();
    QLabel* caption = label(first ? todayText("What’s the very first thing you’d do? Make it two minutes or less.")
                                  : todayText("Steps"),
                            T::Font::caption, T::secondary(), view, true);
    column->addWidget(caption);
    const QUuid taskID = task.id;
    for (const TodayPlan::Step& step : task.steps) {
        auto* row = new TodayStepRow(step.title, step.done, view);
        row->setObjectName(u"todayStep"_s);
        row->setAccessibleName(step.title);
        row->setAccessibleDescription(step.done ? todayText("Done") : todayText("Not done"));
        row->setCheckable(true);
        row->setChecked(step.done);
        // A step is addressed by its own id together with its task's, and both are copied for the
        // handler.
        const QUuid stepID = step.id;
        connect(row, &QAbstractButton::clicked, this, [this, stepID, taskID] {
            const double at = now();
            change([&](TodayPlan& changed) {
                changed.toggleStep(stepID, taskID, at);
                return true;
            });
        });
        column->addWidget(row);
    }
    // At the limit the entry isn't taken into the view and stays hidden, as rebuildList() left it.
    if (task.steps.size() < TodayPlan::stepLimit) {
        m_stepField->setPlaceholderText(first ? todayText("Open the document") : todayText("Then…"));
        //: Screen-reader label of the step field; the placeholder is the task's title.
        const char* name = first ? QT_TRANSLATE_NOOP("Quillmoor", "First step for %1")
                                 : QT_TRANSLATE_NOOP("Quillmoor", "Next step for %1");
        // The name is picked at run time, so its two texts are marked with QT_TRANSLATE_NOOP
        // above; text extraction can't read them from a variable.
        m_stepField->setAccessibleName(QCoreApplication::translate("Quillmoor", name).arg(task.title));
        // Moves the shared entry into this view. The show() below is needed because setParent()
        // hides a widget and rebuildList() had hidden it explicitly, so showing the view would not
        // bring it back.
        m_stepEntry->setParent(view);
        column->addWidget(m_stepEntry);
        m_stepEntry->show();
    }
    return view;
}

QWidget* TodayPane::makeStepEntry() {
    auto* entry = new QuillmoorSurface(10, m_listContent);
    entry->setObjectName(u"todayStepEntry"_s);
    entry->setFixedHeight(28);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_stepField = plainField(T::Font::body, entry);
    m_stepField->setObjectName(u"todayStepField"_s);
    m_stepField->installEventFilter(this);
    connect(m_stepField, &QLineEdit::returnPressed, this, &TodayPane::submitStep);
    row->addWidget(m_stepField, 1);
    // Waits hidden under the list until breakdown() borrows it.
    entry->hide();
    return entry;
}

void TodayPane::submitStep() {
    const QString draft = m_stepField->text();
    // Cleared first, so a line entered while no breakdown is open is dropped rather than kept for
    // another task.
    m_stepField->clear();
    if (!m_breakingDown)
        return;
    const QUuid taskID = *m_breakingDown;
    // The rebuild moves the entry into a new view and so takes the keyboard from it; this flag
    // makes applyFocus() return it, ready for the next step. If the step just added reached the
    // limit, the entry stays hidden and the focus isn't moved there.
    m_stepFocused = true;
    change([&](TodayPlan& plan) {
        plan.addStep(draft, taskID);
        return true;
    });
}

}  // namespace quillmoor

#include "moc_today_pane.cpp"
