#pragma once

// The Calendar module's pane: today's remaining meetings with their times, the one in
// progress highlighted, "Join" for call links, all-day events on one line, the way to
// a calendar when none answers, and the reminder lead. It keeps no state of its own: it
// is rebuilt from the controller on every change and once a minute.

#include <memory>

#include <QtWidgets/QWidget>

#include "app/platform/event_source.h"
#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"
#include "core/calendar/calendar_agenda.h"
#include "core/foundation/timer_source.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class CalendarController;
class QuillmoorButton;
class QuillmoorSegmented;

class CalendarPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int tickInterval = 60'000;  // ms between rebuilds at a new minute
    // Meeting rows shown at most; the rest are counted on a "+N more" line.
    static constexpr int rowLimit = 30;
    // All-day titles named on their line at most, and characters of each.
    static constexpr int allDayLimit = 8;
    static constexpr int allDayTitleCap = 60;

    // The minute's rebuild waits on `timers`, coarse Qt timers when empty.
    explicit CalendarPane(CalendarController& calendar, QWidget* parent = nullptr,
                          std::shared_ptr<TimerSource> timers = {});

    // The heading's status line at `at`.
    static QString status(const CalendarController& calendar, double at, bool curtained);
    // "10:00 – 10:30 · Room 4": the times, then the location unless it holds the call link.
    static QString detail(const CalendarEntry& entry, const std::function<QString(double)>& time);
    // The all-day line: the first titles, each shortened, then how many more of `count`
    // (at least as many as given) there are.
    static QString allDayText(const QList<CalendarEntry>& allDay, qsizetype count = 0);
    // The line naming a calendar the last read skipped, and why, a calendar that held more
    // events than could be kept, how many files it left out past the number it reads, and
    // a calendar whose repeating events it could not expand in full; empty when none was.
    static QString skippedText(const QList<SkippedCalendar>& skipped, int filesLeftOut = 0,
                               const QList<CutSeries>& cut = {}, const QStringList& crowded = {});

    PaneHeader* header() const { return m_header; }
    QuillmoorButton* openButton() const { return m_open; }
    QuillmoorSegmented* leadPicker() const { return m_lead; }

    // Rebuilds everything for the present time.
    void refresh();

private:
    void scheduleRefresh();
    QWidget* buildBody(double at, bool hidden);
    QWidget* buildList(double at);
    QString timeText(double at) const;

    CalendarController& m_calendar;
    PaneHeader* m_header = nullptr;
    QuillmoorButton* m_open = nullptr;
    QLabel* m_skipped = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QuillmoorSegmented* m_lead = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_tick;
    bool m_refreshQueued = false;
    bool m_showsEmpty = false;  // the body is the empty day's message
    PaneCurtain m_curtain{this, CurtainPane::calendar};
};

}  // namespace quillmoor
