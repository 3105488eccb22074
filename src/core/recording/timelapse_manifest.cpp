/*
 * Holds the progress of one timelapse run and turns it into JSON and back. State changes go
 * through move, which asks canMove first, while isRecoverable tells whether an unfinished run
 * still has something to compile. Reading is lenient about progress and numbers but strict about
 * the id and the start date. Writing goes from encoded through toJson, and both give nothing when
 * a value cannot be represented.
 */
#include "core/recording/timelapse_manifest.h"

#include <cmath>

#include <QtCore/QJsonDocument>

#include "core/foundation/iso_date.h"
#include "core/foundation/raw_enum.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor {

namespace {
// One name per State, in the enum's order. They are written into the manifest, so after a rename
// older files would read as failed.
constexpr std::array<const char*, 4> kTimelapseManifestStateRaw{"recording", "compiling", "done", "failed"};
}

QString toRaw(TimelapseManifest::State state) {
    return raw_enum::toRaw(kTimelapseManifestStateRaw, state);
}

std::optional<TimelapseManifest::State> timelapseStateFromRaw(QStringView raw) {
    return raw_enum::fromRaw<TimelapseManifest::State>(kTimelapseManifestStateRaw, raw);
}

// A new run takes its numbers from a plan and so starts within range; one read by fromJson may
// not.
TimelapseManifest::TimelapseManifest(const QUuid& id, double startedAt, const TimelapsePlan& plan)
    : id(id), startedAt(startedAt), interval(plan.interval()), framesPerSecond(plan.framesPerSecond()) {}

bool TimelapseManifest::canMove(State to) const {
    switch (state) {
    case State::recording: return to == State::compiling || to == State::failed;
    // Compiling may follow compiling, so a run whose compilation was cut short can begin it again
    // without being marked failed first.
    case State::compiling: return to != State::recording;
    case State::done: return false;
    case State::failed: return to == State::compiling;
    }
    return false;
}

bool TimelapseManifest::move(State to, const std::optional<QString>& name) {
    if (!canMove(to))
        return false;
    state = to;
    if (name)
        outputName = name;
    return true;
}

// A run still marked recording or compiling counts too, such as one that was interrupted. The
// caller looks for the movie and passes in the answer.
bool TimelapseManifest::isRecoverable(bool outputExists) const {
    return state != State::done && frameCount > 0 && !outputExists;
}

bool TimelapseManifest::needsCountWrite(std::optional<double> lastWrite, double now) {
    if (!lastWrite)
        return true;
    // After a write at 100, a count at 104 waits and one at 105 is written. The second test
    // matters when the clock is set back an hour: without it no count would be written until the
    // clock had caught up.
    return now - *lastWrite >= countWriteInterval || now < *lastWrite;
}

json::Result<TimelapseManifest> TimelapseManifest::fromJson(const json::Value& value) {
    if (!value.raw().isObject())
        return std::unexpected(value.typeMismatch("object"));
    json::ObjectReader r(value);
    const auto idText = r.required<QString>(u"id");
    const auto startedText = r.required<QString>(u"startedAt");
    const auto stateText = r.tolerant<QString>(u"state");
    const auto interval = r.optional<double>(u"interval");
    const auto framesPerSecond = r.optional<qint64>(u"framesPerSecond");
    const auto frameCount = r.optional<qint64>(u"frameCount");
    const auto outputName = r.optional<QString>(u"outputName");
    // Errors are checked once for all the fields, so none of the values above may be used before
    // this point.
    if (r.failed())
        return std::unexpected(*r.error());
    const auto id = uuidFromText(idText);
    if (!id)
        return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                           QStringLiteral("\"%1\" is not a UUID").arg(idText)));
    const auto startedAt = isodate::parse(startedText);
    if (!startedAt)
        return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                           QStringLiteral("\"%1\" is not a date").arg(startedText)));
    // Filled in after the last check that can fail, so a caller gets either a whole manifest or an
    // error.
    TimelapseManifest manifest;
    manifest.id = *id;
    manifest.startedAt = *startedAt;
    // Failed is the useful fallback: from there the run can still move to compiling.
    manifest.state = stateText ? timelapseStateFromRaw(*stateText).value_or(State::failed) : State::failed;
    // Kept as recorded: an interval of 0.2 stays 0.2 here and becomes 1 in plan().
    manifest.interval = interval.value_or(TimelapsePlan::defaultInterval);
    manifest.framesPerSecond = framesPerSecond.value_or(TimelapsePlan::defaultFrameRate);
    manifest.frameCount = std::max<qint64>(frameCount.value_or(0), 0);
    manifest.outputName = outputName;
    return manifest;
}

json::Result<TimelapseManifest> TimelapseManifest::decode(const QByteArray& bytes) {
    return json::decode<TimelapseManifest>(bytes, json::KeyStyle::Exact);
}

std::optional<QJsonObject> TimelapseManifest::toJson() const {
    const auto started = isodate::formatUtc(startedAt);
    // JSON has no way to write NaN or infinity.
    if (!started || !std::isfinite(interval))
        return std::nullopt;
    // QJsonObject sorts its keys, so the order of these calls does not show in the file.
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(id));
    json::put(object, QLatin1StringView("startedAt"), *started);
    json::put(object, QLatin1StringView("state"), toRaw(state));
    json::put(object, QLatin1StringView("interval"), interval);
    json::put(object, QLatin1StringView("framesPerSecond"), framesPerSecond);
    json::put(object, QLatin1StringView("frameCount"), frameCount);
    json::putOptional(object, QLatin1StringView("outputName"), outputName);
    return object;
}

std::optional<QByteArray> TimelapseManifest::encoded() const {
    const auto object = toJson();
    if (!object)
        return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

}  // namespace quillmoor
