#pragma once

// The Sounds module's noise as the module center drives it: started by the user or with
// focus, stopped with the module, silenced by the watchdog on a stall.

#include <atomic>
#include <memory>

#include "core/foundation/preferences.h"

namespace quillmoor {

// The output side of the noise; `silence` may be called from any thread.
class NoisePlayer {
public:
    void silence() { m_silenced.store(true); }
    bool silenced() const { return m_silenced.load(); }

private:
    std::atomic<bool> m_silenced{false};
};

class NoiseController {
public:
    static constexpr char withFocusKey[] = "noiseWithFocus";

    explicit NoiseController(Preferences& defaults)
        : m_defaults(defaults),
          m_player(std::make_shared<NoisePlayer>()),
          m_withFocus(defaults.boolean(QString::fromLatin1(withFocusKey)).value_or(false)) {}
    NoiseController(const NoiseController&) = delete;
    NoiseController& operator=(const NoiseController&) = delete;

    bool playing() const { return m_playing; }
    bool startedByFocus() const { return m_startedByFocus; }
    // Play while a focus phase runs; stored under "noiseWithFocus" whenever set.
    bool withFocus() const { return m_withFocus; }
    void setWithFocus(bool on) {
        m_withFocus = on;
        m_defaults.setValue(QString::fromLatin1(withFocusKey), on);
    }
    // A focus start is held back (the user stopped the noise during this focus phase).
    bool focusStartHeld = false;

    void play(bool byFocus) {
        if (m_playing || (byFocus && focusStartHeld))
            return;
        m_playing = true;
        m_startedByFocus = byFocus;
    }
    void stop() {
        if (!m_playing)
            return;
        m_playing = false;
        m_startedByFocus = false;
    }
    const std::shared_ptr<NoisePlayer>& player() const { return m_player; }

private:
    Preferences& m_defaults;
    std::shared_ptr<NoisePlayer> m_player;
    bool m_playing = false;
    bool m_startedByFocus = false;
    bool m_withFocus = false;
};

}  // namespace quillmoor
