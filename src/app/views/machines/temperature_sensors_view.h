#pragma once

// The temperature page's list of the machine's sensors, in the collector's order: name,
// reading to one decimal, and the sensor's source as hover help; or a sentence when the
// snapshot has none.

#include <optional>

#include <QtWidgets/QWidget>

#include "core/sessions/system_telemetry.h"

namespace quillmoor {

class TemperatureSensorsView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TemperatureSensorsView)

public:
    explicit TemperatureSensorsView(const std::optional<SystemTelemetry>& system, QWidget* parent = nullptr);

    // A sensor's reading as listed: "48.5°C", "—" when not finite.
    static QString reading(const Temperature& sensor);
};

}  // namespace quillmoor
