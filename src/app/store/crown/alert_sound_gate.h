#pragma once

// Decides whether the needs-you alert sound plays: feeds the alert sound rule the live
// conditions (sounds on, call or share, the desktop's do-not-disturb, away), follows
// the user leaving and coming back while started, and keeps the store's away flag.
// Main thread only.

#include <functional>
#include <memory>

#include <QtCore/QPointer>

#include "app/controllers/crown/alert_sound_theme.h"
#include "core/crown/alert_sound_rule.h"
#include "core/notices/crown_notice.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

class QuillmoorStore;
class SessionPresence;

class AlertSoundGate {
public:
    // What the gate asks of the machine; tests put fakes here.
    struct Platform {
        // Made at start, dropped at stop.
        std::function<std::unique_ptr<SessionPresence>()> presence;
        std::function<bool()> systemFocus;
        // Wall clock, seconds since 1970.
        std::function<double()> now;

        static Platform system();
    };

    explicit AlertSoundGate(Platform platform = Platform::system());
    ~AlertSoundGate();
    AlertSoundGate(const AlertSoundGate&) = delete;
    AlertSoundGate& operator=(const AlertSoundGate&) = delete;

    // Attaches to the store and starts following leave and return. Does nothing while a
    // store it was started with still exists.
    void start(QuillmoorStore& store);
    // Stops following leave and return and lets go of the store. The away state and
    // the rule's memory stay.
    void stop();
    // A notice of this kind has just come up; plays the sound when the rule allows.
    void alert(CrownNotice notice);

    bool running() const { return !m_store.isNull(); }
    bool away() const { return m_away; }
    const AlertSoundRule& rule() const { return m_rule; }

    // Plays a cue; empty plays nothing.
    std::function<void(QuillmoorEventKind kind, AlertSoundTheme theme, double volume)> play;

private:
    void setAway(bool away);
    AlertSoundRule::Conditions conditions(QuillmoorStore& store) const;
    double now() const;
    void playAttention(const QuillmoorStore& store);
    void dropPresence();

    AlertSoundRule m_rule;
    bool m_away = false;
    QPointer<QuillmoorStore> m_store;
    std::unique_ptr<SessionPresence> m_presence;
    Platform m_platform;
    // True while a leave or return is being handled, so that a stop() reached from it
    // does not delete the presence that is still emitting.
    bool m_delivering = false;
};

}  // namespace quillmoor
