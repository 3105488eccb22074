/*
 * Builds the sensor rows once, in the constructor, from the telemetry passed in. The view neither
 * keeps that telemetry nor subscribes to updates, so newer readings need a new view. Each row
 * pairs a name with a value formatted by the static reading(), and that one string serves both the
 * digits label and the spoken name, so they cannot drift apart.
 */
#include "app/views/machines/temperature_sensors_view.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/views/machines/one_accessible_element.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_theme.h"
#include "core/sessions/format.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

QString sensorsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

QString TemperatureSensorsView::reading(const Temperature& sensor) {
    return Format::value(sensor.celsius, QStringLiteral("°C"), 1);
}

TemperatureSensorsView::TemperatureSensorsView(const std::optional<SystemTelemetry>& system, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("temperatureSensors"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    //: Section of the temperature page.
    column->addWidget(new ModuleSectionLabel(sensorsText("Temperature sensors"), std::nullopt, nullptr, this));
    const QFont body = QuillmoorTheme::font(QuillmoorTheme::Font::body);
    // A missing snapshot and one with an empty sensor list end in the same sentence. The optional
    // is tested first, so it is not dereferenced while empty.
    if (!system || system->temperatures.isEmpty()) {
        //: The temperature page when the machine reports no sensor.
        QLabel* none = plainLabel(sensorsText("No readable temperature sensors."), body, QuillmoorTheme::secondary(),
                                  this);
        none->setWordWrap(true);
        column->addWidget(none);
        return;
    }
    for (const Temperature& sensor : system->temperatures) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("temperatureSensor"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QLabel* name = plainLabel(HiddenCharacters::revealLine(sensor.name), body, QuillmoorTheme::text(), row);
        name->setWordWrap(true);
        // At most two lines: the row never grows past them.
        name->setMaximumHeight(2 * name->fontMetrics().lineSpacing());
        // Stretch 1 against the value's 0 gives the name all the spare width, which keeps the
        // values at the right edge.
        line->addWidget(name, 1, Qt::AlignVCenter);
        const QString value = reading(sensor);
        line->addWidget(new DigitsLabel(value, body, QuillmoorTheme::text(), row), 0, Qt::AlignVCenter);
        row->setToolTip(sensor.source);
        // The spoken name carries the reading as well: a sensor named CPU at 48.5 becomes "CPU,
        // 48.5°C".
        row->setAccessibleName(HiddenCharacters::revealLine(sensor.name) + QStringLiteral(", ") + value);
        readAsOneElement(row);
        column->addWidget(row);
    }
}

}  // namespace quillmoor

#include "moc_temperature_sensors_view.cpp"
