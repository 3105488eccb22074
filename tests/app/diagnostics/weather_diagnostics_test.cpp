/*
 * Checks the sample forecasts behind the weather fixtures against fixed hour counts, rain amounts
 * and symbol codes, then the permissions of the report a run writes. Hours are judged relative to
 * one base time handed to fixtureHours. rainAt finds an hour by its time and keeps an hour without
 * a figure apart from an hour that is not there.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/diagnostics/weather_diagnostics.h"
#include "support/temp_home.h"

namespace weather_diagnostics_test {
namespace {

using quillmoor::WeatherDiagnostics::fixtureHours;

namespace {

// Hours sit 20 minutes before a whole offset: index 4 looks for base + 14400 - 1200 = base +
// 13200. An hour without a figure gives nullopt, no such hour gives -1.
std::optional<double> rainAt(const QList<quillmoor::WeatherHour>& hours, double base, int index) {
    for (const quillmoor::WeatherHour& hour : hours)
        if (hour.time == base + 3600.0 * index - 1200)
            return hour.precipitationMillimetres;
    return -1;  // no such hour
}

}  // namespace

// The hours behind each state: rain at 4 to 6, gaps where the state has them.
TEST(WeatherDiagnosticsTest, EachFixtureHasItsHoursAndRain) {
    const double base = 1'800'000'000;
    const auto wet = fixtureHours(QStringLiteral("wet-celsius"), base);
    ASSERT_EQ(wet.size(), 15);
    EXPECT_EQ(rainAt(wet, base, 4), 0.6);
    EXPECT_NEAR(*rainAt(wet, base, 6), 1.8, 1e-9);
    EXPECT_EQ(rainAt(wet, base, 7), std::nullopt);
    // at() counts positions in the list, whereas rainAt counts hours from the base.
    EXPECT_EQ(wet.at(5).symbolCode, QStringLiteral("lightrain"));
    EXPECT_EQ(wet.at(7).symbolCode, QStringLiteral("cloudy"));
    EXPECT_EQ(rainAt(fixtureHours(QStringLiteral("wet-fahrenheit"), base), base, 7), 0.0);

    for (const auto& hour : fixtureHours(QStringLiteral("dry"), base))
        EXPECT_EQ(hour.precipitationMillimetres, 0.0);
    for (const auto& hour : fixtureHours(QStringLiteral("missing"), base))
        EXPECT_EQ(hour.precipitationMillimetres, std::nullopt);

    const auto sparse = fixtureHours(QStringLiteral("sparse"), base);
    EXPECT_EQ(sparse.size(), 11);
    EXPECT_EQ(rainAt(sparse, base, 4), -1);
    EXPECT_EQ(rainAt(sparse, base, 5), 1.2);

    // A day old: every hour lies 10 to 24 hours back.
    for (const auto& hour : fixtureHours(QStringLiteral("stale"), base)) {
        EXPECT_LE(hour.time, base - 36'000);
        EXPECT_GE(hour.time, base - 86'400);
    }
}

// The run's report is the user's alone, as every file the app writes.
TEST(WeatherDiagnosticsTest, TheReportIsOwnerOnly) {
    quillmoor::testing::TempHome home;
    const QString out = home.path() + QStringLiteral("/out");
    quillmoor::WeatherDiagnostics::run(out);
    const QFileInfo report(QDir(out).filePath(QStringLiteral("weather.json")));
    ASSERT_TRUE(report.isFile());
    // Qt also reports the current user's own rights as User bits; they are masked out, so exactly
    // owner read and write must remain.
    EXPECT_EQ(report.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace
}  // namespace weather_diagnostics_test
