/*
 * Builds events for the activity history and carries events to and from JSON. historyEvent makes a
 * new one: it derives the id from source, thread, kind and time, then picks the localized title
 * and detail by kind and agent. The texts are fixed at that moment, so an event read back later
 * keeps the language it was made in. The JSON functions recompute neither id nor texts; they take
 * both as they stand.
 */
#include "core/notices/quillmoor_event.h"

#include <array>
#include <charconv>

#include <QtCore/QCoreApplication>

#include "core/foundation/raw_enum.h"
#include "core/sessions/agent.h"

namespace quillmoor {
namespace {

// Follows the declaration order of QuillmoorEventKind, since the index ties a string to its kind.
// The strings also become part of history ids, so changing one changes the ids built from it.
constexpr std::array<const char*, 6> kEventKindRaw{"completed", "needsAttention", "reconnected",
                                                   "disconnected", "failed", "nudge"};

// "%.3f" as the C locale writes it, whatever the user's locale.
QString threeDecimals(double value) {
    // Fixed notation writes out every digit. The largest double has 309 before the point; with a
    // sign, the point and three decimals that makes 314 characters, so 400 holds any finite value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (result.ec != std::errc())
        return QStringLiteral("nan");
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString titleFor(QuillmoorEventKind kind, const QString& agentName) {
    switch (kind) {
    case QuillmoorEventKind::completed:
        //: Notice title. %1 is Claude or Codex.
        return QCoreApplication::translate("QuillmoorCore", "%1 finished").arg(agentName);
    case QuillmoorEventKind::needsAttention:
        //: Notice title. %1 is Claude or Codex.
        return QCoreApplication::translate("QuillmoorCore", "%1 needs you").arg(agentName);
    case QuillmoorEventKind::failed:
        //: Notice title. %1 is Claude or Codex.
        return QCoreApplication::translate("QuillmoorCore", "%1 failed").arg(agentName);
    case QuillmoorEventKind::reconnected:
        //: Notice title.
        return QCoreApplication::translate("QuillmoorCore", "Connected again");
    case QuillmoorEventKind::disconnected:
        //: Notice title: a machine stopped sending samples.
        return QCoreApplication::translate("QuillmoorCore", "Not watching");
    case QuillmoorEventKind::nudge:
        return QStringLiteral("Quillmoor");
    }
    return {};
}

QString detailFor(QuillmoorEventKind kind, std::optional<Agent> agent) {
    // An event without an agent is worded as a Codex one. historyEvent uses the same fallback for
    // the title, and the two must change together or title and detail would name different agents.
    const Agent a = agent.value_or(Agent::codex);
    switch (kind) {
    case QuillmoorEventKind::completed:
        switch (a) {
        case Agent::claude:
            return QCoreApplication::translate("QuillmoorCore", "A Claude Code session finished");
        case Agent::opencode:
            return QCoreApplication::translate("QuillmoorCore", "An OpenCode session finished");
        case Agent::codex:
            return QCoreApplication::translate("QuillmoorCore", "A Codex session finished");
        }
        break;
    case QuillmoorEventKind::needsAttention:
        switch (a) {
        case Agent::claude:
            return QCoreApplication::translate("QuillmoorCore", "A Claude Code session needs you");
        case Agent::opencode:
            return QCoreApplication::translate("QuillmoorCore", "An OpenCode session needs you");
        case Agent::codex:
            return QCoreApplication::translate("QuillmoorCore", "A Codex session needs you");
        }
        break;
    case QuillmoorEventKind::failed:
        switch (a) {
        case Agent::claude:
            return QCoreApplication::translate("QuillmoorCore", "A Claude Code session failed");
        case Agent::opencode:
            return QCoreApplication::translate("QuillmoorCore", "An OpenCode session failed");
        case Agent::codex:
            return QCoreApplication::translate("QuillmoorCore", "A Codex session failed");
        }
        break;
    case QuillmoorEventKind::reconnected:
        return QCoreApplication::translate("QuillmoorCore", "Live telemetry is flowing again.");
    case QuillmoorEventKind::disconnected:
        return QCoreApplication::translate("QuillmoorCore", "Reconnecting\u2026");
    case QuillmoorEventKind::nudge:
        return QString();
    }
    return {};
}

}  // namespace

QString toRaw(QuillmoorEventKind kind) {
    return raw_enum::toRaw(kEventKindRaw, kind);
}

std::optional<QuillmoorEventKind> quillmoorEventKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<QuillmoorEventKind>(kEventKindRaw, raw);
}

json::Result<QuillmoorEventKind> decodeJson(const json::Value& value, std::type_identity<QuillmoorEventKind>) {
    return raw_enum::decode<QuillmoorEventKind>(kEventKindRaw, value, "event kind");
}

json::Result<QuillmoorEvent> QuillmoorEvent::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    QuillmoorEvent e;
    e.id = r.required<QString>(u"id");
    e.kind = r.required<QuillmoorEventKind>(u"kind");
    e.threadID = r.optional<QString>(u"threadID");
    e.title = r.required<QString>(u"title");
    e.detail = r.required<QString>(u"detail");
    e.occurredAt = r.required<double>(u"occurredAt");
    e.agent = r.optional<Agent>(u"agent");
    e.symbol = r.optional<QString>(u"symbol");
    e.crown = r.optional<CrownNotice>(u"crown");
    e.curtained = r.optional<CurtainedNotice>(u"curtained");
    // The reads above run without checks in between, so the event may hold default values until
    // this call settles whether the whole object was readable.
    return r.finish(std::move(e));
}

QJsonValue QuillmoorEvent::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("id"), id);
    json::put(o, QLatin1StringView("kind"), toRaw(kind));
    json::putOptional(o, QLatin1StringView("threadID"), threadID);
    json::put(o, QLatin1StringView("title"), title);
    json::put(o, QLatin1StringView("detail"), detail);
    json::put(o, QLatin1StringView("occurredAt"), occurredAt);
    // Enums go out as their raw text, so presence is tested here before the value is converted.
    if (agent)
        json::put(o, QLatin1StringView("agent"), toRaw(*agent));
    json::putOptional(o, QLatin1StringView("symbol"), symbol);
    if (crown)
        json::put(o, QLatin1StringView("crown"), toRaw(*crown));
    json::putOptional(o, QLatin1StringView("curtained"), curtained);
    return o;
}

// The id depends on the arguments alone, so the same event always gets the same id. Source "a|b"
// with thread "c" starts "3:a|b|c", while source "a" with thread "b|c" starts "1:a|b|c"; without
// the count both would read alike. Times that agree to three decimals count as the same time.
QString historyEventID(const QString& source, const std::optional<QString>& threadID, QuillmoorEventKind kind,
                       double at) {
    // The byte count keeps ids of different sources apart even when a key contains "|".
    return QString::number(source.toUtf8().size()) + u':' + source + u'|' +
           threadID.value_or(QStringLiteral("connection")) + u'|' + toRaw(kind) + u'|' + threeDecimals(at);
}

QuillmoorEvent historyEvent(QuillmoorEventKind kind, const QString& source, const std::optional<QString>& threadID,
                            double at, std::optional<Agent> agent) {
    // symbol, crown and curtained stay unset, so crownNotice() falls back on the kind for these
    // events: a completed one gives finished with a threadID and ambient without.
    QuillmoorEvent e;
    e.id = historyEventID(source, threadID, kind, at);
    e.kind = kind;
    e.threadID = threadID;
    e.title = titleFor(kind, agentName(agent.value_or(Agent::codex)));
    e.detail = detailFor(kind, agent);
    e.occurredAt = at;
    e.agent = agent;
    return e;
}

}  // namespace quillmoor
