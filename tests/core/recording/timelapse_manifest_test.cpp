/*
 * Checks the JSON record kept for a timelapse run: how it is written and read back, which state
 * changes it accepts, and when a run can be recovered or its frame count needs writing. Decoding
 * is strict about identity and start time but fills in defaults for most other gaps. The manifest
 * holds the raw interval and rate, and limits apply only when a plan is made from them. Most tests
 * begin from the same fresh manifest and then set its fields directly.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/iso_date.h"
#include "core/foundation/json.h"
#include "core/recording/timelapse_manifest.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using State = TimelapseManifest::State;

const QUuid kRun = QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);

TimelapseManifest fresh() {
    // The extra 0.6 seconds gives the encoder a fraction to drop.
    return TimelapseManifest(kRun, *isodate::parse(u"2025-03-07T08:05:02Z"_s) + 0.6,
                             TimelapsePlan(TimelapsePlan::defaultInterval, TimelapsePlan::defaultFrameRate));
}

TEST(TimelapseManifest, ANewRunEncodesWithWholeSecondsAndNoOutputName) {
    const TimelapseManifest manifest = fresh();
    const auto bytes = manifest.encoded();
    ASSERT_TRUE(bytes);
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(object.value(u"state").toString(), u"recording"_s);
    // These look at the raw bytes because a parsed object would hide the spelling: the trailing
    // comma shows that the number is written as 2 and not 2.0, and the id must be upper case
    // without braces.
    EXPECT_TRUE(bytes->contains(R"("interval":2,)"));
    EXPECT_TRUE(bytes->contains(R"("framesPerSecond":24,)"));
    EXPECT_TRUE(bytes->contains(R"("frameCount":0)"));
    EXPECT_TRUE(bytes->contains(R"("startedAt":"2025-03-07T08:05:02Z")"));
    EXPECT_TRUE(bytes->contains(R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF")"));
    EXPECT_FALSE(object.contains(u"outputName"));
    EXPECT_FALSE(bytes->contains('\n'));

    const auto read = TimelapseManifest::decode(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->startedAt, *isodate::parse(u"2025-03-07T08:05:02Z"_s));  // the fraction is gone
    // The start time is the one field that a round trip may change, so it is copied over before
    // the whole values are compared.
    TimelapseManifest expected = manifest;
    expected.startedAt = read->startedAt;
    EXPECT_EQ(*read, expected);
}

TEST(TimelapseManifest, ReadsMissingAndUnknownValuesAsDefaults) {
    // The closing brace is left out so that each row can add its own members and close the object.
    const QByteArray head = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","startedAt":"2025-03-07T08:05:02Z")";
    const struct {
        const char* rest;
        bool readable;
        State state{};
        double interval{};
        qint64 fps{};
        qint64 frames{};
    } cases[] = {
        {"}", true, State::failed, 2, 24, 0},
        {R"(,"state":"paused","frameCount":-3})", true, State::failed, 2, 24, 0},
        {R"(,"state":7,"interval":null})", true, State::failed, 2, 24, 0},
        {R"(,"state":"compiling","interval":0.2,"framesPerSecond":60,"frameCount":12})", true, State::compiling, 0.2,
         60, 12},
        {R"(,"interval":"2"})", false},
        {R"(,"framesPerSecond":24.5})", false},
        {R"(,"frameCount":"1"})", false},
        {R"(,"outputName":3})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        const auto read = TimelapseManifest::decode(head + c.rest);
        ASSERT_EQ(read.has_value(), c.readable);
        if (!read)
            continue;
        EXPECT_EQ(read->state, c.state);
        EXPECT_EQ(read->interval, c.interval);
        EXPECT_EQ(read->framesPerSecond, c.fps);
        EXPECT_EQ(read->frameCount, c.frames);
    }
    const auto odd = TimelapseManifest::decode(head + R"(,"interval":0.2,"framesPerSecond":60})");
    ASSERT_TRUE(odd);
    // The plan clamps what decoding left alone: 0.2 rises to 1 and 60 falls to 30.
    EXPECT_EQ(odd->plan(), TimelapsePlan(1, 30));

    // The id and the start time have no default. A time without a zone or with fractional seconds
    // is refused too, which fits an encoder that writes whole seconds in UTC.
    for (const char* broken : {R"({"startedAt":"2025-03-07T08:05:02Z"})",
                               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})",
                               R"({"id":"x","startedAt":"2025-03-07T08:05:02Z"})",
                               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","startedAt":"2025-03-07T08:05:02"})",
                               R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","startedAt":"2025-03-07T08:05:02.5Z"})"})
        EXPECT_FALSE(TimelapseManifest::decode(broken)) << broken;
}

TEST(TimelapseManifest, MovesOnlyForward) {
    const State all[] = {State::recording, State::compiling, State::done, State::failed};
    // Done is final. Failed may go back to compiling, and compiling may be entered again from
    // itself, so a compile can be repeated.
    const struct {
        State from;
        std::initializer_list<State> allowed;
    } rules[] = {
        {State::recording, {State::compiling, State::failed}},
        {State::compiling, {State::compiling, State::done, State::failed}},
        {State::done, {}},
        {State::failed, {State::compiling}},
    };
    for (const auto& rule : rules) {
        for (const State to : all) {
            // A move changes the manifest, so every pair of states needs a new one.
            TimelapseManifest manifest = fresh();
            manifest.state = rule.from;
            manifest.outputName = u"old.mp4"_s;
            const bool allowed = std::ranges::find(rule.allowed, to) != rule.allowed.end();
            EXPECT_EQ(manifest.canMove(to), allowed) << toRaw(rule.from).toStdString() << "→" << toRaw(to).toStdString();
            EXPECT_EQ(manifest.move(to, u"new.mp4"_s), allowed);
            EXPECT_EQ(manifest.state, allowed ? to : rule.from);
            // A refused move must leave the name as well as the state untouched.
            EXPECT_EQ(manifest.outputName, allowed ? u"new.mp4"_s : u"old.mp4"_s);
        }
    }
    TimelapseManifest manifest = fresh();
    manifest.outputName = u"kept.mp4"_s;
    // Without a name argument the move keeps the stored name instead of clearing it.
    EXPECT_TRUE(manifest.move(State::compiling));
    EXPECT_EQ(manifest.outputName, u"kept.mp4"_s);
}

TEST(TimelapseManifest, RecoverableRunsAndCountWrites) {
    TimelapseManifest manifest = fresh();
    manifest.frameCount = 5;
    manifest.state = State::failed;
    // With 5 frames, a failed run is recoverable unless the argument is true. A done run is not,
    // and neither is one without frames.
    EXPECT_TRUE(manifest.isRecoverable(false));
    EXPECT_FALSE(manifest.isRecoverable(true));
    manifest.state = State::done;
    EXPECT_FALSE(manifest.isRecoverable(false));
    manifest.state = State::recording;
    manifest.frameCount = 0;
    EXPECT_FALSE(manifest.isRecoverable(false));

    // A write is due when none has happened yet, when 5 or more have passed since the last one, or
    // when the clock has gone back, as from 100 to 99. Without that last case, a clock set back
    // would hold up writes until it caught up.
    EXPECT_TRUE(TimelapseManifest::needsCountWrite(std::nullopt, 100));
    EXPECT_FALSE(TimelapseManifest::needsCountWrite(100, 104.9));
    EXPECT_TRUE(TimelapseManifest::needsCountWrite(100, 105));
    EXPECT_TRUE(TimelapseManifest::needsCountWrite(100, 99));
}

}  // namespace
}  // namespace quillmoor
