#include "app/platform/power_conditions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtDBus/QDBusConnection>

#include "app/platform/dbus_property.h"
#include "app/platform/qt_timer_source.h"

namespace quillmoor {

namespace {

// Both names of power-profiles-daemon: the original one and the one under UPower.
struct ProfileDaemon {
    const char* service;  // also the interface name
    const char* path;
};
constexpr std::array<ProfileDaemon, 2> kProfileDaemons{{
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
}};

// Read on the main thread: a daemon that hangs must not stall the interface.
constexpr int kCallTimeoutMs = 200;

// sysfs attributes are short; anything longer is not one we understand.
constexpr qint64 kAttributeLimit = 64;

std::optional<QByteArray> readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(kAttributeLimit);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text.trimmed();
}

// Millidegrees Celsius.
std::optional<qint64> readTemperature(const QString& path) {
    const std::optional<QByteArray> text = readAttribute(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<ThermalState> stateForTrip(const QByteArray& type) {
    if (type == "critical")
        return ThermalState::critical;
    if (type == "hot")
        return ThermalState::serious;
    if (type == "passive")
        return ThermalState::fair;
    return std::nullopt;
}

ThermalState zoneState(const QDir& zone) {
    const std::optional<qint64> temperature = readTemperature(zone.filePath(QStringLiteral("temp")));
    if (!temperature)
        return ThermalState::nominal;
    ThermalState state = ThermalState::nominal;
    const QString typeSuffix = QStringLiteral("_type");
    const QStringList typeFiles = zone.entryList({QStringLiteral("trip_point_*_type")}, QDir::Files);
    for (const QString& typeFile : typeFiles) {
        const std::optional<QByteArray> type = readAttribute(zone.filePath(typeFile));
        const std::optional<ThermalState> tripState = type ? stateForTrip(*type) : std::nullopt;
        if (!tripState)
            continue;
        const QString tempFile = typeFile.chopped(typeSuffix.size()) + QStringLiteral("_temp");
        const std::optional<qint64> trip = readTemperature(zone.filePath(tempFile));
        // Drivers mark unused trip points with zero or a value below absolute zero.
        if (!trip || *trip <= 0)
            continue;
        if (*temperature >= *trip)
            state = std::max(state, *tripState);
    }
    return state;
}

bool readLowPowerMode() {
    QDBusConnection bus = QDBusConnection::systemBus();
    for (const ProfileDaemon& daemon : kProfileDaemons) {
        const QString service = QString::fromLatin1(daemon.service);
        const auto profile = DBusProperty::read(bus, service, QString::fromLatin1(daemon.path), service,
                                                QStringLiteral("ActiveProfile"), kCallTimeoutMs);
        if (profile)
            return profile->toString() == QStringLiteral("power-saver");
    }
    return false;
}

}  // namespace

ThermalState readThermalState(const QString& root) {
    const QDir folder(root);
    ThermalState worst = ThermalState::nominal;
    const QStringList zones = folder.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& zone : zones)
        worst = std::max(worst, zoneState(QDir(folder.filePath(zone))));
    return worst;
}

PowerReading PowerConditions::systemReading() {
    return {readLowPowerMode(), readThermalState(QStringLiteral("/sys/class/thermal"))};
}

PowerConditions& PowerConditions::shared() {
    // Never destroyed: views may ask for motion while the process winds down.
    static PowerConditions* const instance = new PowerConditions();
    return *instance;
}

PowerConditions::PowerConditions(Reader reader, QObject* parent) : QObject(parent), m_reader(std::move(reader)) {
    refresh();
}

PowerConditions::PowerConditions(Reader reader, std::shared_ptr<TimerSource> timers, QObject* parent)
    : PowerConditions(std::move(reader), parent) {
    m_timers = std::move(timers);
    if (m_timers)
        m_poll = m_timers->every(kPollSeconds, [this] { refresh(); });
}

PowerConditions::PowerConditions()
    : PowerConditions(&PowerConditions::systemReading, std::make_shared<QtTimerSource>(Qt::VeryCoarseTimer)) {

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    for (const ProfileDaemon& daemon : kProfileDaemons) {
        bus.connect(QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                    SLOT(profileChanged(QString, QVariantMap, QStringList)));
    }
}

void PowerConditions::setQuiet(bool quiet) {
    if (m_quiet == quiet)
        return;
    m_quiet = quiet;
    Q_EMIT changed();
}

MotionPolicy PowerConditions::motion(bool reduceMotion) const {
    return MotionPolicy(reduceMotion, m_mode != PowerMode::full, m_quiet);
}

void PowerConditions::refresh() {
    const PowerReading reading = m_reader ? m_reader() : PowerReading{};
    const PowerMode mode = powerMode(reading.lowPowerMode, reading.thermal);
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void PowerConditions::profileChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated) {
    const bool ours = std::any_of(kProfileDaemons.begin(), kProfileDaemons.end(), [&](const ProfileDaemon& daemon) {
        return interface == QLatin1String(daemon.service);
    });
    const QString profile = QStringLiteral("ActiveProfile");
    if (ours && (changed.contains(profile) || invalidated.contains(profile)))
        refresh();
}

}  // namespace quillmoor

#include "moc_power_conditions.cpp"
