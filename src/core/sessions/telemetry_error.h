#pragma once

#include <variant>

#include <QtCore/QString>

namespace quillmoor {

// Errors of the collector sources; the description is the text shown to the user.
class TelemetryError {
public:
    enum class Kind : quint8 { disconnected, unsupportedSchema, invalidDestination, missingCollector };

    static TelemetryError disconnected(QString text) { return TelemetryError(Kind::disconnected, std::move(text)); }
    static TelemetryError unsupportedSchema() { return TelemetryError(Kind::unsupportedSchema); }
    static TelemetryError invalidDestination() { return TelemetryError(Kind::invalidDestination); }
    static TelemetryError missingCollector() { return TelemetryError(Kind::missingCollector); }

    Kind kind() const { return m_kind; }
    // Fixed English sentences; never localized.
    QString description() const;

    bool operator==(const TelemetryError&) const = default;

private:
    explicit TelemetryError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

}  // namespace quillmoor
