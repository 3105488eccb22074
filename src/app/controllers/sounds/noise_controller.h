#pragma once

// The Sounds module: generated white, pink or brown noise, played here and never
// streamed. Keeps the colour, volume and focus pairing in the settings, knows whether
// noise plays and who started it, runs the stop timer, turns a failed start into a
// message for the pane, and stops when the machine sleeps or the session is switched
// away. The sound comes from its NoisePlayer. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/sounds/noise_player.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/sounds/noise_color.h"

namespace quillmoor {

class NoiseController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoiseController)

public:
    static constexpr char colorKey[] = "noiseColor";
    static constexpr char volumeKey[] = "noiseVolume";
    static constexpr char withFocusKey[] = "noiseWithFocus";
    static constexpr double defaultVolume = 0.35;
    // How late the stop timer may fire.
    static constexpr double stopTolerance = 5;

    using Clock = std::function<double()>;  // seconds since 1970

    // `player` none: one on the default output. `timers` none: wall-clock timers, so a
    // stop time that passed during a sleep is kept on waking.
    explicit NoiseController(Preferences& defaults, std::shared_ptr<NoisePlayer> player = {},
                             std::shared_ptr<TimerSource> timers = {}, Clock clock = {}, QObject* parent = nullptr);
    ~NoiseController() override;

    bool playing() const { return m_playing; }
    bool startedByFocus() const { return m_startedByFocus; }
    NoiseColor color() const { return m_color; }
    void setColor(NoiseColor color);
    double volume() const { return m_volume; }
    void setVolume(double volume);
    // Play while a focus phase runs; applied at the focus timer's next change.
    bool withFocus() const { return m_withFocus; }
    void setWithFocus(bool on);
    // When the stop timer ends the noise, seconds since 1970.
    const std::optional<double>& stopsAt() const { return m_stopsAt; }
    // "Sound couldn’t start: …" after a failed start, until the next start.
    const std::optional<QString>& lastError() const { return m_lastError; }

    // The focus pairing may not start noise (the machine slept or the session was
    // switched away during focus), until the focus timer is seen idle or the user starts
    // noise by hand.
    bool focusStartHeld = false;

    // Does nothing while playing (a focus start never takes over one made by hand) or
    // for a held focus start.
    void play(bool byFocus = false);
    // Fades out and clears the stop time.
    void stop();
    void toggle() { m_playing ? stop() : play(false); }
    // Stops after `minutes` (starting the noise when idle); none or less than 1 only
    // clears the stop time.
    void setSleepTimer(std::optional<qint64> minutes);
    // The machine goes to sleep or the session is switched away: stop, and hold focus
    // starts.
    void suspend();

    const std::shared_ptr<NoisePlayer>& player() const { return m_player; }

Q_SIGNALS:
    void changed();

private:
    void start();
    void cancelSleepTimer();
    void failedToStart(const QString& reason);

    Preferences& m_defaults;
    std::shared_ptr<NoisePlayer> m_player;
    std::shared_ptr<TimerSource> m_timers;
    Clock m_clock;
    std::unique_ptr<TimerSource::Pending> m_sleepTimer;
    bool m_playing = false;
    bool m_startedByFocus = false;
    NoiseColor m_color;
    double m_volume;
    bool m_withFocus;
    std::optional<double> m_stopsAt;
    std::optional<QString> m_lastError;
    // Each start's number: an outcome of an older start is not this one's.
    quint64 m_start = 0;
};

}  // namespace quillmoor
