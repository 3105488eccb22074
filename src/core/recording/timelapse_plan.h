#pragma once

// The two ways of recording the screen, and a timelapse's numbers: seconds between
// screenshots and frames per second of the compiled movie.

#include <array>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

enum class ScreenRecordingMode : quint8 { video, timelapse };

inline constexpr std::array<ScreenRecordingMode, 2> kScreenRecordingModes{ScreenRecordingMode::video,
                                                                          ScreenRecordingMode::timelapse};

QString toRaw(ScreenRecordingMode mode);
// Exact raw value; "Timelapse" is none.
std::optional<ScreenRecordingMode> screenRecordingModeFromRaw(QStringView raw);

// Always valid: the interval within 1 to 60 seconds, the frame rate one of 12, 24, 30.
class TimelapsePlan {
public:
    static constexpr double defaultInterval = 2;
    static constexpr qint64 defaultFrameRate = 24;
    static constexpr double minimumInterval = 1;  // intervalRange, both ends included
    static constexpr double maximumInterval = 60;
    // The intervals the settings offer, in seconds.
    static constexpr std::array<double, 5> intervalPresets{1, 2, 5, 10, 30};
    static constexpr std::array<qint64, 3> frameRates{12, 24, 30};

    // A non-finite interval becomes 2 seconds, any other is clamped; the frame rate
    // snaps to the nearest allowed one, the higher on a tie.
    TimelapsePlan(double interval, qint64 framesPerSecond);

    double interval() const { return m_interval; }
    qint64 framesPerSecond() const { return m_framesPerSecond; }

    // Seconds of screen time one second of the movie covers.
    double speedUp() const { return m_interval * double(m_framesPerSecond); }
    // Seconds of movie for a frame count (a negative count is 0).
    double outputDuration(qint64 keptFrames) const;

    bool operator==(const TimelapsePlan&) const = default;

private:
    double m_interval;
    qint64 m_framesPerSecond;
};

struct TimelapseProgress {
    TimelapsePlan plan;
    qint64 keptFrames = 0;  // idle frames that were skipped do not count

    double projectedDuration() const { return plan.outputDuration(keptFrames); }

    bool operator==(const TimelapseProgress&) const = default;
};

}  // namespace quillmoor
