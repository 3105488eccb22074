/*
 * Maps each error kind to its text; only a disconnection carries its own, given at construction.
 */
#include "core/sessions/telemetry_error.h"

namespace quillmoor {

QString TelemetryError::description() const {
    switch (m_kind) {
    case Kind::disconnected:
        return m_text;
    case Kind::unsupportedSchema:
        return QStringLiteral("Update Quillmoor to read this collector version.");
    case Kind::invalidDestination:
        return QStringLiteral("Use an SSH host alias, or user@hostname.");
    case Kind::missingCollector:
        return QStringLiteral("The bundled collector is missing. Rebuild Quillmoor.");
    }
    // Reached only if m_kind holds none of the listed values.
    return {};
}

}  // namespace quillmoor
