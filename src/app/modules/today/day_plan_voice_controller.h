#pragma once

// The spoken morning day plan. It knows nothing of the panel or the crown and asks
// through four hooks that the store fills, and through three the module center fills.

#include <functional>

#include <QtCore/QObject>

#include "core/productivity/day_plan_draft.h"
#include "core/productivity/today_plan.h"

namespace quillmoor {

class DayPlanVoiceController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DayPlanVoiceController)

public:
    DayPlanVoiceController() = default;
    explicit DayPlanVoiceController(bool live) : m_live(live) {}

    // Raise the morning invitation.
    std::function<void()> invite = [] {};
    // Whether the panel is open.
    std::function<bool()> panelOpen = [] { return false; };
    // Keep the panel open while a conversation runs.
    std::function<void(bool)> setPinned = [](bool) {};
    // Whether the user is presenting or busy in a way the invitation must not interrupt.
    std::function<bool()> presenting = [] { return false; };

    // The plan to talk about, where a finished plan goes, and whether Today is on.
    std::function<TodayPlan()> plan;
    std::function<void(const DayPlanDraft&, DayPlanMode)> save;
    std::function<bool()> todayEnabled = [] { return false; };

    bool live() const { return m_live; }
    bool hasConversation() const { return m_conversation; }
    void setConversation(bool running) {
        if (m_conversation == running)
            return;
        m_conversation = running;
        Q_EMIT changed();
    }
    bool inLeadIn() const { return m_leadIn; }
    void setLeadIn(bool leadIn) {
        if (m_leadIn == leadIn)
            return;
        m_leadIn = leadIn;
        Q_EMIT changed();
    }
    bool monitorRunning() const { return m_monitorRunning; }

    // The user's own start (the Today pane's microphone and "Plan with voice"): only
    // without a conversation and with Today on. The spoken interview is not part of this
    // build yet, so an accepted start is only counted and reported.
    void start() {
        if (m_conversation || !todayEnabled || !todayEnabled())
            return;
        ++m_starts;
        Q_EMIT startRequested();
    }
    int starts() const { return m_starts; }

    // Watches the mornings while live and Today is on; otherwise stops watching.
    void resume() { m_monitorRunning = m_live && todayEnabled && todayEnabled(); }
    void stopMonitor() { m_monitorRunning = false; }
    // Ends a conversation in progress.
    void end(bool cancelled) {
        Q_UNUSED(cancelled)
        if (m_conversation)
            setPinned(false);
        setConversation(false);
        setLeadIn(false);
    }
    // Closes the day-plan card; a lead-in on screen counts as declined.
    void dismiss() { end(true); }
    void panelClosed() { ++m_panelCloses; }
    int panelCloses() const { return m_panelCloses; }

Q_SIGNALS:
    // The conversation or its lead-in started or ended.
    void changed();
    // `start` was accepted.
    void startRequested();

private:
    bool m_live = false;
    bool m_conversation = false;
    bool m_leadIn = false;
    bool m_monitorRunning = false;
    int m_panelCloses = 0;
    int m_starts = 0;
};

}  // namespace quillmoor
