#pragma once

// Generated noise on the default sound output. Everything that touches the output runs on
// the sound thread ("qm-sound", with Qt's sound engine, see
// app/media/sound_engine_home.h): the public calls only queue their work there and
// return, so a busy or frozen main thread never keeps noise playing or stops a fade
// half-way. The sound server pulls samples (QAudioSink in pull mode), rendered here
// from NoiseSynth as mono float32 with a 0.4 s fade-in; a stop fades out in ten 30 ms
// steps. At most one output exists at a time. An output that stops on its own after a
// good start (the sound server went away) is reported like a failed restart.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <QtCore/QIODevice>
#include <QtCore/QMutex>
#include <QtCore/QObject>

#include "core/foundation/timer_source.h"
#include "core/sounds/noise_color.h"
#include "core/sounds/noise_synth.h"

namespace quillmoor {

// The render side of one output: its synth and the fade-in still to apply. Touched only
// by the thread that renders.
class NoiseRenderState {
public:
    static constexpr int fallbackRate = 48000;
    static constexpr double fadeInSeconds = 0.4;

    // `rate` 0 or less: 48000 Hz.
    NoiseRenderState(NoiseColor color, quint64 seed, int rate) noexcept;

    static int effectiveRate(int rate) noexcept { return rate > 0 ? rate : fallbackRate; }
    // The fade-in's length: the whole part of rate × 0.4, at least one sample.
    static qint64 fadeSamplesFor(int rate) noexcept;

    qint64 fadeSamples() const noexcept { return m_fadeSamples; }
    qint64 fadeRemaining() const noexcept { return m_fadeRemaining; }
    // Writes the next samples: linear fade-in from silence, then the synth unscaled.
    // Allocates nothing and takes no lock.
    void render(std::span<float> out) noexcept;

private:
    NoiseSynth m_synth;
    qint64 m_fadeSamples;
    qint64 m_fadeRemaining;
};

// The fade-out's schedule: the first step at once, then one every 30 ms; step n (1…10)
// sets the starting volume × (1 − n ÷ 10), so the last, silent one comes 270 ms after
// the stop.
namespace NoiseFadeOut {
inline constexpr int steps = 10;
inline constexpr int intervalMs = 30;
inline float volume(float start, int step) noexcept {
    const float left = 1.0F - float(step) / float(steps);
    return start * (left > 0 ? left : 0.0F);
}
}  // namespace NoiseFadeOut

// What the sound server is doing with a running output, kept where any thread may read
// it. The output writes it; the audio thread counts the bytes.
struct NoiseEngineMeter {
    // A QAudio::State, or -1 before the sink reported one.
    std::atomic<int> sinkState{-1};
    std::atomic<qint64> bytesPulled{0};
};

// A reading of the running engine, for self-checks.
struct NoiseEngineState {
    // "active", "idle", "suspended" or "stopped"; empty without an output that reports one.
    QString sinkState;
    // Sample bytes the sound server has pulled from the output so far.
    qint64 bytesPulled = 0;

    bool operator==(const NoiseEngineState&) const = default;
};

// One running output. Created, used and destroyed on the player's thread.
class NoiseOutput {
public:
    using Stopped = std::function<void(const QString& reason)>;

    virtual ~NoiseOutput() = default;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    // Its readings; none for an output that keeps none.
    virtual std::shared_ptr<const NoiseEngineMeter> meter() const { return {}; }

    // Told at most once, on the player's thread, when the output stops on its own.
    void onStopped(Stopped stopped) { m_stopped = std::move(stopped); }

protected:
    void stoppedOnItsOwn(const QString& reason) {
        if (Stopped stopped = std::exchange(m_stopped, {}))
            stopped(reason);
    }

private:
    Stopped m_stopped;
};

// Builds and starts an output of `color` at `volume`, or says why it could not.
using NoiseOutputFactory =
    std::function<std::expected<std::unique_ptr<NoiseOutput>, QString>(NoiseColor color, float volume)>;

class NoisePlayerWorker;

class NoisePlayer {
public:
    using Failed = std::function<void(const std::optional<QString>& error)>;
    using Interrupted = std::function<void()>;

    // The factory runs on the player's thread; none: the default sound output. The
    // fade-out's steps wait on `timers`, armed on the player's thread; none: precise Qt
    // timers.
    explicit NoisePlayer(NoiseOutputFactory factory = {}, std::shared_ptr<TimerSource> timers = {});
    ~NoisePlayer();
    NoisePlayer(const NoisePlayer&) = delete;
    NoisePlayer& operator=(const NoisePlayer&) = delete;

    // The system's output: QAudioSink on the default device, pulling rendered noise.
    static NoiseOutputFactory systemOutput();
    // Outputs that play nothing, for self-checks.
    static NoiseOutputFactory quietOutput();

    // Replaces whatever plays with a new output. `failed` is called (on the player's
    // thread) with no text on success, with the reason on failure; `interrupted` when
    // sound stops because the output moved to the built-in speakers.
    void play(NoiseColor color, float volume, Interrupted interrupted, Failed failed);
    // Fades out and stops.
    void stop();
    // Ignored during a fade-out.
    void setVolume(float volume);
    // Stops at once, without a fade and without calling anything back. Any thread.
    void silence();
    // The default output changed; `builtIn` says whether it is now the machine's own
    // speakers. Playing noise moves to the new output, or stops there.
    void outputChanged(bool builtIn);

    // True from a successful start until the sound stops. Any thread.
    bool running() const;
    // What the sound server does with the running output. Any thread.
    NoiseEngineState engineState() const;

private:
    // Declared before the thread, so they outlive the worker.
    mutable QMutex m_runningLock;
    bool m_running = false;
    std::shared_ptr<const NoiseEngineMeter> m_meter;
    NoisePlayerWorker* m_worker;
};

// The player's state on its thread.
class NoisePlayerWorker : public QObject {
    Q_OBJECT

public:
    NoisePlayerWorker(NoiseOutputFactory factory, std::shared_ptr<TimerSource> timers, QMutex& runningLock,
                      bool& running, std::shared_ptr<const NoiseEngineMeter>& meter);

    void play(NoiseColor color, float volume, NoisePlayer::Interrupted interrupted, NoisePlayer::Failed failed);
    void stop();
    void setVolume(float volume);
    void silence();
    void rebuild(bool builtIn);
    void halt();

private:
    void advanceFade();
    void cancelFade();
    void setRunning(bool running);
    // Takes a new output (or none) and watches it for a stop of its own.
    void adopt(std::unique_ptr<NoiseOutput> output);
    void stoppedOnItsOwn(quint64 output, const QString& reason);

    NoiseOutputFactory m_factory;
    // Outlives the fade's wait, which holds on to it.
    std::shared_ptr<TimerSource> m_timers;
    QMutex& m_runningLock;
    bool& m_running;
    std::shared_ptr<const NoiseEngineMeter>& m_meter;
    std::unique_ptr<NoiseOutput> m_output;
    // Counts outputs, so a stop reported late is not taken for a newer output's.
    quint64 m_outputNumber = 0;
    // The fade-out's steps; set only while one runs.
    std::unique_ptr<TimerSource::Pending> m_fade;
    float m_fadeStart = 0;
    int m_fadeStep = 0;
    std::optional<NoiseColor> m_color;
    NoisePlayer::Failed m_failed;
    NoisePlayer::Interrupted m_interrupted;
};

}  // namespace quillmoor
