/*
 * Loads the recording settings into memory with a check on each stored value, and sends changes
 * back to the store. A value of the wrong type or with unknown text falls back to its default, so
 * the getters can be used without further tests. Each setter writes the store first, then compares
 * with the copy in memory and signals only a real change. The static helpers supply translated
 * titles and a length estimate and touch no stored state.
 */
#include "app/controllers/recording/screen_recording_preferences.h"

#include <cmath>

#include <QtCore/QCoreApplication>

#include "core/foundation/preferences.h"
#include "core/foundation/elapsed_format.h"

namespace quillmoor {

ScreenRecordingPreferences::ScreenRecordingPreferences(Preferences& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    const QVariant storedMode = m_defaults.value(QString::fromLatin1(modeKey));
    // Anything but the exact timelapse text leaves the video default in place.
    if (storedMode.typeId() == QMetaType::QString && storedMode.toString() == toRaw(ScreenRecordingMode::timelapse))
        m_mode = ScreenRecordingMode::timelapse;
    const QVariant storedInterval = m_defaults.value(QString::fromLatin1(intervalKey));
    bool isNumber = false;
    // QVariant also converts numeric text, so a stored "5" reads as 5; other text clears
    // `isNumber`.
    const double seconds = storedInterval.toDouble(&isNumber);
    // The plan is built only to bring the interval into range.
    m_interval = TimelapsePlan(isNumber && storedInterval.isValid() ? seconds : TimelapsePlan::defaultInterval,
                               TimelapsePlan::defaultFrameRate)
                     .interval();
    const QVariant storedIdle = m_defaults.value(QString::fromLatin1(idleFramesKey));
    if (storedIdle.typeId() == QMetaType::QString)
        m_idleFrames = idleFrameSensitivityFromRaw(storedIdle.toString()).value_or(IdleFrameSensitivity::medium);
}

void ScreenRecordingPreferences::setMode(ScreenRecordingMode mode) {
    // Written before the comparison so that unusable stored content is replaced even when the
    // choice equals the default that stood in for it.
    m_defaults.setValue(modeKey, toRaw(mode));
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void ScreenRecordingPreferences::setInterval(double seconds) {
    m_defaults.setValue(intervalKey, seconds);
    if (seconds == m_interval)
        return;
    m_interval = seconds;
    // Sent after the assignment, so listeners that ask for the interval get the new one.
    Q_EMIT changed();
}

void ScreenRecordingPreferences::setIdleFrames(IdleFrameSensitivity sensitivity) {
    m_defaults.setValue(idleFramesKey, toRaw(sensitivity));
    if (sensitivity == m_idleFrames)
        return;
    m_idleFrames = sensitivity;
    Q_EMIT changed();
}

QString ScreenRecordingPreferences::title(ScreenRecordingMode mode) {
    switch (mode) {
    case ScreenRecordingMode::video:
        //: Screen recording mode.
        return QCoreApplication::translate("Quillmoor", "Video");
    case ScreenRecordingMode::timelapse:
        //: Screen recording mode.
        return QCoreApplication::translate("Quillmoor", "Timelapse");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString ScreenRecordingPreferences::title(IdleFrameSensitivity sensitivity) {
    switch (sensitivity) {
    case IdleFrameSensitivity::off:
        //: Idle frame filter setting.
        return QCoreApplication::translate("Quillmoor", "Off");
    case IdleFrameSensitivity::low:
        //: Idle frame filter setting.
        return QCoreApplication::translate("Quillmoor", "Low");
    case IdleFrameSensitivity::medium:
        //: Idle frame filter setting.
        return QCoreApplication::translate("Quillmoor", "Medium");
    case IdleFrameSensitivity::high:
        //: Idle frame filter setting.
        return QCoreApplication::translate("Quillmoor", "High");
    }
    return {};
}

QString ScreenRecordingPreferences::hourLength(double interval) {
    const TimelapsePlan plan(interval, TimelapsePlan::defaultFrameRate);
    // Whole captures only: an interval of 7 s gives 514 frames, not 514.3. The plan's interval is
    // used instead of the argument, so the estimate follows the range limits.
    const double frames = std::max(0.0, std::floor(3600.0 / plan.interval()));
    return ElapsedFormat::text(frames / double(plan.framesPerSecond()), false);
}

}  // namespace quillmoor

#include "moc_screen_recording_preferences.cpp"
