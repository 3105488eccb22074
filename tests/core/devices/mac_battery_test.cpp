/*
 * Checks how a power source description becomes a battery reading, how a reading words its time
 * estimate, and which events a policy raises from a run of readings. Readings are plain values
 * compared as a whole, so the policy tests build them directly with onBattery() and onAdapter()
 * and skip the description step. The policy keeps state from one update to the next, so the order
 * of the readings is part of each case and each scenario starts with a policy of its own.
 */
#include <gtest/gtest.h>

#include <QtCore/QVariantMap>

#include "core/devices/mac_battery_policy.h"
#include "core/devices/mac_battery_reading.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Takes QVariants so that a case controls the stored type as well as the value: 50 and 50.0 lead
// to different results below.
QVariantMap battery(QVariant current, QVariant maximum) {
    return {{u"Type"_s, u"InternalBattery"_s}, {u"Is Present"_s, true}, {u"Current Capacity"_s, current},
            {u"Max Capacity"_s, maximum}};
}

// An invalid QVariant, written {} in the cases, removes the key, which is how a case says that it
// is missing. The map comes in by value, so the shared good description stays as it was.
QVariantMap with(QVariantMap description, const QString& key, const QVariant& value) {
    if (value.isValid())
        description.insert(key, value);
    else
        description.remove(key);
    return description;
}

// The arguments after the percentage are on adapter, charging, minutes to empty and minutes to
// full.
MacBatteryReading onBattery(int percent) {
    return MacBatteryReading(percent, false, false, std::nullopt, std::nullopt);
}

MacBatteryReading onAdapter(int percent) {
    return MacBatteryReading(percent, true, true, std::nullopt, std::nullopt);
}

TEST(MacBatteryReading, ReadsOnlyTheInternalBatteryWithACapacity) {
    const QVariantMap good = battery(50, 100);
    struct Case {
        const char* what;
        QVariantMap description;
        std::optional<int> percent;
    };
    // Presence is lenient: a missing or non-Boolean "Is Present" is accepted, and just a Boolean
    // false rejects. Type and capacities are strict: capacities must be held as integers, and the
    // maximum must be above 0, which also avoids a division by zero. The percentage is rounded,
    // then clamped: 4999 of 5000 is 99.98 and gives 100, 1 of 200 is 0.5 and gives 1, 6000 of 5000
    // is 120 and gives 100.
    const QList<Case> cases{
        {"complete", good, 50},
        {"no Is Present", with(good, u"Is Present"_s, {}), 50},
        {"Is Present not a Boolean", with(good, u"Is Present"_s, 0), 50},
        {"not present", with(good, u"Is Present"_s, false), std::nullopt},
        {"no Type", with(good, u"Type"_s, {}), std::nullopt},
        {"UPS", with(good, u"Type"_s, u"UPS"_s), std::nullopt},
        {"Type not a string", with(good, u"Type"_s, 1), std::nullopt},
        {"max 0", battery(0, 0), std::nullopt},
        {"max negative", battery(5, -10), std::nullopt},
        {"double capacity", battery(50.0, 100), std::nullopt},
        {"Boolean capacity", battery(true, 1), std::nullopt},
        {"text capacity", battery(u"50"_s, 100), std::nullopt},
        {"no current", with(good, u"Current Capacity"_s, {}), std::nullopt},
        {"64-bit and unsigned", battery(qlonglong(25), uint(100)), 25},
        {"4999 of 5000", battery(4999, 5000), 100},
        {"1 of 200 rounds up", battery(1, 200), 1},
        {"above the maximum", battery(6000, 5000), 100},
        {"negative current", battery(-5, 100), 0},
    };
    for (const Case& c : cases) {
        const auto reading = MacBatteryReading::fromDescription(c.description);
        EXPECT_EQ(reading.has_value(), c.percent.has_value()) << c.what;
        // Guards both dereferences; a mismatch was already recorded by the line above and must not
        // crash the remaining cases.
        if (reading && c.percent) {
            EXPECT_EQ(reading->percent(), *c.percent) << c.what;
        }
    }
}

TEST(MacBatteryReading, ReadsPowerStateAndTimes) {
    QVariantMap description = battery(30, 100);
    description.insert(u"Power Source State"_s, u"AC Power"_s);
    description.insert(u"Is Charging"_s, true);
    description.insert(u"Time to Full Charge"_s, 125);
    // Zero means no known time, so the expected reading has none for time to empty.
    description.insert(u"Time to Empty"_s, 0);
    EXPECT_EQ(MacBatteryReading::fromDescription(description), MacBatteryReading(30, true, true, std::nullopt, 125));

    // Inserting an existing key replaces its value, so the second half reuses the map and changes
    // the state, the flag and both times.
    description.insert(u"Power Source State"_s, u"Battery Power"_s);
    description.insert(u"Is Charging"_s, 1);  // not a Boolean
    description.insert(u"Time to Empty"_s, 45);
    description.insert(u"Time to Full Charge"_s, -1);
    EXPECT_EQ(MacBatteryReading::fromDescription(description), MacBatteryReading(30, false, false, 45, std::nullopt));
}

TEST(MacBatteryReading, ClampsAndDropsUnknownTimes) {
    // The constructor itself applies these rules, so a reading built by hand obeys the same limits
    // as one from a description. Times of 0 and below become none.
    const MacBatteryReading reading(140, false, false, -1, 0);
    EXPECT_EQ(reading.percent(), 100);
    EXPECT_EQ(reading.minutesToEmpty(), std::nullopt);
    EXPECT_EQ(reading.minutesToFull(), std::nullopt);
    EXPECT_EQ(MacBatteryReading(-3, false, false, 1, 1).percent(), 0);
}

TEST(MacBatteryReading, Estimate) {
    struct Case {
        MacBatteryReading reading;
        std::optional<QString> estimate;
    };
    // On the adapter without charging, 100 reads "Charged" and less reads "On power adapter".
    // While charging there, the time to full is used, and without one there is no estimate. On
    // battery the time to empty counts, even with the charging flag set: in the last case 0 is
    // dropped and the 30 minutes to full are ignored.
    const QList<Case> cases{
        {MacBatteryReading(100, true, false, std::nullopt, std::nullopt), u"Charged"_s},
        {MacBatteryReading(80, true, false, std::nullopt, std::nullopt), u"On power adapter"_s},
        {MacBatteryReading(80, true, true, std::nullopt, 60), u"About 1 hr to full"_s},
        {MacBatteryReading(80, true, true, std::nullopt, std::nullopt), std::nullopt},
        {MacBatteryReading(80, false, false, 59, std::nullopt), u"About 59 min left"_s},
        {MacBatteryReading(80, false, false, 125, std::nullopt), u"About 2 hr 5 min left"_s},
        {MacBatteryReading(80, false, true, 0, 30), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reading.estimate(), c.estimate) << c.estimate.value_or(u"none"_s).toStdString();
}

TEST(MacBatteryReading, Duration) {
    // A zero part is left out, so 180 is "3 hr", but 0 alone still reads "0 min". Hours are not
    // split into days: 6001 is 100 × 60 + 1.
    const QList<std::pair<qint64, QString>> cases{
        {45, u"45 min"_s}, {0, u"0 min"_s},   {59, u"59 min"_s},          {60, u"1 hr"_s},
        {180, u"3 hr"_s},  {125, u"2 hr 5 min"_s}, {-59, u"-59 min"_s}, {6001, u"100 hr 1 min"_s},
    };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(MacBatteryReading::duration(minutes), text) << minutes;
}

// Feeds readings and gives the events in order, none as a gap.
QList<std::optional<MacBatteryPolicy::Event>> run(MacBatteryPolicy& policy,
                                                  const QList<std::optional<MacBatteryReading>>& readings) {
    QList<std::optional<MacBatteryPolicy::Event>> events;
    // One entry is appended per reading, so positions in the result match positions in the input.
    // The policy is the caller's own and can be inspected afterwards.
    for (const auto& reading : readings)
        events.append(policy.update(reading));
    return events;
}

using Event = MacBatteryPolicy::Event;
constexpr auto kNone = std::nullopt;

TEST(MacBatteryPolicy, AnnouncesEachLowThresholdOncePerDischarge) {
    MacBatteryPolicy policy;
    // Thresholds include their own value: 21 is silent, 20 raises the first event, and 19 and 11
    // stay silent until 10.
    EXPECT_EQ(run(policy, {onBattery(50), onBattery(21), onBattery(20), onBattery(19), onBattery(11), onBattery(10)}),
              (QList<std::optional<Event>>{kNone, kNone, Event::low(20, onBattery(20)), kNone, kNone,
                                           Event::low(10, onBattery(10))}));

    // A fall over both thresholds at once raises one low event, for 10.
    MacBatteryPolicy fall;
    EXPECT_EQ(run(fall, {onBattery(25), onBattery(8), onBattery(5)}),
              (QList<std::optional<Event>>{kNone, Event::low(10, onBattery(8)), kNone}));
    // The skipped threshold of 20 is marked as well, otherwise it could still be raised later in
    // the same discharge.
    EXPECT_EQ(fall.announced(), (QSet<int>{10, 20}));

    // Climbing back above a threshold on battery does not announce it again.
    MacBatteryPolicy climb;
    EXPECT_EQ(run(climb, {onBattery(30), onBattery(19), onBattery(21), onBattery(20)}),
              (QList<std::optional<Event>>{kNone, Event::low(20, onBattery(19)), kNone, kNone}));
}

TEST(MacBatteryPolicy, LevelsAlreadyPassedAtTheFirstReadingAreNotAnnounced) {
    MacBatteryPolicy policy;
    // Starting at 15 counts 20 as passed without an event, while 10 is still ahead and is
    // announced when reached.
    EXPECT_EQ(run(policy, {onBattery(15), onBattery(12), onBattery(10)}),
              (QList<std::optional<Event>>{kNone, kNone, Event::low(10, onBattery(10))}));
}

TEST(MacBatteryPolicy, PlugChangesComeFirstAndRestartTheDischarge) {
    MacBatteryPolicy policy;
    // An update gives at most one event, so unplugging at 5 reports the unplugging and no low
    // battery. Both thresholds count as passed from then on, which keeps 4 silent.
    EXPECT_EQ(run(policy, {onBattery(30), onAdapter(5), onBattery(5), onBattery(4)}),
              (QList<std::optional<Event>>{kNone, Event::pluggedIn(onAdapter(5)), Event::unplugged(onBattery(5)),
                                           kNone}));
    // Charging or not plays no part; on the adapter nothing else is announced.
    MacBatteryPolicy adapter;
    // The readings at 5 on the adapter use up no threshold: after unplugging at 30, the fall to 20
    // is announced.
    EXPECT_EQ(run(adapter, {onAdapter(30), onAdapter(5), MacBatteryReading(5, true, false, std::nullopt, std::nullopt),
                            onBattery(30), onBattery(20)}),
              (QList<std::optional<Event>>{kNone, kNone, kNone, Event::unplugged(onBattery(30)),
                                           Event::low(20, onBattery(20))}));
}

TEST(MacBatteryPolicy, AMissingReadingStartsOver) {
    MacBatteryPolicy policy;
    // After the gap the adapter reading is treated as a first one, so no plugged-in event follows
    // although the last known state was on battery.
    EXPECT_EQ(run(policy, {onBattery(30), std::nullopt, onAdapter(30), onBattery(30)}),
              (QList<std::optional<Event>>{kNone, kNone, kNone, Event::unplugged(onBattery(30))}));
    EXPECT_EQ(policy.last(), onBattery(30));
    policy.update(std::nullopt);
    // A missing reading leaves nothing behind, neither the last reading nor the announced
    // thresholds.
    EXPECT_EQ(policy, MacBatteryPolicy());
}

}  // namespace
}  // namespace quillmoor
