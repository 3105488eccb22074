/*
 * Feeds hand-made observations of two captures to the freshness check and compares its verdicts,
 * so nothing is rendered and no time passes. An Observation goes into assertions(), which gives
 * one named boolean per rule, or into report(), which puts those verdicts beside the texts and
 * times. The tests start from passing() and change the fields they are about, so a verdict that
 * turns false can be traced to that change.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QJsonArray>

#include "app/diagnostics/freshness_check.h"

namespace uxchecks_freshness_test {
namespace {

namespace {

using quillmoor::FreshnessCheck::Observation;

// What a passing run sees: the first capture well inside the 6 s window, the second
// after 9 s, the live inbox first and the not-watching state after.
Observation passing() {
    Observation o;
    o.beforeElapsed = 0.7;
    o.afterElapsed = 9.1;
    o.sameSnapshot = true;
    o.sameReceivedTimestamp = true;
    // The beforeActiveBody fault removes index 1 by position, so "Needs you" has to stay second.
    // The first line says "need you", which does not satisfy that body rule by itself.
    o.beforeText = {QStringLiteral("Inbox 2 need you, 1 working · Studio"), QStringLiteral("Needs you"), QStringLiteral("Fix the build")};
    o.afterText = {QStringLiteral("Not watching"), QStringLiteral("Readings unavailable")};
    return o;
}

}  // namespace

TEST(UxChecksFreshnessTest, EachAssertionFailsOnItsOwnFault) {
    const QJsonObject all = quillmoor::FreshnessCheck::assertions(passing());
    // The count comes first because the loop below would pass just as well on an empty object.
    ASSERT_EQ(all.size(), 8);
    for (auto it = all.begin(); it != all.end(); ++it)
        EXPECT_TRUE(it.value().toBool()) << it.key().toStdString();

    // Keys must match the names assertions() uses. The limits are part of the rule: exactly 6.0 s
    // is already too late for the first capture, and 8.99 s is too early for the second.
    const std::vector<std::pair<const char*, std::function<void(Observation&)>>> faults{
        {"beforeFreshnessExpiry", [](Observation& o) { o.beforeElapsed = 6.0; }},
        {"afterFreshnessExpiry", [](Observation& o) { o.afterElapsed = 8.99; }},
        {"sameSnapshot", [](Observation& o) { o.sameSnapshot = false; }},
        {"sameReceivedTimestamp", [](Observation& o) { o.sameReceivedTimestamp = false; }},
        // A crown that already reads stale before the window has passed.
        {"beforeLiveHeader", [](Observation& o) { o.beforeText.append(QStringLiteral("⊘ NOT WATCHING")); }},
        {"beforeActiveBody", [](Observation& o) { o.beforeText.removeAt(1); }},
        {"afterNotWatchingHeader", [](Observation& o) { o.afterText.removeFirst(); }},
        // A view that never redraws still shows the live inbox after the wait.
        {"afterUnavailableBody", [](Observation& o) { o.afterText = o.beforeText; }},
    };
    for (const auto& [name, fault] : faults) {
        // A new observation for each fault keeps earlier faults from adding up.
        Observation o = passing();
        fault(o);
        const QJsonObject judged = quillmoor::FreshnessCheck::assertions(o);
        for (auto it = judged.begin(); it != judged.end(); ++it) {
            // Replacing the whole second text with the live inbox also takes away its "Not
            // watching" line, so this one fault turns two verdicts false. The other faults may
            // turn only their own.
            const bool faulty = it.key() == QLatin1String(name) ||
                                (QLatin1String(name) == QLatin1String("afterUnavailableBody") &&
                                 it.key() == QLatin1String("afterNotWatchingHeader"));
            EXPECT_EQ(it.value().toBool(), !faulty) << name << " / " << it.key().toStdString();
        }
    }
}

TEST(UxChecksFreshnessTest, MatchesAnyCaseInsideALineAndTheBoundariesExactly) {
    Observation o = passing();
    o.beforeText = {QStringLiteral("Inbox"), QStringLiteral("2 NEEDS YOU")};
    o.afterText = {QStringLiteral("crown: not watching"), QStringLiteral("READINGS UNAVAILABLE · fixture-host")};
    // 5.99 lies just under the excluded 6.0, while 9.0 itself is accepted.
    o.beforeElapsed = 5.99;
    o.afterElapsed = 9.0;
    const QJsonObject judged = quillmoor::FreshnessCheck::assertions(o);
    for (auto it = judged.begin(); it != judged.end(); ++it)
        EXPECT_TRUE(it.value().toBool()) << it.key().toStdString();
}

TEST(UxChecksFreshnessTest, TheReportHasItsTwelveKeysAndNamesTheEngine) {
    const QJsonObject report = quillmoor::FreshnessCheck::report(passing(), 9.4);
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order the report
    // is filled in.
    EXPECT_EQ(report.keys(),
              (QStringList{QStringLiteral("afterCaptureElapsedSeconds"), QStringLiteral("afterRenderedText"), QStringLiteral("assertions"),
                           QStringLiteral("beforeCaptureElapsedSeconds"), QStringLiteral("beforeRenderedText"), QStringLiteral("propertyUpdatesDuringWait"),
                           QStringLiteral("rendererVariant"), QStringLiteral("sameHostingView"), QStringLiteral("sampleDataOnly"), QStringLiteral("textRecognition"),
                           QStringLiteral("totalDiagnosticElapsedSeconds"), QStringLiteral("view")}));
    EXPECT_EQ(report.value(QStringLiteral("textRecognition")).toString(), QStringLiteral("Tesseract, on-device"));
    EXPECT_EQ(report.value(QStringLiteral("afterRenderedText")).toArray().size(), 2);
    EXPECT_FALSE(report.value(QStringLiteral("propertyUpdatesDuringWait")).toBool());
    EXPECT_DOUBLE_EQ(report.value(QStringLiteral("totalDiagnosticElapsedSeconds")).toDouble(), 9.4);
}

}  // namespace
}  // namespace uxchecks_freshness_test
