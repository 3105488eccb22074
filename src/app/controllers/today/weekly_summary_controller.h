#pragma once

// The weekly summary of the Today module: requests answered from the notch and today-plan
// tasks done, counted per day and kept in the defaults under "dailyTally", and once a
// week, at the first panel opening, one line on last week ("Last week: …") while the
// "weeklySummaryLine" setting is on. The week handled last is kept under
// "weeklySummaryGate".

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/calendar.h"
#include "core/foundation/preferences.h"
#include "core/today/daily_tally.h"
#include "core/focus/focus_history.h"
#include "core/today/weekly_summary.h"
#include "core/today/weekly_summary_gate.h"

namespace quillmoor {

class WeeklySummaryController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeeklySummaryController)

public:
    static constexpr const char* tallyKey = "dailyTally";
    static constexpr const char* gateKey = "weeklySummaryGate";
    static constexpr const char* enabledKey = "weeklySummaryLine";

    using Clock = std::function<double()>;           // seconds since 1970
    using CalendarSource = std::function<Calendar()>;  // the user's calendar now

    // Reads the stored tally, gate and setting; missing or unreadable ones start empty
    // (the setting on). Without a clock or calendar the system's are used.
    explicit WeeklySummaryController(Preferences& defaults, Clock clock = {}, CalendarSource calendar = {},
                                     QObject* parent = nullptr);

    // The panel opened (true) or closed. The first opening of a week while the line is on
    // marks the week and offers last week's line when there is anything to say; closing
    // withdraws it.
    void panelVisibilityChanged(bool visible, const FocusHistory& focus);

    // One more request answered from the notch today.
    void recordAnswer();
    // One more (done) or one fewer today-plan task done today.
    void recordTask(bool done);

    // The line while it is offered.
    const std::optional<QString>& line() const { return m_line; }
    // Withdraws the line; the week stays marked.
    void dismiss();

    bool enabled() const { return m_enabled; }
    // Stored on every call; switching off withdraws the line.
    void setEnabled(bool enabled);

    // The line for these totals, none when every one is 0.
    static std::optional<QString> text(const WeeklySummary& summary);

    const DailyTally& tally() const { return m_tally; }
    const WeeklySummaryGate& gate() const { return m_gate; }
    // Today's count of `kind`.
    qint64 today(DailyTally::Kind kind) const;

    // Seconds since 1970; the system clock unless a check replaces it.
    Clock now;

Q_SIGNALS:
    // The line appeared, changed or went away, or the setting changed.
    void changed();

private:
    void record(DailyTally::Kind kind, qint64 delta);
    void setLine(std::optional<QString> line);

    Preferences& m_defaults;
    CalendarSource m_calendar;
    DailyTally m_tally;
    WeeklySummaryGate m_gate;
    bool m_enabled = true;
    std::optional<QString> m_line;
};

}  // namespace quillmoor
