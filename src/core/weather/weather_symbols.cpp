/*
 * Maps a forecast symbol code to a condition text and an image name. Both functions first strip
 * the day, night or twilight variant through baseCode(). condition() then tries an exact table and
 * falls back to searching for words in the code, while sfSymbol() uses ordered tests alone, so the
 * order of its checks decides the result.
 */
#include "core/weather/weather_symbols.h"

#include <utility>

namespace quillmoor::WeatherSymbols {
namespace {

// Keys are compared with the stripped code, so they must carry no variant suffix. Texts are read
// as Latin-1.
constexpr std::pair<const char*, const char*> kConditions[] = {
    {"clearsky", "Clear"},
    {"fair", "Fair"},
    {"partlycloudy", "Partly cloudy"},
    {"cloudy", "Cloudy"},
    {"fog", "Fog"},
    {"lightrain", "Light rain"},
    {"rain", "Rain"},
    {"heavyrain", "Heavy rain"},
    {"lightrainshowers", "Light showers"},
    {"rainshowers", "Showers"},
    {"heavyrainshowers", "Heavy showers"},
    {"lightsleet", "Light sleet"},
    {"sleet", "Sleet"},
    {"heavysleet", "Heavy sleet"},
    {"lightsnow", "Light snow"},
    {"snow", "Snow"},
    {"heavysnow", "Heavy snow"},
    {"lightsnowshowers", "Light snow showers"},
    {"snowshowers", "Snow showers"},
    {"rainandthunder", "Rain and thunder"},
    {"heavyrainandthunder", "Heavy rain and thunder"},
    {"rainshowersandthunder", "Thundery showers"},
    {"lightrainandthunder", "Light rain and thunder"},
};

// The code without its day, night or polar-twilight variant, wherever it occurs.
QString baseCode(const QString& code) {
    QString base = code;
    base.remove(QStringLiteral("_day"));
    base.remove(QStringLiteral("_night"));
    base.remove(QStringLiteral("_polartwilight"));
    return base;
}

}  // namespace

QString condition(const std::optional<QString>& code) {
    if (!code)
        return QStringLiteral("Conditions unavailable");
    const QString base = baseCode(*code);
    for (const auto& [key, text] : kConditions) {
        if (base == QLatin1StringView(key))
            return QString::fromLatin1(text);
    }
    // Codes outside the table are matched by word, thunder first because such a code can name snow
    // or rain as well: "snowandthunder" gives "Thunder", not "Snow".
    if (base.contains(u"thunder"))
        return QStringLiteral("Thunder");
    if (base.contains(u"snow"))
        return QStringLiteral("Snow");
    if (base.contains(u"sleet"))
        return QStringLiteral("Sleet");
    if (base.contains(u"rain"))
        return QStringLiteral("Rain");
    return QStringLiteral("Mixed conditions");
}

QString sfSymbol(const std::optional<QString>& code) {
    if (!code)
        return QStringLiteral("cloud");
    // Taken from the full code, since baseCode() removes the suffix. Polar twilight and codes
    // without a variant get the day image.
    const bool night = code->endsWith(u"_night");
    const QString base = baseCode(*code);
    if (base.contains(u"thunder"))
        return QStringLiteral("cloud.bolt.rain");
    if (base.contains(u"snow"))
        return QStringLiteral("cloud.snow");
    if (base.contains(u"sleet"))
        return QStringLiteral("cloud.sleet");
    // Must come before the showers test: "heavyrainshowers_night" gives "cloud.heavyrain", while
    // "lightrainshowers_night" goes on to "cloud.moon.rain".
    if (base.startsWith(u"heavyrain"))
        return QStringLiteral("cloud.heavyrain");
    if (base.contains(u"showers"))
        return night ? QStringLiteral("cloud.moon.rain") : QStringLiteral("cloud.sun.rain");
    if (base.contains(u"rain"))
        return QStringLiteral("cloud.rain");
    if (base == u"clearsky")
        return night ? QStringLiteral("moon.stars") : QStringLiteral("sun.max");
    if (base == u"fair" || base == u"partlycloudy")
        return night ? QStringLiteral("cloud.moon") : QStringLiteral("cloud.sun");
    if (base == u"fog")
        return QStringLiteral("cloud.fog");
    // "cloudy" ends here together with codes that no test recognizes.
    return QStringLiteral("cloud");
}

}  // namespace quillmoor::WeatherSymbols
