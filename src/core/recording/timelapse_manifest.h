#pragma once

// The record of one timelapse run, stored as "manifest.json" beside its screenshots:
// which run, when it started, how far it got, its plan, how many frames it kept and the
// name of its movie.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"
#include "core/recording/timelapse_plan.h"

namespace quillmoor {

class TimelapseManifest {
public:
    enum class State : quint8 { recording, compiling, done, failed };

    // The shortest time between two rewrites for a changed frame count, in seconds.
    static constexpr double countWriteInterval = 5;

    // A new run: recording, no frames, no movie name.
    TimelapseManifest(const QUuid& id, double startedAt, const TimelapsePlan& plan);

    QUuid id;
    double startedAt = 0;  // seconds since 1970
    State state = State::recording;
    double interval = TimelapsePlan::defaultInterval;  // as recorded
    qint64 framesPerSecond = TimelapsePlan::defaultFrameRate;
    qint64 frameCount = 0;
    // The movie's file name in the movies folder, once chosen.
    std::optional<QString> outputName;

    // The recorded numbers brought into range.
    TimelapsePlan plan() const { return TimelapsePlan(interval, framesPerSecond); }

    // recording → compiling or failed; compiling → compiling, done or failed;
    // failed → compiling; done is final.
    bool canMove(State to) const;
    // A refused move changes nothing; an allowed one without a name keeps the old one.
    bool move(State to, const std::optional<QString>& outputName = std::nullopt);
    // Not done, with frames, and its movie not made yet.
    bool isRecoverable(bool outputExists) const;
    // No write yet, 5 seconds or more since the last one, or the clock went back.
    static bool needsCountWrite(std::optional<double> lastWrite, double now);

    // "id" and "startedAt" are required; an unknown or missing state reads as failed,
    // missing numbers as 2 seconds, 24 frames per second and 0 frames.
    static json::Result<TimelapseManifest> fromJson(const json::Value& value);
    static json::Result<TimelapseManifest> decode(const QByteArray& bytes);
    // None when the start date cannot be written (outside years 1 to 9999) or a number
    // is not finite.
    std::optional<QJsonObject> toJson() const;
    // The file's bytes: compact, the date in UTC with whole seconds.
    std::optional<QByteArray> encoded() const;

    bool operator==(const TimelapseManifest&) const = default;

private:
    TimelapseManifest() = default;
};

QString toRaw(TimelapseManifest::State state);
std::optional<TimelapseManifest::State> timelapseStateFromRaw(QStringView raw);

}  // namespace quillmoor
