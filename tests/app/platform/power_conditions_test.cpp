#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QTemporaryDir>

#include "app/platform/power_conditions.h"
#include "support/fake_timers.h"

namespace quillmoor {
namespace {

using Transitions = MotionPolicy::Transitions;

PowerConditions::Reader fixed(PowerReading reading) {
    return [reading] { return reading; };
}

TEST(PowerConditions, ModeFollowsTheSaverProfileAndTheThermalState) {
    const struct {
        bool lowPower;
        ThermalState thermal;
        PowerMode mode;
    } cases[] = {
        {false, ThermalState::nominal, PowerMode::full},     {true, ThermalState::nominal, PowerMode::saver},
        {false, ThermalState::fair, PowerMode::full},        {true, ThermalState::fair, PowerMode::saver},
        {false, ThermalState::serious, PowerMode::saver},    {false, ThermalState::critical, PowerMode::minimal},
        {true, ThermalState::critical, PowerMode::minimal},
    };
    for (const auto& c : cases) {
        const PowerConditions conditions(fixed({c.lowPower, c.thermal}));
        EXPECT_EQ(conditions.mode(), c.mode) << c.lowPower << " " << int(c.thermal);
    }
}

TEST(PowerConditions, MotionFollowsModeQuietAndReduceMotion) {
    const PowerReading full{false, ThermalState::nominal};
    const PowerReading saver{true, ThermalState::nominal};
    const PowerReading minimal{false, ThermalState::critical};
    const struct {
        const char* name;
        PowerReading reading;
        bool quiet;
        bool reduceMotion;
        Transitions transitions;
        bool ambient;
        double frameInterval;
    } cases[] = {
        {"full", full, false, false, Transitions::spring, true, 1.0 / 60},
        {"saver", saver, false, false, Transitions::quickEase, false, 1.0 / 30},
        {"minimal", minimal, false, false, Transitions::quickEase, false, 1.0 / 30},
        {"full, reduce motion", full, false, true, Transitions::fade, false, 1.0 / 60},
        {"full, quiet", full, true, false, Transitions::spring, false, 1.0 / 60},
        {"minimal, reduce motion", minimal, false, true, Transitions::fade, false, 1.0 / 30},
    };
    for (const auto& c : cases) {
        PowerConditions conditions(fixed(c.reading));
        conditions.setQuiet(c.quiet);
        const MotionPolicy policy = conditions.motion(c.reduceMotion);
        EXPECT_EQ(policy.transitions, c.transitions) << c.name;
        EXPECT_EQ(policy.ambient, c.ambient) << c.name;
        EXPECT_DOUBLE_EQ(policy.frameInterval, c.frameInterval) << c.name;
    }
}

TEST(PowerConditions, TellsObserversOnlyOfRealChanges) {
    PowerReading reading;
    PowerConditions conditions([&reading] { return reading; });
    int changes = 0;
    QObject::connect(&conditions, &PowerConditions::changed, [&changes] { ++changes; });

    conditions.refresh();
    reading.thermal = ThermalState::fair;  // still full
    conditions.refresh();
    EXPECT_EQ(changes, 0);

    reading.lowPowerMode = true;
    conditions.refresh();
    EXPECT_EQ(conditions.mode(), PowerMode::saver);
    EXPECT_EQ(changes, 1);
    reading.thermal = ThermalState::serious;  // still saver
    conditions.refresh();
    EXPECT_EQ(changes, 1);

    reading.thermal = ThermalState::critical;
    conditions.refresh();
    EXPECT_EQ(conditions.mode(), PowerMode::minimal);
    EXPECT_EQ(changes, 2);

    conditions.setQuiet(false);
    EXPECT_EQ(changes, 2);
    conditions.setQuiet(true);
    conditions.setQuiet(true);
    EXPECT_TRUE(conditions.quiet());
    EXPECT_EQ(changes, 3);
}

// The thermal poll waits on the clock it is given: the zones are read again each time the
// poll period passes on it and never otherwise, and a change read there is told once.
TEST(PowerConditions, ThePollReadsAgainOnlyWhenItsClockMoves) {
    auto timers = std::make_shared<FakeTimers>();
    PowerReading reading;
    int reads = 0;
    auto conditions = std::make_unique<PowerConditions>(
        [&] {
            ++reads;
            return reading;
        },
        timers);
    int changes = 0;
    QObject::connect(conditions.get(), &PowerConditions::changed, [&changes] { ++changes; });
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(timers->waits(), std::vector<double>{double(PowerConditions::kPollSeconds)});

    reading.thermal = ThermalState::critical;
    QCoreApplication::processEvents();
    timers->advance(PowerConditions::kPollSeconds - 0.1);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(conditions->mode(), PowerMode::full);
    timers->advance(0.1);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(conditions->mode(), PowerMode::minimal);
    EXPECT_EQ(changes, 1);

    timers->advance(PowerConditions::kPollSeconds * 3);
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(changes, 1);

    // Gone, it waits for nothing more.
    conditions.reset();
    EXPECT_EQ(timers->pending(), 0);
    timers->advance(PowerConditions::kPollSeconds * 2);
    EXPECT_EQ(reads, 5);
}

// A stand-in for /sys/class/thermal; values end in a newline as the kernel writes them.
class ThermalTree {
public:
    struct Trip {
        QByteArray type;
        QByteArray temp;  // empty: no temperature file
    };

    QString root() const { return m_dir.path(); }

    void zone(const QString& name, const std::optional<QByteArray>& temp, const QList<Trip>& trips) {
        QDir folder(m_dir.path());
        folder.mkpath(name);
        folder.cd(name);
        if (temp)
            write(folder.filePath(QStringLiteral("temp")), *temp);
        for (qsizetype i = 0; i < trips.size(); ++i) {
            const QString prefix = QStringLiteral("trip_point_%1_").arg(i);
            write(folder.filePath(prefix + QStringLiteral("type")), trips[i].type);
            if (!trips[i].temp.isEmpty())
                write(folder.filePath(prefix + QStringLiteral("temp")), trips[i].temp);
        }
    }

private:
    static void write(const QString& path, const QByteArray& value) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value + '\n');
    }

    QTemporaryDir m_dir;
};

const QList<ThermalTree::Trip> kLaptopTrips{{"passive", "60000"}, {"hot", "80000"}, {"critical", "100000"}};

TEST(ThermalZones, AZoneIsAsHotAsTheHighestTripItHasReached) {
    const struct {
        const char* name;
        std::optional<QByteArray> temp;
        QList<ThermalTree::Trip> trips;
        ThermalState state;
    } cases[] = {
        {"below every trip", "59999", kLaptopTrips, ThermalState::nominal},
        {"at passive", "60000", kLaptopTrips, ThermalState::fair},
        {"between hot and critical", "99999", kLaptopTrips, ThermalState::serious},
        {"at critical", "100000", kLaptopTrips, ThermalState::critical},
        {"trips listed out of order", "85000", {{"critical", "100000"}, {"passive", "60000"}, {"hot", "80000"}},
         ThermalState::serious},
        {"fan trips do not count", "90000", {{"active", "50000"}}, ThermalState::nominal},
        {"unused trip points", "40000", {{"critical", "0"}, {"hot", "-273200"}}, ThermalState::nominal},
        {"trip without a temperature", "90000", {{"critical", ""}}, ThermalState::nominal},
        {"trip temperature not a number", "90000", {{"critical", "hot"}}, ThermalState::nominal},
        {"zone temperature not a number", "n/a", kLaptopTrips, ThermalState::nominal},
        {"zone without a temperature", std::nullopt, kLaptopTrips, ThermalState::nominal},
        {"zone without trips", "120000", {}, ThermalState::nominal},
    };
    for (const auto& c : cases) {
        ThermalTree tree;
        tree.zone(QStringLiteral("thermal_zone0"), c.temp, c.trips);
        EXPECT_EQ(readThermalState(tree.root()), c.state) << c.name;
    }
}

TEST(ThermalZones, TheWorstZoneWinsAndOnlyZonesCount) {
    ThermalTree tree;
    tree.zone(QStringLiteral("thermal_zone0"), "45000", kLaptopTrips);
    tree.zone(QStringLiteral("thermal_zone1"), "81000", kLaptopTrips);
    tree.zone(QStringLiteral("thermal_zone2"), "61000", kLaptopTrips);
    // Not a zone, though it looks like a critical one.
    tree.zone(QStringLiteral("cooling_device0"), "150000", kLaptopTrips);
    EXPECT_EQ(readThermalState(tree.root()), ThermalState::serious);
}

TEST(ThermalZones, NoThermalFolderIsNominal) {
    QTemporaryDir dir;
    EXPECT_EQ(readThermalState(dir.filePath(QStringLiteral("missing"))), ThermalState::nominal);
}

}  // namespace
}  // namespace quillmoor
