#include "app/views/calendar/calendar_pane.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/calendar/calendar_controller.h"
#include "app/platform/desktop_event_source.h"
#include "app/platform/qt_timer_source.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_theme.h"
#include "core/calendar/meeting_link.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace CT = QuillmoorTheme;

namespace {

QString calendarPaneText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

QLabel* calendarPaneLabel(const QString& content, CT::Font font, const QColor& color, QWidget* parent) {
    return plainLabel(content, CT::font(font), color, parent);
}

}  // namespace

CalendarPane::CalendarPane(CalendarController& calendar, QWidget* parent, std::shared_ptr<TimerSource> timers)
    : QWidget(parent), m_calendar(calendar), m_timers(std::move(timers)) {
    if (!m_timers)
        m_timers = std::make_shared<QtTimerSource>(Qt::CoarseTimer);
    setObjectName(u"modulePane-calendar"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Without a calendar application there is nothing to open, and no button.
    QWidget* accessory = nullptr;
    if (m_calendar.canOpenCalendar()) {
        accessory = new QWidget(this);
        auto* accessoryLayout = new QHBoxLayout(accessory);
        accessoryLayout->setContentsMargins(0, 0, 0, 0);
        m_open = QuillmoorButton::icon(u"calendar"_s, 28, accessory);
        m_open->setObjectName(u"calendarOpen"_s);
        m_open->setToolTip(calendarPaneText("Open Calendar"));
        m_open->setAccessibleName(calendarPaneText("Open Calendar"));
        connect(m_open, &QAbstractButton::clicked, this, [this] { m_calendar.openCalendar(); });
        accessoryLayout->addWidget(iconButtonSlot(m_open, true));
    }
    m_header = new PaneHeader({calendarPaneText("Calendar"), {}}, accessory, this);
    layout->addWidget(m_header);
    m_curtain.addNotice(layout);
    m_skipped = calendarPaneLabel({}, CT::Font::callout, CT::secondary(), this);
    m_skipped->setObjectName(u"calendarSkipped"_s);
    m_skipped->setWordWrap(true);
    // Apart from the list below it, which may start with a section label.
    m_skipped->setContentsMargins(0, 0, 0, 8);
    m_skipped->hide();
    layout->addWidget(m_skipped);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    layout->addWidget(m_body, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(u"calendarFooter"_s);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(8);
    footerLayout->addWidget(
        calendarPaneLabel(calendarPaneText("Remind me before"), CT::Font::callout, CT::secondary(), footer), 0,
        Qt::AlignVCenter);
    footerLayout->addStretch(1);
    QList<QVariant> options;
    for (const MeetingReminderLead lead : allMeetingReminderLeads)
        options << QVariant(qint64(toRaw(lead)));
    m_lead = new QuillmoorSegmented(
        calendarPaneText("Remind me before meetings"), options, QVariant(qint64(toRaw(m_calendar.lead()))),
        [](const QVariant& option) {
            return title(meetingReminderLeadFromRaw(option.toLongLong()).value_or(MeetingReminderLead::off));
        },
        {}, footer);
    m_lead->setObjectName(u"calendarLead"_s);
    connect(m_lead, &QuillmoorSegmented::selectionChanged, this, [this](const QVariant& option) {
        if (const auto lead = meetingReminderLeadFromRaw(option.toLongLong()))
            m_calendar.setLead(*lead);
    });
    footerLayout->addWidget(m_lead, 0, Qt::AlignVCenter);
    layout->addWidget(footer);

    m_tick = m_timers->every(tickInterval / 1000.0, [this] { refresh(); });
    connect(&m_calendar, &CalendarController::changed, this, &CalendarPane::scheduleRefresh);
    // Whether a read runs shows only in the empty day's message.
    connect(&m_calendar, &CalendarController::loadingChanged, this, [this] {
        if (m_showsEmpty)
            scheduleRefresh();
    });
    m_curtain.follow([this] { scheduleRefresh(); });
    refresh();
}

QString CalendarPane::timeText(double at) const {
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(qint64(at), m_calendar.calendar().timeZone());
    return timeOfDayText(moment.time());
}

QString CalendarPane::status(const CalendarController& calendar, double at, bool curtained) {
    if (curtained)
        return Curtain::placeholder();
    if (calendar.access() != CalendarController::Access::granted)
        return calendarPaneText("Today’s meetings");
    const QTimeZone zone = calendar.calendar().timeZone();
    return calendar.agenda().status(at, [&](double moment) {
        return timeOfDayText(QDateTime::fromSecsSinceEpoch(qint64(moment), zone).time());
    });
}

namespace {

// The sentence on the first calendar with series cut short, and how many more there are.
QString calendarPaneCutText(const QList<CutSeries>& cut) {
    if (cut.isEmpty())
        return {};
    const CutSeries& first = cut.front();
    QStringList parts;
    if (first.shownOnce == 1)
        //: Calendar pane: a repeating event was cut short and only its first occurrence of the day shows; %1 is its calendar.
        parts << QCoreApplication::translate("Quillmoor", "A repeating event in %1 repeats too often to list; it shows once.")
                     .arg(first.calendar);
    else if (first.shownOnce > 1)
        //: Calendar pane: repeating events were cut short and each shows only its first occurrence of the day; %1 is how many, %2 their calendar.
        parts << QCoreApplication::translate("Quillmoor", "%1 repeating events in %2 repeat too often to list; each shows once.")
                     .arg(QString::number(first.shownOnce), first.calendar);
    if (first.leftOut == 1)
        //: Calendar pane: a repeating event could not be expanded in time and does not show; %1 is its calendar.
        parts << QCoreApplication::translate("Quillmoor", "A repeating event in %1 took too long to expand and is left out.")
                     .arg(first.calendar);
    else if (first.leftOut > 1)
        //: Calendar pane: repeating events could not be expanded in time and do not show; %1 is how many, %2 their calendar.
        parts << QCoreApplication::translate("Quillmoor", "%1 repeating events in %2 took too long to expand and are left out.")
                     .arg(QString::number(first.leftOut), first.calendar);
    if (cut.size() == 2)
        //: Calendar pane: after the first calendar with repeating events cut short, one more calendar has such events.
        parts << QCoreApplication::translate("Quillmoor", "Another calendar has such events.");
    else if (cut.size() > 2)
        //: Calendar pane: after the first calendar with repeating events cut short, how many more calendars have such events.
        parts << QCoreApplication::translate("Quillmoor", "%1 more calendars have such events.").arg(cut.size() - 1);
    return parts.join(u' ');
}

// The sentence on the first calendar with more events than could be kept, and how many more
// such calendars there are.
QString calendarPaneCrowdedText(const QStringList& crowded) {
    if (crowded.isEmpty())
        return {};
    if (crowded.size() == 1)
        //: Calendar pane: a calendar held more events today than are kept; %1 is its name.
        return QCoreApplication::translate("Quillmoor", "%1 holds too many events today; some are left out.")
            .arg(crowded.front());
    //: Calendar pane: calendars held more events today than are kept; %1 is the first one's name, %2 how many more.
    return QCoreApplication::translate("Quillmoor", "%1 and %2 more calendars hold too many events today; some of each are left out.")
        .arg(crowded.front(), QString::number(crowded.size() - 1));
}

}  // namespace

QString CalendarPane::skippedText(const QList<SkippedCalendar>& skipped, int filesLeftOut,
                                  const QList<CutSeries>& cut, const QStringList& crowded) {
    QString leftOut = calendarPaneCrowdedText(crowded);
    if (filesLeftOut > 0)
        //: Calendar pane: the calendar folder holds more files than are read; %1 is how many are read, %2 how many more there are.
        leftOut += (leftOut.isEmpty() ? QString() : QStringLiteral(" ")) +
                   QCoreApplication::translate("Quillmoor", "Only the first %1 calendar files by name are read; %2 more are left out.")
                       .arg(QString::number(DesktopEventSource::fileLimit), QString::number(filesLeftOut));
    const QString cutText = calendarPaneCutText(cut);
    if (!cutText.isEmpty())
        leftOut = leftOut.isEmpty() ? cutText : leftOut + u' ' + cutText;
    if (skipped.isEmpty())
        return leftOut;
    const SkippedCalendar& first = skipped.front();
    QString text;
    switch (first.why) {
    case SkippedCalendar::Why::link:
        //: Calendar pane: a calendar file (or the calendar folder) was not read; %1 is its name.
        text = QCoreApplication::translate("Quillmoor", "Skipped %1: it is a link.").arg(first.name);
        break;
    case SkippedCalendar::Why::tooLarge:
        //: Calendar pane: a calendar file was not read; %1 is its name, %2 the size limit.
        // One .arg() for both: a name such as "x%2.ics" must come out as it is.
        text = QCoreApplication::translate("Quillmoor", "Skipped %1: it is larger than %2 MB.")
                   .arg(first.name, QString::number(DesktopEventSource::fileCap / (1024 * 1024)));
        break;
    case SkippedCalendar::Why::unreadable:
        //: Calendar pane: a calendar file was not read; %1 is its name.
        text = QCoreApplication::translate("Quillmoor", "Skipped %1: it could not be read.").arg(first.name);
        break;
    case SkippedCalendar::Why::tooSlow:
        //: Calendar pane: reading a calendar was stopped at its time limit; %1 is its name.
        text = QCoreApplication::translate("Quillmoor", "Skipped %1: it took too long to read.").arg(first.name);
        break;
    case SkippedCalendar::Why::tooMuchMemory:
        //: Calendar pane: reading a calendar was stopped at its memory limit; %1 is its name.
        text = QCoreApplication::translate("Quillmoor", "Skipped %1: it used too much memory.").arg(first.name);
        break;
    }
    if (skipped.size() > 1)
        //: Calendar pane: after the first skipped calendar, how many more were skipped.
        text += u' ' + QCoreApplication::translate("Quillmoor", "%1 more skipped.").arg(skipped.size() - 1);
    if (!leftOut.isEmpty())
        text += u' ' + leftOut;
    return text;
}

QString CalendarPane::detail(const CalendarEntry& entry, const std::function<QString(double)>& time) {
    QString line = time(entry.start()) + u"–"_s + time(entry.end());
    // A location that is the call link says nothing the Join button does not.
    if (entry.location() && !MeetingLink::find({entry.location()}))
        line += u" · "_s + *entry.location();
    return line;
}

QString CalendarPane::allDayText(const QList<CalendarEntry>& allDay, qsizetype count) {
    // Two lines show a few titles at most; a day of thousands must not be laid out whole.
    count = std::max(count, allDay.size());
    QStringList titles;
    for (const CalendarEntry& entry : allDay.first(std::min<qsizetype>(allDay.size(), allDayLimit))) {
        QString title = entry.title();
        if (title.size() > allDayTitleCap) {
            title.truncate(title.at(allDayTitleCap - 1).isHighSurrogate() ? allDayTitleCap - 2 : allDayTitleCap - 1);
            title += u'…';
        }
        titles << title;
    }
    if (count > allDayLimit)
        //: Calendar pane: after the all-day titles shown; %1 is how many more all-day events there are.
        titles << QCoreApplication::translate("Quillmoor", "+%1 more").arg(count - allDayLimit);
    return titles.join(u" · "_s);
}

// A change can arrive while a Join button of the old rows handles its click, so the
// rows are rebuilt on the next turn.
void CalendarPane::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void CalendarPane::refresh() {
    m_refreshQueued = false;
    const double at = m_calendar.now();
    const bool hidden = m_curtain.hides();
    m_header->setHeading({calendarPaneText("Calendar"), status(m_calendar, at, hidden)});
    const QString skipped = hidden ? QString()
                                   : skippedText(m_calendar.skipped(), m_calendar.filesLeftOut(),
                                                 m_calendar.cutSeries(), m_calendar.crowded());
    m_skipped->setText(skipped);
    m_skipped->setVisible(!skipped.isEmpty());
    m_lead->setSelection(QVariant(qint64(toRaw(m_calendar.lead()))));
    retireLayoutItems(m_bodyLayout);
    m_showsEmpty = false;
    QWidget* body = buildBody(at, hidden);
    m_bodyLayout->addWidget(body);
    body->show();
    updateGeometry();
}

QWidget* CalendarPane::buildBody(double at, bool hidden) {
    if (hidden) {
        auto* holder = new QWidget(m_body);
        holder->setObjectName(u"calendarCurtain"_s);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new CurtainBar(Curtain::placeholder(), holder), 0, Qt::AlignTop | Qt::AlignLeft);
        column->addStretch(1);
        return holder;
    }
    const CalendarAgenda& agenda = m_calendar.agenda();
    if (m_calendar.access() == CalendarController::Access::granted) {
        if (agenda.remaining(at, 1).isEmpty() && agenda.allDay(at, 1).isEmpty()) {
            m_showsEmpty = true;
            // "else" only once something today has ended.
            const QString message = m_calendar.loading()       ? calendarPaneText("Reading today’s calendar…")
                                    : agenda.entries().isEmpty() ? calendarPaneText("Nothing on your calendar today.")
                                                                 : calendarPaneText("Nothing else on your calendar today.");
            auto* empty = new ModuleEmptyState(u"calendar"_s, message,
                                               std::nullopt, {}, m_body);
            empty->setObjectName(u"calendarEmpty"_s);
            return empty;
        }
        return buildList(at);
    }
    // No calendar answered: the way to give it one is the folder of calendar files.
    auto* access = new ModuleEmptyState(
        u"calendar"_s,
        calendarPaneText(
            "See today’s meetings and join calls from the notch. Quillmoor reads only today’s events, on this computer."),
        calendarPaneText("Open calendar folder"), [this] { m_calendar.requestAccess(); }, m_body);
    access->setObjectName(u"calendarAccess"_s);
    return access;
}

QWidget* CalendarPane::buildList(double at) {
    const CalendarAgenda& agenda = m_calendar.agenda();
    // Only what the pane shows is copied out of a day of thousands.
    const QList<CalendarEntry> allDay = agenda.allDay(at, allDayLimit);
    const QList<CalendarEntry> remaining = agenda.remaining(at, rowLimit);
    const qsizetype remainingCount = agenda.remainingCount(at);
    const std::optional<CalendarEntry> current = agenda.current(at);
    const auto time = [this](double moment) { return timeText(moment); };

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    if (!allDay.isEmpty()) {
        auto* section = new QWidget(content);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(8);
        sectionLayout->addWidget(new ModuleSectionLabel(calendarPaneText("All day"), std::nullopt, nullptr, section));
        QLabel* line = calendarPaneLabel(allDayText(allDay, agenda.allDayCount(at)), CT::Font::body, CT::text(), section);
        line->setObjectName(u"calendarAllDay"_s);
        line->setWordWrap(true);
        // At most two lines.
        line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2);
        sectionLayout->addWidget(line);
        column->addWidget(section);
    }
    if (!remaining.isEmpty()) {
        auto* section = new QWidget(content);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(8);
        sectionLayout->addWidget(
            new ModuleSectionLabel(calendarPaneText("Today"), qint64(remainingCount), nullptr, section));
        // A day of a series every minute would be hundreds of rows, rebuilt each minute.
        for (const CalendarEntry& entry : remaining) {
            QuillmoorButton* join = nullptr;
            if (entry.joinLink()) {
                const bool prominent = current && current->id() == entry.id();
                join = QuillmoorButton::action(calendarPaneText("Join"), prominent, false);
                join->setObjectName(u"calendarJoin"_s);
                //: Screen-reader label of a meeting's Join button; %1 is the meeting's title.
                join->setAccessibleName(QCoreApplication::translate("Quillmoor", "Join %1").arg(entry.title()));
                connect(join, &QAbstractButton::clicked, this, [this, entry] { m_calendar.join(entry); });
            }
            ModuleRow::Content row;
            row.symbol = entry.joinLink() ? u"video"_s : u"calendar"_s;
            row.title = entry.title();
            row.curtainSafeDetail = detail(entry, time);
            row.selected = entry.isOngoing(at);
            row.tint = CT::text();
            auto* view = new ModuleRow(row, join, section);
            // The row's title takes the surrounding text colour.
            QPalette palette = view->palette();
            palette.setColor(QPalette::WindowText, CT::text());
            view->setPalette(palette);
            view->setObjectName(u"calendarRow"_s);
            sectionLayout->addWidget(view);
        }
        if (remainingCount > rowLimit) {
            //: Calendar pane: the line after the last shown meeting; %1 is how many more there are today.
            QLabel* more = calendarPaneLabel(QCoreApplication::translate("Quillmoor", "+%1 more")
                                                 .arg(remainingCount - rowLimit),
                                             CT::Font::callout, CT::secondary(), section);
            more->setObjectName(u"calendarMore"_s);
            sectionLayout->addWidget(more);
        }
        column->addWidget(section);
    }
    column->addStretch(1);
    // The scroll sits beside the frame that places it, so both live in one holder.
    auto* holder = new QWidget(m_body);
    holder->setObjectName(u"calendarList"_s);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ModuleScroll(content, holder);
    auto* frame = new BleedFrame(scroll, ModuleScroll::sidePadding, holder);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame->setMinimumHeight(1);
    holderLayout->addWidget(frame, 1);
    return holder;
}

}  // namespace quillmoor

#include "moc_calendar_pane.cpp"
