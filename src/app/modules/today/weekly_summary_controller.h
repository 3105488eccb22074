#pragma once

// The weekly summary of the Today module: requests answered from the notch and today-plan
// tasks done, counted per day and kept in the defaults under "dailyTally".

#include <functional>

#include "core/foundation/calendar.h"
#include "core/foundation/preferences.h"
#include "core/productivity/daily_tally.h"
#include "core/productivity/focus_history.h"

namespace quillmoor {

class WeeklySummaryController {
public:
    static constexpr const char* tallyKey = "dailyTally";

    // Reads the stored tally; a missing or unreadable one starts empty.
    explicit WeeklySummaryController(Preferences& defaults);
    WeeklySummaryController(const WeeklySummaryController&) = delete;
    WeeklySummaryController& operator=(const WeeklySummaryController&) = delete;

    void panelVisibilityChanged(bool visible, const FocusHistory&) {
        if (visible)
            ++m_recomputations;
    }
    int recomputations() const { return m_recomputations; }

    // One more request answered from the notch today.
    void recordAnswer();
    // One more (done) or one fewer today-plan task done today.
    void recordTask(bool done);

    const DailyTally& tally() const { return m_tally; }
    // Today's count of `kind`.
    qint64 today(DailyTally::Kind kind) const;

    // Seconds since 1970; the system clock unless a check replaces it.
    std::function<double()> now;

private:
    void record(DailyTally::Kind kind, qint64 delta);

    Preferences& m_defaults;
    DailyTally m_tally;
    int m_recomputations = 0;
};

}  // namespace quillmoor
