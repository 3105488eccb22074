#pragma once

#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"
#include "core/notices/crown_notice.h"
#include "core/sessions/agent_fwd.h"

namespace quillmoor {

// What happened to a session or a telemetry source; coded as its raw value.
enum class QuillmoorEventKind : quint8 { completed, needsAttention, reconnected, disconnected, failed, nudge };

QString toRaw(QuillmoorEventKind kind);
std::optional<QuillmoorEventKind> quillmoorEventKindFromRaw(QStringView raw);
json::Result<QuillmoorEventKind> decodeJson(const json::Value& value, std::type_identity<QuillmoorEventKind>);

// One moment in the life of a session or a telemetry source that the user may be told about.
struct QuillmoorEvent {
    QString id;
    QuillmoorEventKind kind = QuillmoorEventKind::completed;
    std::optional<QString> threadID;
    QString title;   // already localized
    QString detail;  // already localized; may be empty
    double occurredAt = 0;
    std::optional<Agent> agent;
    std::optional<QString> symbol;
    std::optional<CrownNotice> crown;
    std::optional<CurtainedNotice> curtained;

    // Keys are the field names; optional fields are written only when present.
    static json::Result<QuillmoorEvent> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const QuillmoorEvent&) const = default;
};

// The id of a history event: "<UTF-8 byte count of source>:<source>|<thread or
// "connection">|<kind>|<time with three decimals>", for example
// "9:@this-mac|t1|completed|12.500".
QString historyEventID(const QString& source, const std::optional<QString>& threadID, QuillmoorEventKind kind,
                       double at);

// The event the activity history raises, with its localized title and detail.
QuillmoorEvent historyEvent(QuillmoorEventKind kind, const QString& source, const std::optional<QString>& threadID,
                            double at, std::optional<Agent> agent);

}  // namespace quillmoor
