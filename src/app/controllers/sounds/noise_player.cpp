/*
 * Synthesises noise and plays it on the default output, working on the sound engine's thread.
 * NoisePlayer is the handle for other threads: it queues its calls to a NoisePlayerWorker, which
 * shares back only the running flag and the meter, under a lock. The worker owns at most one
 * NoiseOutput, made by a factory; the system one joins a QAudioSink to a source that renders
 * samples as they are pulled. Outputs are swapped through adopt(), which numbers them so that late
 * reports can be told apart. stop() fades out in timed steps and ends in halt().
 */
#include "app/controllers/sounds/noise_player.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutexLocker>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

#include "app/platform/qt_timer_source.h"
#include "app/platform/sound_engine_home.h"

namespace quillmoor {

namespace {

Q_LOGGING_CATEGORY(lcNoise, "app.quillmoor.Noise")

QString noisePlayerText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// What the sound server pulls: rendered samples, as many as it asks for.
class NoiseSampleSource final : public QIODevice {
public:
    NoiseSampleSource(NoiseColor color, quint64 seed, int rate, std::shared_ptr<NoiseEngineMeter> meter)
        : m_state(color, seed, rate), m_meter(std::move(meter)) {
        // QIODevice refuses reads until it is open, so the source is ready before the sink gets
        // it.
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Samples are made on demand, so this is no real backlog: the constant keeps the count above
    // zero for a reader that asks before it pulls.
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + 65536; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // The caller's buffer need not be aligned for floats: render into a chunk first.
        std::array<float, 512> chunk{};
        // Whole samples only: a request for 4099 bytes gives 1024 samples in two chunks and
        // returns 4096, leaving the last three bytes untouched.
        const qint64 count = maxSize / qint64(sizeof(float));
        qint64 done = 0;
        while (done < count) {
            const qint64 n = std::min<qint64>(count - done, qint64(chunk.size()));
            m_state.render(std::span<float>(chunk.data(), size_t(n)));
            std::memcpy(data + done * qint64(sizeof(float)), chunk.data(), size_t(n) * sizeof(float));
            done += n;
        }
        // Relaxed order is enough, as the counter is only a figure to read and no other data
        // depends on it.
        m_meter->bytesPulled.fetch_add(done * qint64(sizeof(float)), std::memory_order_relaxed);
        return done * qint64(sizeof(float));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    NoiseRenderState m_state;
    std::shared_ptr<NoiseEngineMeter> m_meter;
};

QString noiseSinkErrorText(QAudio::Error error);

class SystemNoiseOutput final : public NoiseOutput {
public:
    SystemNoiseOutput(std::unique_ptr<NoiseSampleSource> source, std::unique_ptr<QAudioSink> sink,
                      std::shared_ptr<NoiseEngineMeter> meter)
        : m_source(std::move(source)), m_sink(std::move(sink)), m_meter(std::move(meter)) {
        // The factory has started the sink before this connection exists, so the state reached by
        // then is copied by hand.
        m_meter->sinkState.store(int(m_sink->state()));
        m_watch = QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(),
                                   [this](QAudio::State state) { changed(state); });
    }
    ~SystemNoiseOutput() override {
        // Our own stop is no stop of its own.
        QObject::disconnect(m_watch);
        m_sink->stop();
    }

    float volume() const override { return float(m_sink->volume()); }
    void setVolume(float volume) override { m_sink->setVolume(volume); }
    std::shared_ptr<const NoiseEngineMeter> meter() const override { return m_meter; }

private:
    // After a good start only the sound server stops the sink: its stream or its
    // connection died.
    void changed(QAudio::State state) {
        m_meter->sinkState.store(int(state));
        if (state != QAudio::StoppedState)
            return;
        QString reason = noiseSinkErrorText(m_sink->error());
        if (reason.isEmpty())
            reason = noisePlayerText("The sound output stopped taking samples.");
        stoppedOnItsOwn(reason);
    }

    // Declared before the sink, so it is destroyed after it: the sink never holds a pointer to a
    // source that is gone.
    std::unique_ptr<NoiseSampleSource> m_source;
    std::unique_ptr<QAudioSink> m_sink;
    std::shared_ptr<NoiseEngineMeter> m_meter;
    QMetaObject::Connection m_watch;
};

QString noiseSinkErrorText(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return noisePlayerText("The sound output could not be opened.");
    case QAudio::IOError:
        return noisePlayerText("The sound output stopped taking samples.");
    case QAudio::FatalError:
        return noisePlayerText("The sound output is not available.");
    // These two give an empty text, which systemOutput() takes for a good start and changed()
    // replaces with a reason of its own.
    case QAudio::NoError:
    case QAudio::UnderrunError:
        break;
    }
    return {};
}

}  // namespace

NoiseRenderState::NoiseRenderState(NoiseColor color, quint64 seed, int rate) noexcept
    : m_synth(color, seed), m_fadeSamples(fadeSamplesFor(rate)), m_fadeRemaining(m_fadeSamples) {}

// At least one sample, whatever the rate, so the divisor in render() is above zero.
qint64 NoiseRenderState::fadeSamplesFor(int rate) noexcept {
    return std::max<qint64>(1, qint64(double(effectiveRate(rate)) * fadeInSeconds));
}

void NoiseRenderState::render(std::span<float> out) noexcept {
    for (float& sample : out) {
        float gain = 1;
        if (m_fadeRemaining >= 1) {
            // With a fade of 4 samples the gains are 0, 0.25, 0.5 and 0.75, then 1 from there on.
            // The remaining count lives in the state, so the ramp carries on across chunks and
            // reads.
            gain = 1.0F - float(m_fadeRemaining) / float(m_fadeSamples);
            --m_fadeRemaining;
        }
        sample = gain * m_synth.next();
    }
}

// The default device is looked up inside the factory, at each call rather than once. That is how a
// rebuild lands on the new output.
NoiseOutputFactory NoisePlayer::systemOutput() {
    return [](NoiseColor color, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return std::unexpected(noisePlayerText("No sound output is available."));
        const int rate = NoiseRenderState::effectiveRate(device.preferredFormat().sampleRate());
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Float);
        quint64 seed = QRandomGenerator::system()->generate64();
        if (seed == 0)
            seed = 1;
        auto meter = std::make_shared<NoiseEngineMeter>();
        auto source = std::make_unique<NoiseSampleSource>(color, seed, rate, meter);
        auto sink = std::make_unique<QAudioSink>(device, format);
        sink->setVolume(volume);
        sink->start(source.get());
        // start() returns nothing, so a failure shows only in error(). On this early return the
        // sink is destroyed before the source it was given.
        if (const QString error = noiseSinkErrorText(sink->error()); !error.isEmpty())
            return std::unexpected(error);
        return std::make_unique<SystemNoiseOutput>(std::move(source), std::move(sink), std::move(meter));
    };
}

// Makes an output that opens no device and only remembers its volume, so the worker goes through
// its starts, fades and stops as with a real one.
NoiseOutputFactory NoisePlayer::quietOutput() {
    class QuietNoiseOutput final : public NoiseOutput {
    public:
        explicit QuietNoiseOutput(float volume) : m_volume(volume) {}
        float volume() const override { return m_volume; }
        void setVolume(float volume) override { m_volume = volume; }

    private:
        float m_volume;
    };
    return [](NoiseColor, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
        return std::make_unique<QuietNoiseOutput>(volume);
    };
}

// The worker has no parent, because Qt does not move an object with a parent to another thread;
// the destructor hands it to deleteLater() instead. It writes the lock-guarded members of this
// object through references.
NoisePlayer::NoisePlayer(NoiseOutputFactory factory, std::shared_ptr<TimerSource> timers)
    : m_worker(new NoisePlayerWorker(factory ? std::move(factory) : systemOutput(),
                                     timers ? std::move(timers) : std::make_shared<QtTimerSource>(Qt::PreciseTimer),
                                     m_runningLock, m_running, m_meter)) {
    // On the thread of Qt's sound engine: the engine tells the output that its server
    // died directly there, before it drops the connection the output still uses.
    m_worker->moveToThread(soundEngineThread());
}

NoisePlayer::~NoisePlayer() {
    // The wait keeps the lock, the flag and the meter alive while halt() writes to them. It must
    // not happen on the worker's own thread, where the queued call could not run until the wait
    // had ended.
    auto ended = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, ended] {
            worker->halt();
            worker->deleteLater();
            ended->release();
        },
        Qt::QueuedConnection);
    // A sound server that hangs must not hold the quit: give up after three seconds.
    if (!ended->tryAcquire(1, 3000)) {
        qCWarning(lcNoise) << "The noise output did not end in time";
        soundThreadStuck();
    }
}

// Returns before anything has started; the outcome comes through the callbacks, on the worker's
// thread. Calls from one thread keep their order, so a stop() right after this fades out the new
// sound.
void NoisePlayer::play(NoiseColor color, float volume, Interrupted interrupted, Failed failed) {
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, color, volume, interrupted = std::move(interrupted), failed = std::move(failed)]() mutable {
            worker->play(color, volume, std::move(interrupted), std::move(failed));
        },
        Qt::QueuedConnection);
}

void NoisePlayer::stop() {
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); }, Qt::QueuedConnection);
}

void NoisePlayer::setVolume(float volume) {
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, volume] { worker->setVolume(volume); },
                              Qt::QueuedConnection);
}

void NoisePlayer::silence() {
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->silence(); }, Qt::QueuedConnection);
}

void NoisePlayer::outputChanged(bool builtIn) {
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, builtIn] { worker->rebuild(builtIn); },
                              Qt::QueuedConnection);
}

// Stays true through a fade-out and turns false once halt() has dropped the output, so it can lag
// behind the controller's own play state.
bool NoisePlayer::running() const {
    QMutexLocker lock(&m_runningLock);
    return m_running;
}

NoiseEngineState NoisePlayer::engineState() const {
    std::shared_ptr<const NoiseEngineMeter> meter;
    {
        // Only the pointer is copied under the lock. The copy keeps the meter alive for the reads
        // below, even if the worker drops its output meanwhile.
        QMutexLocker lock(&m_runningLock);
        meter = m_meter;
    }
    NoiseEngineState state;
    if (!meter)
        return state;
    state.bytesPulled = meter->bytesPulled.load(std::memory_order_relaxed);
    switch (meter->sinkState.load()) {
    case QAudio::ActiveState:
        state.sinkState = QStringLiteral("active");
        break;
    case QAudio::IdleState:
        state.sinkState = QStringLiteral("idle");
        break;
    case QAudio::SuspendedState:
        state.sinkState = QStringLiteral("suspended");
        break;
    case QAudio::StoppedState:
        state.sinkState = QStringLiteral("stopped");
        break;
    default:
        break;
    }
    return state;
}

NoisePlayerWorker::NoisePlayerWorker(NoiseOutputFactory factory, std::shared_ptr<TimerSource> timers,
                                     QMutex& runningLock, bool& running, std::shared_ptr<const NoiseEngineMeter>& meter)
    : m_factory(std::move(factory)),
      m_timers(std::move(timers)),
      m_runningLock(runningLock),
      m_running(running),
      m_meter(meter) {}

// Replaces the output, or just drops it when given null. The number rises in both cases, so a
// report from the old output no longer matches. play() and rebuild() pass null before they call
// the factory, so the old output is gone before a new one is opened.
void NoisePlayerWorker::adopt(std::unique_ptr<NoiseOutput> output) {
    m_output.reset();
    m_output = std::move(output);
    const quint64 number = ++m_outputNumber;
    std::shared_ptr<const NoiseEngineMeter> meter = m_output ? m_output->meter() : nullptr;
    {
        QMutexLocker lock(&m_runningLock);
        m_meter = std::move(meter);
    }
    if (!m_output)
        return;
    m_output->onStopped([this, number](const QString& reason) {
        // Told from inside the output's own signal: it is dropped only once that returned.
        QMetaObject::invokeMethod(
            this, [this, number, reason] { stoppedOnItsOwn(number, reason); }, Qt::QueuedConnection);
    });
}

// Runs later from the event loop, when the output may have been replaced: if output 7 reported and
// was then dropped, the number is 8 and the report is ignored.
void NoisePlayerWorker::stoppedOnItsOwn(quint64 output, const QString& reason) {
    if (output != m_outputNumber || !m_output)
        return;
    if (m_fade) {
        // It was being stopped anyway.
        halt();
        return;
    }
    qCWarning(lcNoise, "Noise engine failed to restart: %s", qUtf8Printable(reason));
    // Taken out first because halt() clears it, and called last, when the output is gone and
    // running() already answers false.
    NoisePlayer::Failed failed = std::move(m_failed);
    halt();
    if (failed)
        failed(reason);
}

void NoisePlayerWorker::setRunning(bool running) {
    QMutexLocker lock(&m_runningLock);
    m_running = running;
}

void NoisePlayerWorker::cancelFade() {
    // Also from inside a step: a repeating wait may be dropped by its own tick.
    m_fade.reset();
}

void NoisePlayerWorker::play(NoiseColor color, float volume, NoisePlayer::Interrupted interrupted,
                             NoisePlayer::Failed failed) {
    cancelFade();
    // The old sound is cut without a fade. With the fade timer cancelled above, an earlier stop()
    // cannot go on to end the new output.
    adopt(nullptr);
    auto made = m_factory(color, volume);
    if (!made) {
        // Without an output, stop(), setVolume(), silence() and rebuild() return at once, so a
        // colour or callbacks left from an earlier start stay unused.
        setRunning(false);
        qCWarning(lcNoise, "Noise engine failed to start: %s", qUtf8Printable(made.error()));
        if (failed)
            failed(made.error());
        return;
    }
    adopt(std::move(*made));
    m_color = color;
    m_failed = std::move(failed);
    m_interrupted = std::move(interrupted);
    setRunning(true);
    // No error means a good start. The callback is kept, not used up: it is called again with a
    // reason if the output dies or a rebuild fails.
    if (m_failed)
        m_failed(std::nullopt);
}

void NoisePlayerWorker::stop() {
    if (!m_output)
        return;
    cancelFade();
    // Starts from the present volume, so a second stop() during a fade continues from the level
    // reached, without a jump up, and takes the full number of steps again.
    m_fadeStart = m_output->volume();
    m_fadeStep = 0;
    // Armed here, on the player's thread: the steps come on its event loop.
    m_fade = m_timers->every(NoiseFadeOut::intervalMs / 1000.0, [this] { advanceFade(); });
    // The first step comes now rather than one interval later. m_fade is already set, so a halt()
    // in here can clear it.
    advanceFade();
}

void NoisePlayerWorker::advanceFade() {
    if (!m_output) {
        cancelFade();
        return;
    }
    ++m_fadeStep;
    m_output->setVolume(NoiseFadeOut::volume(m_fadeStart, m_fadeStep));
    // The last step drops the output and, with it, the timer whose tick may be running this.
    if (m_fadeStep >= NoiseFadeOut::steps)
        halt();
}

void NoisePlayerWorker::setVolume(float volume) {
    // A fade sets the volume itself at each step, counted from m_fadeStart, so a change let
    // through here would only be heard until the next step.
    if (m_fade || !m_output)
        return;
    m_output->setVolume(volume);
}

// Ends the sound at once, without a fade. It runs on the sound engine's thread, so it takes effect
// even while the main thread is blocked.
void NoisePlayerWorker::silence() {
    if (!m_output)
        return;
    qCCritical(lcNoise, "Silencing noise because the main thread stopped responding");
    halt();
}

// Brings the worker back to idle and may be repeated. The callbacks are dropped uncalled: a caller
// that still needs one moves it out first.
void NoisePlayerWorker::halt() {
    cancelFade();
    adopt(nullptr);
    m_color.reset();
    m_failed = {};
    m_interrupted = {};
    setRunning(false);
}

void NoisePlayerWorker::rebuild(bool builtIn) {
    // A fade under way is left to finish on the old output, as the sound is ending anyway.
    if (!m_color || !m_output || m_fade)
        return;
    if (builtIn) {
        // Moved out before halt() clears it. The sound stops without a fade here, so the speakers
        // do not carry on with it.
        NoisePlayer::Interrupted interrupted = std::move(m_interrupted);
        halt();
        if (interrupted)
            interrupted();
        return;
    }
    const NoiseColor color = *m_color;
    // Read before the output goes, since the worker keeps no copy of the volume. The colour, the
    // callbacks and the running flag stay as they are, so a successful move is not reported to the
    // controller; the new source fades in afresh.
    const float volume = m_output->volume();
    adopt(nullptr);
    auto made = m_factory(color, volume);
    if (!made) {
        qCWarning(lcNoise, "Noise engine failed to restart: %s", qUtf8Printable(made.error()));
        NoisePlayer::Failed failed = std::move(m_failed);
        halt();
        if (failed)
            failed(made.error());
        return;
    }
    adopt(std::move(*made));
}

}  // namespace quillmoor

#include "moc_noise_player.cpp"
