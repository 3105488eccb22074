/*
 * Holds the noise settings and the play state, and asks the player for the sound. play() marks the
 * state as playing first, then start() sends the request, whose outcome comes back later from
 * another thread. m_start numbers the requests, so an outcome of a replaced or stopped one is
 * ignored. The toggle, the stop timer, suspend() and an interruption by the player end in stop(),
 * a failed start in failedToStart().
 */
#include "app/controllers/sounds/noise_controller.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include "core/foundation/wall_clock_timer.h"

namespace quillmoor {

namespace {

QString noiseKey(const char* key) {
    return QString::fromLatin1(key);
}

}  // namespace

NoiseController::NoiseController(Preferences& defaults, std::shared_ptr<NoisePlayer> player,
                                 std::shared_ptr<TimerSource> timers, Clock clock, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_player(player ? std::move(player) : std::make_shared<NoisePlayer>()),
      m_timers(timers ? std::move(timers) : std::make_shared<WallClockTimerSource>()),
      m_clock(clock ? std::move(clock) : Clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })) {
    m_color = noiseColorFromRaw(defaults.string(noiseKey(colorKey)).value_or(QString())).value_or(NoiseColor::pink);
    // A stored volume that is no finite number would reach the output as noise at full
    // level or none: it reads as the default.
    const std::optional<double> volume = defaults.number(noiseKey(volumeKey));
    m_volume = volume && std::isfinite(*volume) ? *volume : defaultVolume;
    m_withFocus = defaults.boolean(noiseKey(withFocusKey)).value_or(false);
}

NoiseController::~NoiseController() = default;

void NoiseController::setColor(NoiseColor color) {
    const NoiseColor old = m_color;
    m_color = color;
    m_defaults.setValue(colorKey, toRaw(color));
    // The player takes a colour only with a start, so a new colour needs one; picking the current
    // colour again leaves the sound uninterrupted.
    if (m_playing && color != old)
        start();
    Q_EMIT changed();
}

void NoiseController::setVolume(double volume) {
    m_volume = volume;
    m_defaults.setValue(volumeKey, volume);
    // Sent while idle too: the player drops it without an output, and the next start passes
    // m_volume along.
    m_player->setVolume(float(volume));
    Q_EMIT changed();
}

void NoiseController::setWithFocus(bool on) {
    m_withFocus = on;
    m_defaults.setValue(withFocusKey, on);
    Q_EMIT changed();
}

void NoiseController::play(bool byFocus) {
    if (m_playing)
        return;
    // A start by hand lifts the hold. A held focus start returns before any state changes, so
    // nothing is emitted for it.
    if (!byFocus)
        focusStartHeld = false;
    else if (focusStartHeld)
        return;
    m_startedByFocus = byFocus;
    m_playing = true;
    m_lastError.reset();
    start();
    Q_EMIT changed();
}

void NoiseController::start() {
    const quint64 number = ++m_start;
    QPointer<NoiseController> self(this);
    // Both outcomes arrive on the player's thread: they hop to the main thread, where the
    // pointer is safe to read, and count only for this start.
    m_player->play(
        m_color, float(m_volume),
        [self, number] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, number] {
                    if (self && self->m_start == number)
                        self->stop();
                },
                Qt::QueuedConnection);
        },
        [self, number](const std::optional<QString>& error) {
            // A call without an error reports a good start; play() has already set m_playing, so
            // there is nothing to do.
            if (!error)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, number, reason = *error] {
                    if (self && self->m_start == number)
                        self->failedToStart(reason);
                },
                Qt::QueuedConnection);
        });
}

void NoiseController::failedToStart(const QString& reason) {
    m_playing = false;
    //: Error of the Sounds pane; the reason follows.
    m_lastError = QCoreApplication::translate("Quillmoor", "Sound couldn’t start: ") + reason;
    Q_EMIT changed();
}

void NoiseController::stop() {
    if (!m_playing)
        return;
    m_playing = false;
    m_startedByFocus = false;
    // Retires outcomes still on their way: if start 4 is stopped, the number becomes 5 and a late
    // failure of 4 sets no error.
    ++m_start;
    cancelSleepTimer();
    m_player->stop();
    Q_EMIT changed();
}

void NoiseController::setSleepTimer(std::optional<qint64> minutes) {
    cancelSleepTimer();
    if (!minutes || *minutes < 1) {
        Q_EMIT changed();
        return;
    }
    if (!m_playing)
        play(false);
    // 30 minutes give 1800 seconds, so a clock at 1000 puts the stop time at 2800. play() has
    // emitted changed before this is set, hence the second signal below.
    const double seconds = double(*minutes) * 60;
    m_stopsAt = m_clock() + seconds;
    QPointer<NoiseController> self(this);
    m_sleepTimer = m_timers->after(seconds, [self] {
        if (self)
            self->stop();
    });
    Q_EMIT changed();
}

void NoiseController::cancelSleepTimer() {
    m_sleepTimer.reset();
    m_stopsAt.reset();
}

void NoiseController::suspend() {
    // Set before stop(), which emits changed: a listener that answers with a focus start is
    // already held back. It also applies when nothing plays and stop() returns early.
    focusStartHeld = true;
    stop();
}

}  // namespace quillmoor

#include "moc_noise_controller.cpp"
