#pragma once

// The weekly summary line of the Today module: recomputed when the panel opens, and
// today's finished-task tally.

#include "core/foundation/preferences.h"
#include "core/productivity/focus_history.h"

namespace quillmoor {

class WeeklySummaryController {
public:
    explicit WeeklySummaryController(Preferences& defaults) : m_defaults(defaults) {}
    WeeklySummaryController(const WeeklySummaryController&) = delete;
    WeeklySummaryController& operator=(const WeeklySummaryController&) = delete;

    void panelVisibilityChanged(bool visible, const FocusHistory&) {
        if (visible)
            ++m_recomputations;
    }
    int recomputations() const { return m_recomputations; }
    // +1 for a finished task, -1 for one un-checked.
    void recordTask(bool done) { m_tally += done ? 1 : -1; }
    int tally() const { return m_tally; }

private:
    Preferences& m_defaults;
    int m_recomputations = 0;
    int m_tally = 0;
};

}  // namespace quillmoor
