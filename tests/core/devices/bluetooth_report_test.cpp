/*
 * Checks how a report of Bluetooth devices in JSON becomes a sorted list of audio devices, and how
 * one device turns its levels into a symbol, a low flag and a summary text. The tests on
 * report.json load it through report() and look devices up by name, so they depend on the names in
 * that fixture. The BluetoothAudioDevice tests fill a device by hand and need no fixture. The one
 * state that outlives a statement is the process-wide default locale, which is put back after each
 * change.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonValue>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include "core/devices/bluetooth_report.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing::fixture;

// Sets the default locale for one scope.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    // Default constructed, so it holds the default locale of that moment. Members are initialised
    // before the constructor body runs, which is why this is the old locale and not the new one.
    QLocale m_saved;
};

// A failed decode is recorded without stopping the test, and the caller gets an empty list.
// Lookups through named() then return null, so callers assert on the pointer before using it.
QList<BluetoothAudioDevice> report(const QString& name) {
    auto devices = BluetoothReport::audioDevices(fixture(u"bluetooth/"_s + name));
    EXPECT_TRUE(devices.has_value());
    return devices.value_or(QList<BluetoothAudioDevice>{});
}

QStringList names(const QList<BluetoothAudioDevice>& devices) {
    QStringList result;
    for (const BluetoothAudioDevice& device : devices)
        result.append(device.name);
    return result;
}

// Returns a pointer into the caller's list, so the list must outlive it and stay unchanged
// meanwhile; keep the result of report() in a variable rather than passing it straight in. With
// equal names the first one wins.
const BluetoothAudioDevice* named(const QList<BluetoothAudioDevice>& devices, const QString& name) {
    for (const BluetoothAudioDevice& device : devices) {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}

// Three sort keys show in the expected list. "AirPods" is not connected and so comes after "Zeta
// Speaker"; "Bud Keyboard" ranks with the AirPods because of its bud levels; and "Headphones 2"
// precedes "Headphones 10" because digits compare as numbers, where plain text order would put
// "10" first.
TEST(BluetoothReport, ListsTheAudioDevicesConnectedFirstThenAirPodsThenByName) {
    const QStringList expected{
        u"Ann's AirPods Pro"_s, u"Bud Keyboard"_s, u"Aardvark Headphones"_s, u"Headphones 2"_s, u"Headphones 10"_s,
        u"Number Level"_s,      u"Zeta Speaker"_s, u"AirPods"_s,             u"Old Speaker"_s,
    };
    // The order holds whatever the locale; the C locale's collation knows no numbers.
    for (const QLocale& locale : {QLocale::system(), QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        // Must be a named object: a temporary would restore the old locale at the end of this
        // statement, before the report is sorted.
        const DefaultLocale scope(locale);
        EXPECT_EQ(names(report(u"report.json"_s)), expected) << locale.name().toStdString();
    }
}

TEST(BluetoothReport, ReadsEachDevicesFields) {
    const QList<BluetoothAudioDevice> devices = report(u"report.json"_s);
    const BluetoothAudioDevice* pods = named(devices, u"Ann's AirPods Pro"_s);
    ASSERT_NE(pods, nullptr);
    // The fields are positional: after the connected flag come left 80, right 75 and case 40, then
    // an empty main level, the product ID and the minor type. Reordering the struct's fields would
    // break this line.
    EXPECT_EQ(*pods, (BluetoothAudioDevice{u"Ann's AirPods Pro"_s, u"AA:00:00:00:00:05"_s, true, 80, 75, 40,
                                           std::nullopt, u"0x2014"_s, u"Headphones"_s}));
    EXPECT_EQ(pods->id(), u"AA:00:00:00:00:05"_s);
    EXPECT_EQ(pods->batterySummary(), u"L 80% · R 75% · Case 40%"_s);

    const BluetoothAudioDevice* away = named(devices, u"AirPods"_s);
    ASSERT_NE(away, nullptr);
    EXPECT_FALSE(away->connected);
    EXPECT_EQ(away->batterySummary(), u"Not connected"_s);
    EXPECT_EQ(away->productID, std::nullopt);

    // A keyboard that reports bud levels counts as earbuds.
    const BluetoothAudioDevice* buds = named(devices, u"Bud Keyboard"_s);
    ASSERT_NE(buds, nullptr);
    EXPECT_TRUE(buds->isAirPods());
    EXPECT_EQ(buds->symbol(), u"airpods"_s);
    // The low flag follows from this level, as 15 is under the limit of 20 that the
    // LowestBudAndSummary cases pin down.
    EXPECT_EQ(buds->lowestBud(), 15);
    EXPECT_TRUE(buds->isLow());
}

TEST(BluetoothReport, ReadsBatteryLevelsOnlyFromPercentTexts) {
    const QList<BluetoothAudioDevice> devices = report(u"report.json"_s);
    struct Case {
        QString device;
        std::optional<int> main;
        std::optional<int> caseLevel;
        QString summary;
    };
    // A level outside 0 to 100 counts as not reported; it is not clamped, so "101%" does not
    // become 100. A JSON number is refused too, even when it would be a valid percentage.
    const QList<Case> cases{
        {u"Zeta Speaker"_s, 85, std::nullopt, u"85%"_s},                         // "85%"
        {u"Aardvark Headphones"_s, 100, std::nullopt, u"100%"_s},                // " 100 %"
        {u"Headphones 10"_s, std::nullopt, std::nullopt, u"Battery not reported"_s},  // "101%"
        {u"Headphones 2"_s, std::nullopt, std::nullopt, u"Battery not reported"_s},   // "-5%"
        {u"Number Level"_s, std::nullopt, std::nullopt, u"Battery not reported"_s},   // 85 and "85.5%"
    };
    for (const Case& c : cases) {
        const BluetoothAudioDevice* device = named(devices, c.device);
        ASSERT_NE(device, nullptr) << c.device.toStdString();
        EXPECT_EQ(device->main, c.main) << c.device.toStdString();
        EXPECT_EQ(device->caseLevel, c.caseLevel) << c.device.toStdString();
        EXPECT_EQ(device->batterySummary(), c.summary) << c.device.toStdString();
    }
}

TEST(BluetoothReport, PercentOfOneValue) {
    struct Case {
        QJsonValue value;
        std::optional<int> expected;
    };
    // Spaces and percent signs are dropped from both ends, in any mix: "%% 42 %%" leaves "42".
    // What remains must be an optional sign and ASCII digits giving 0 to 100, so the inner space
    // of "8 5%", the leading tab, the Arabic digits and a lone "+" all give none. "-0" passes
    // since its value is 0, and a number too large for an integer gives none instead of wrapping
    // round.
    const QList<Case> cases{
        {u"85%"_s, 85},          {u" 100 %"_s, 100},        {u"0%"_s, 0},
        {u"+7%"_s, 7},           {u"-0"_s, 0},              {u"%% 42 %%"_s, 42},
        {u"101%"_s, std::nullopt}, {u"-5%"_s, std::nullopt}, {u"85.5%"_s, std::nullopt},
        {u""_s, std::nullopt},   {u"%"_s, std::nullopt},    {u"+"_s, std::nullopt},
        {u"8 5%"_s, std::nullopt}, {u"85%x"_s, std::nullopt}, {u"\t85%"_s, std::nullopt},
        {u"٨٥%"_s, std::nullopt},  {u"99999999999999999999%"_s, std::nullopt},
        {85, std::nullopt},      {true, std::nullopt},      {QJsonValue(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BluetoothReport::percent(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(BluetoothReport, OddShapesGiveAnEmptyListAndOnlyNonJSONFails) {
    EXPECT_EQ(report(u"top_level_array.json"_s), QList<BluetoothAudioDevice>{});
    // Valid JSON of the wrong shape means no devices, not an error. The last text lists an entry
    // with an address and the type "Speaker" next to the bare string "B", and still yields
    // nothing.
    for (const QByteArray& bytes : {"{}"_ba, R"({"SPBluetoothDataType": "none"})"_ba,
                                   R"({"SPBluetoothDataType": [{"device_connected": []}, 3]})"_ba,
                                   R"({"SPBluetoothDataType": [{"device_connected": [{"A": {"device_address": "x",
                                       "device_minorType": "Speaker"}}, "B"]}]})"_ba}) {
        const auto devices = BluetoothReport::audioDevices(bytes);
        ASSERT_TRUE(devices.has_value()) << bytes.toStdString();
        EXPECT_TRUE(devices->isEmpty()) << bytes.toStdString();
    }
    // A bare string, number or null is legal JSON by today's standard, yet counts as invalid here
    // because the top level must be an object or an array. "{} {}" fails for the text after the
    // first value.
    for (const QByteArray& bytes : {"not json"_ba, "\"text\""_ba, "42"_ba, "null"_ba, ""_ba, "{} {}"_ba}) {
        const auto devices = BluetoothReport::audioDevices(bytes);
        ASSERT_FALSE(devices.has_value()) << bytes.toStdString();
        EXPECT_EQ(devices.error().kind, json::DecodeError::Kind::invalidJson);
    }
}

TEST(BluetoothAudioDevice, Symbol) {
    struct Case {
        QString name;
        std::optional<int> left;
        std::optional<int> right;
        QString minorType;
        QString symbol;
    };
    // AirPods names match in any letter case and anywhere in the name. Failing that, two bud
    // levels give "airpods" even for a speaker, while a single one does not. The minor type is
    // case-sensitive: "Speaker" gives "hifispeaker", but "speaker" falls through to "headphones".
    const QList<Case> cases{
        {u"airpods max"_s, std::nullopt, std::nullopt, u"Headphones"_s, u"airpodsmax"_s},
        {u"My AirPods Pro"_s, std::nullopt, std::nullopt, u"Headphones"_s, u"airpodspro"_s},
        {u"AIRPODS"_s, std::nullopt, std::nullopt, u"Headphones"_s, u"airpods"_s},
        {u"Buds"_s, 50, 60, u"Speaker"_s, u"airpods"_s},
        {u"Buds"_s, 50, std::nullopt, u"Speaker"_s, u"hifispeaker"_s},
        {u"Box"_s, std::nullopt, std::nullopt, u"speaker"_s, u"headphones"_s},
        {u"Headset"_s, std::nullopt, std::nullopt, u"Headset"_s, u"headphones"_s},
    };
    for (const Case& c : cases) {
        BluetoothAudioDevice device;
        device.name = c.name;
        device.left = c.left;
        device.right = c.right;
        device.minorType = c.minorType;
        EXPECT_EQ(device.symbol(), c.symbol) << c.name.toStdString();
    }
}

TEST(BluetoothAudioDevice, LowestBudAndSummary) {
    struct Case {
        std::optional<int> left, right, caseLevel, main;
        bool connected;
        std::optional<int> lowest;
        bool low;
        QString summary;
    };
    const auto none = std::nullopt;
    // The lowest level is the minimum of left, right and main, and 20 is the highest that counts
    // as low. The case level plays no part, so a case at 5 alone is not low. The summary leaves
    // main out once a bud level is known: left 80 with main 50 has lowest 50 but reads "L 80%".
    // "Not connected" appears when no level is known; a disconnected device with levels still
    // shows them.
    const QList<Case> cases{
        {80, 15, none, none, true, 15, true, u"L 80% · R 15%"_s},
        {none, none, none, 20, true, 20, true, u"20%"_s},
        {none, none, none, 21, true, 21, false, u"21%"_s},
        {none, none, 5, none, true, none, false, u"Case 5%"_s},
        {80, none, none, 50, true, 50, false, u"L 80%"_s},
        {none, 70, none, 50, true, 50, false, u"R 70%"_s},
        {none, none, 30, 60, false, 60, false, u"60% · Case 30%"_s},
        {none, none, none, none, true, none, false, u"Battery not reported"_s},
        {none, none, none, none, false, none, false, u"Not connected"_s},
    };
    for (const Case& c : cases) {
        BluetoothAudioDevice device;
        device.name = u"Device"_s;
        device.connected = c.connected;
        device.left = c.left;
        device.right = c.right;
        device.caseLevel = c.caseLevel;
        device.main = c.main;
        EXPECT_EQ(device.lowestBud(), c.lowest) << c.summary.toStdString();
        EXPECT_EQ(device.isLow(), c.low) << c.summary.toStdString();
        EXPECT_EQ(device.batterySummary(), c.summary);
    }
}

}  // namespace
}  // namespace quillmoor
