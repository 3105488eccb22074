#pragma once

// How much motion the machine can afford: follows the power saver profile and the
// kernel's thermal zones, and hands views the motion policy for the current power mode,
// the notices' quiet state and their own reduce-motion setting.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include "core/foundation/timer_source.h"
#include "core/panel/motion_policy.h"

namespace quillmoor {

struct PowerReading {
    bool lowPowerMode = false;
    ThermalState thermal = ThermalState::nominal;

    bool operator==(const PowerReading&) const = default;
};

// The worst state over the thermal zones under `root` (normally /sys/class/thermal): a
// zone at or above a "critical" trip point is critical, at or above "hot" serious, at or
// above "passive" fair. Zones and trip points that cannot be read count for nothing.
ThermalState readThermalState(const QString& root);

class PowerConditions : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PowerConditions)

public:
    using Reader = std::function<PowerReading()>;

    // Seconds between thermal readings; the kernel announces no thermal changes.
    static constexpr int kPollSeconds = 30;

    // The process's instance, made on first use on the GUI thread and kept for the life
    // of the process. It follows the power profile daemon and polls the thermal zones.
    static PowerConditions& shared();

    // An instance that reads only through `reader`, once now and then on refresh():
    // no timer, no bus.
    explicit PowerConditions(Reader reader, QObject* parent = nullptr);
    // Reads through `reader` now and again every kPollSeconds on `timers`; no bus.
    PowerConditions(Reader reader, std::shared_ptr<TimerSource> timers, QObject* parent = nullptr);

    PowerMode mode() const { return m_mode; }
    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet);
    MotionPolicy motion(bool reduceMotion) const;

    // Reads the power state again; changed() only when the mode differs.
    void refresh();

    // The machine's own reading: power-profiles-daemon's "power-saver" profile is the
    // low-power switch; the thermal zones give the thermal state.
    static PowerReading systemReading();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void profileChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    PowerConditions();

    Reader m_reader;
    PowerMode m_mode = PowerMode::full;
    bool m_quiet = false;
    std::shared_ptr<TimerSource> m_timers;  // outlives the poll, which waits on it
    std::unique_ptr<TimerSource::Pending> m_poll;
};

}  // namespace quillmoor
