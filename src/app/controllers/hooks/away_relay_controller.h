#pragma once

// Whether the user is at the machine, told to Claude Code through the presence file
// ~/.quillmoor/presence: while the away relay is on, the file exists exactly while the
// screen is unlocked and the app runs. Start sets the file at once from the relay
// choice and the lock state, so a file left by a crash stops skipping pushes at the
// next launch. GUI thread only.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/sessions/codex_telemetry.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/waiting_reminder.h"

namespace quillmoor {

class SessionPresence;

class AwayRelayController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AwayRelayController)

public:
    static constexpr char kRelayKey[] = "awayRelayEnabled";
    static constexpr char kReminderKey[] = "waitingReminderEnabled";

    using PresenceSource = std::function<std::unique_ptr<SessionPresence>()>;

    // The app's preferences and the desktop's lock signals.
    static AwayRelayController& shared();
    AwayRelayController(Preferences defaults, PresenceSource source, QObject* parent = nullptr);
    ~AwayRelayController() override;

    // What the waiting reminders read and where they go.
    struct ReminderWatch {
        // The sessions of the current snapshot; none without one or in demo mode.
        std::function<std::optional<QList<CodexThread>>()> sessions;
        // A call, a recording, focus or no live telemetry at that time (seconds since 1970).
        std::function<bool(double)> quiet;
        std::function<void(const QuillmoorEvent&)> remind;
        TimerSource* timers = nullptr;
        // Seconds since 1970.
        std::function<double()> now;
    };

    // Does nothing when already running.
    void start();
    // Also raises waiting reminders from the given sources; call evaluate() when they change.
    void start(ReminderWatch watch);
    // Later lock changes of the old run are ignored; the presence file is removed.
    void stop();
    bool running() const { return m_running; }

    Preferences& defaults() { return m_defaults; }
    // ~/.quillmoor/presence under the current home folder.
    QString file() const;
    // The screen is locked or the session is not the active one.
    bool locked() const { return m_locked; }
    bool relayOn() const;
    // "waitingReminderEnabled"; true when absent or not a Boolean.
    bool reminderOn() const;
    // Stores the choice and re-evaluates at once.
    void setReminderOn(bool on);
    // Stores the away relay's choice; while running, the file follows at once.
    void setRelay(bool on);

    // Present: creates the empty file (folder 0700, written atomically, 0600) unless it
    // exists; absent: deletes it. A failure is only logged.
    void setFile(bool present);
    // Re-evaluates the waiting reminder with the current settings.
    void evaluate();

Q_SIGNALS:
    void evaluated();

private:
    void screen(bool locked);
    void schedule(std::optional<double> at);
    double reminderNow() const;

    Preferences m_defaults;
    PresenceSource m_source;
    std::unique_ptr<SessionPresence> m_presence;
    bool m_running = false;
    bool m_locked = false;
    quint64 m_generation = 0;
    std::optional<ReminderWatch> m_watch;
    WaitingReminder m_reminder{std::nullopt};
    std::unique_ptr<TimerSource::Pending> m_check;
    std::optional<double> m_checkAt;

};

}  // namespace quillmoor
