/*
 * Checks a script that scrolls at a reading pace, from playback and layout changes to its stored
 * form. While playing, the Teleprompter keeps a start time and the offset at that time, and works
 * out the current offset from the time passed in. Changes of pace, size or position while playing
 * therefore have to fix the offset reached so far and restart from there, or the text would jump.
 * Offsets stay between zero and the smaller of the caller's bound and the scroll limit. Playback
 * is left out when the script is stored.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/foundation/json.h"
#include "core/foundation/text.h"
#include "core/prompter/teleprompter.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
using Playback = Teleprompter::Playback;

// Gives a prompter that started from the top at startedAt. With the default pace and size it moves
// 10.395 points a second, the figure many of the expectations below build on.
Teleprompter playingSince(double startedAt, double wordsPerMinute = 140, double fontSize = 22) {
    Teleprompter prompter(u"Script"_s, wordsPerMinute, fontSize);
    prompter.play(startedAt);
    return prompter;
}

// Decodes as stored data would be, with key names matched exactly, and hands back the result so
// that failures can be checked too.
json::Result<Teleprompter> read(const QJsonObject& object) {
    return json::Value(object, json::KeyStyle::Exact).as<Teleprompter>();
}

TEST(Teleprompter, ClampsPaceAndSize) {
    const Teleprompter low(QString(), 30, 40);
    EXPECT_EQ(low.wordsPerMinute(), 60);
    EXPECT_EQ(low.fontSize(), 22);
    const Teleprompter high(QString(), 300, 5);
    EXPECT_EQ(high.wordsPerMinute(), 260);
    EXPECT_EQ(high.fontSize(), 11);
    EXPECT_EQ(high.playback(), Playback::stopped());
    EXPECT_EQ(high.scrollLimit(), kUnbounded);
    EXPECT_FALSE(high.isActive());
    // Values that are not numbers end up at the lower limits, 60 and 11, and so do not reach the
    // scrolling arithmetic.
    const Teleprompter nan(QString(), std::nan(""), std::nan(""));
    EXPECT_EQ(nan.wordsPerMinute(), 60);
    EXPECT_EQ(nan.fontSize(), 11);
}

TEST(Teleprompter, ScrollsAtThePacePerLine) {
    Teleprompter prompter = playingSince(1000);
    EXPECT_DOUBLE_EQ(prompter.lineHeight(), 29.7);
    // At size 22 a line is 22 x 1.35 = 29.7 high and holds 440 / 11 / 6 = 6.67 words. 140 words a
    // minute are 2.33 a second, or 0.35 lines, which makes 10.395 points.
    EXPECT_DOUBLE_EQ(prompter.pointsPerSecond(), 10.395);
    EXPECT_DOUBLE_EQ(prompter.offset(1010, 500), 103.95);
    EXPECT_EQ(prompter.offset(1010, 50), 50);
    // A time before the start reads as the top of the script, not as a negative offset.
    EXPECT_EQ(prompter.offset(990, 500), 0);
    EXPECT_TRUE(prompter.isPlaying());

    EXPECT_DOUBLE_EQ(prompter.offset(1010, std::nan("")), 103.95);  // no number, no bound
    prompter.setScrollLimit(40);
    EXPECT_EQ(prompter.offset(1010, kUnbounded), 40);
    // A bound that is not a number is ignored, but the scroll limit still applies.
    EXPECT_EQ(prompter.offset(1010, std::nan("")), 40);
    EXPECT_EQ(prompter.offset(1010, 30), 30);
    // A negative limit works as zero and holds the text at the top.
    prompter.setScrollLimit(-5);
    EXPECT_EQ(prompter.offset(1010, kUnbounded), 0);
    EXPECT_EQ(prompter.offset(1010, 500), 0);

    // A very large size still reads at least one word per line.
    const Teleprompter large(QString(), 60, 22);
    EXPECT_DOUBLE_EQ(large.pointsPerSecond(), 29.7 * (1.0 / (440.0 / 11 / 6)));
}

TEST(Teleprompter, ToggleFreezesAndResumesAtTheClampedOffset) {
    Teleprompter prompter = playingSince(1000);
    // Ten seconds would give 103.95, but the bound of 50 is what gets stored, so resuming
    // continues from the place that was visible.
    prompter.toggle(1010, 50);
    EXPECT_EQ(prompter.playback(), Playback::paused(50));
    EXPECT_TRUE(prompter.isActive());
    prompter.pause(1020, 500);  // already paused: unchanged
    EXPECT_EQ(prompter.playback(), Playback::paused(50));
    prompter.toggle(2000, 500);
    EXPECT_EQ(prompter.playback(), Playback::playing(2000, 50));
    EXPECT_EQ(prompter.offset(2000, 500), 50);
    prompter.play(3000);  // already playing: unchanged
    EXPECT_EQ(prompter.playback(), Playback::playing(2000, 50));
    prompter.stop();
    EXPECT_EQ(prompter.playback(), Playback::stopped());
    // Pausing applies to a playing prompter only; a stopped one does not become paused at zero.
    prompter.pause(3000, 500);
    EXPECT_EQ(prompter.playback(), Playback::stopped());
}

TEST(Teleprompter, NudgeMovesByLinesWithinTheBound) {
    Teleprompter stopped(u"Script"_s, 140, 22);
    const double line = stopped.lineHeight();
    // A nudge from the stopped state leaves the prompter paused, so the new offset has somewhere
    // to be kept.
    stopped.nudge(1, 0, 500);
    EXPECT_EQ(stopped.playback(), Playback::paused(line));
    // One line less three would be negative, and the result stops at zero.
    stopped.nudge(-3, 0, 500);
    EXPECT_EQ(stopped.playback(), Playback::paused(0));
    stopped.nudge(100, 0, 60);
    EXPECT_EQ(stopped.playback(), Playback::paused(60));

    Teleprompter playing = playingSince(1000);
    // While playing, the nudge adds two lines to the 103.95 reached so far, giving 163.35, and
    // makes 1010 the new start time. Read at that same moment, the offset is the stored one.
    playing.nudge(2, 1010, 500);
    EXPECT_EQ(playing.playback(), Playback::playing(1010, playing.offset(1010, 500)));
    EXPECT_DOUBLE_EQ(playing.playback().offset, 103.95 + 2 * line);
}

TEST(Teleprompter, SetSpeedKeepsTheOffset) {
    Teleprompter prompter = playingSince(1000);
    const double before = prompter.offset(1010, kUnbounded);
    // The pace becomes 14.85 points a second. Applied to the ten seconds already played it would
    // move the text from 103.95 to 148.5, so the offset is fixed first and the start time moved to
    // 1010.
    prompter.setSpeed(200, 1010);
    EXPECT_DOUBLE_EQ(prompter.offset(1010, kUnbounded), before);
    EXPECT_EQ(prompter.wordsPerMinute(), 200);
    EXPECT_GT(prompter.offset(1011, kUnbounded) - before, 10.395);  // rises faster afterwards
    prompter.setSpeed(10, 1011);
    EXPECT_EQ(prompter.wordsPerMinute(), 60);

    // Re-anchoring is bounded by the scroll limit only.
    Teleprompter limited = playingSince(1000);
    limited.setScrollLimit(40);
    limited.setSpeed(100, 1010);
    EXPECT_EQ(limited.playback(), Playback::playing(1010, 40));

    Teleprompter paused(u"Script"_s, 140, 22);
    paused.nudge(1, 0, 500);
    // A paused prompter has no running time to account for, so only the pace changes.
    paused.setSpeed(180, 5);
    EXPECT_EQ(paused.playback(), Playback::paused(paused.lineHeight()));
    EXPECT_EQ(paused.wordsPerMinute(), 180);
}

TEST(Teleprompter, SetFontSizeScalesTheOffset) {
    Teleprompter paused(u"Script"_s, 140, 22);
    paused.nudge(100 / 29.7, 0, kUnbounded);
    ASSERT_DOUBLE_EQ(paused.playback().offset, 100);
    // Halving the size halves the line height, so the offset is halved too and the same words stay
    // in view.
    paused.setFontSize(11, 5);
    EXPECT_DOUBLE_EQ(paused.playback().offset, 50);
    EXPECT_EQ(paused.playback().kind, Playback::Kind::paused);
    EXPECT_EQ(paused.fontSize(), 11);
    // The scale uses the clamped size: 50 x 22 / 11 = 100, whereas the requested 40 would give
    // about 182.
    paused.setFontSize(40, 6);
    EXPECT_EQ(paused.fontSize(), 22);
    EXPECT_DOUBLE_EQ(paused.playback().offset, 100);

    Teleprompter stopped(u"Script"_s, 140, 22);
    stopped.setFontSize(13, 5);
    EXPECT_EQ(stopped.fontSize(), 13);
    EXPECT_EQ(stopped.playback(), Playback::stopped());

    Teleprompter playing = playingSince(1000);
    // The offset is first worked out at the old size, 103.95, then halved and anchored at 1010.
    playing.setFontSize(11, 1010);
    EXPECT_EQ(playing.playback().kind, Playback::Kind::playing);
    EXPECT_EQ(playing.playback().startedAt, 1010);
    EXPECT_DOUBLE_EQ(playing.playback().offset, 103.95 / 2);
}

// Runs of punctuation count for nothing, "It's" is one word, a number is a word, and a line break
// separates words as a space does.
TEST(Teleprompter, CountsWordsOfLettersAndDigits) {
    struct Case {
        QString script;
        qsizetype words;
    };
    const QList<Case> cases = {
        {QString(), 0},
        {u"  ...  —  !! "_s, 0},
        {u"Hello, world!  It's 2026."_s, 4},
        {u"Fünf Äpfel\nund 3 Birnen"_s, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Teleprompter(c.script, 140, 22).wordCount(), c.words) << c.script.toStdString();
    EXPECT_EQ(Teleprompter(QString(), 140, 22).readingSeconds(), 0);
    EXPECT_DOUBLE_EQ(Teleprompter(u"one two three"_s, 60, 22).readingSeconds(), 3);
}

TEST(Teleprompter, StoredForm) {
    // A pace out of range is clamped and an unknown key is ignored, while a missing key, a wrong
    // type or a null further down makes the whole read fail.
    const auto stored = read(QJsonObject{{u"script"_s, u"Hi"_s}, {u"wordsPerMinute"_s, 500}, {u"fontSize"_s, 15},
                                         {u"extra"_s, true}});
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->wordsPerMinute(), 260);
    EXPECT_EQ(stored->fontSize(), 15);
    EXPECT_EQ(stored->playback(), Playback::stopped());
    EXPECT_EQ(stored->scrollLimit(), kUnbounded);

    QString longScript;
    // Every second character is an e with a separate combining accent, so 200,001 visible
    // characters take 300,001 code units. A cut that counted code units would keep too few
    // characters and could part an accent from its letter.
    for (int i = 0; i < 200'001; ++i)
        longScript += (i % 2 ? u"e\u0301"_s : u"a"_s);
    const auto cut =
        read(QJsonObject{{u"script"_s, longScript}, {u"wordsPerMinute"_s, 140}, {u"fontSize"_s, 22}});
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(graphemeCount(cut->script()), 200'000);
    EXPECT_TRUE(longScript.startsWith(cut->script()));

    EXPECT_FALSE(read(QJsonObject{{u"script"_s, u"Hi"_s}, {u"wordsPerMinute"_s, 140}}).has_value());
    EXPECT_FALSE(read(QJsonObject{{u"script"_s, u"Hi"_s}, {u"wordsPerMinute"_s, u"140"_s}, {u"fontSize"_s, 22}})
                     .has_value());
    EXPECT_FALSE(read(QJsonObject{{u"script"_s, QJsonValue()}, {u"wordsPerMinute"_s, 140}, {u"fontSize"_s, 22}})
                     .has_value());

    // Written in full, without the playback.
    Teleprompter full(longScript, 140, 22);
    full.play(5);
    const QJsonObject written = full.toJson().toObject();
    // QJsonObject returns its keys sorted, so the list is alphabetical whatever order they were
    // written in.
    EXPECT_EQ(written.keys(), (QStringList{u"fontSize"_s, u"script"_s, u"wordsPerMinute"_s}));
    EXPECT_EQ(written[u"script"_s].toString(), longScript);
}

}  // namespace
}  // namespace quillmoor
