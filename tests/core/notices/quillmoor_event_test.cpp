/*
 * Checks the ids, JSON form and wording of QuillmoorEvent. The ids come from historyEventID, which
 * historyEvent uses together with the kind and agent to build a complete event. The JSON tests
 * write an event with toJson, inspect the keys and decode it again, or start from a text and look
 * at the path of the error. Because ids are compared as literal strings, a change to the format,
 * the rounding or a raw kind name shows up here.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/agent.h"

namespace quillmoor {
namespace {

// Decodes as UTF-8 because some expected texts hold characters outside ASCII, such as é and the
// ellipsis.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Returns the result undecided, as some callers expect a value and others an error path.
json::Result<QuillmoorEvent> decodeEvent(const char* json) {
    return json::decode<QuillmoorEvent>(QByteArray(json), json::KeyStyle::Exact);
}

TEST(HistoryEventID, JoinsByteCountSourceThreadKindAndMilliseconds) {
    // An id is the byte count of the source, a colon, then source, thread, kind and time joined by
    // "|", the time with three decimals. An absent thread is written as "connection", while an
    // empty one stays empty, as in the last row. The count removes doubt: source "a|b" with thread
    // "c" begins 3:a|b|c, but source "a" with thread "b|c" would begin 1:a|b|c. Times are rounded,
    // not cut: 7.0006 becomes 7.001.
    const struct {
        const char* source;
        std::optional<const char*> thread;
        QuillmoorEventKind kind;
        double at;
        const char* id;
    } cases[] = {
        {"@this-mac", "t1", QuillmoorEventKind::completed, 12.5, "9:@this-mac|t1|completed|12.500"},
        // Bytes, not characters: é is two bytes in UTF-8.
        {"é", std::nullopt, QuillmoorEventKind::disconnected, 5, "2:é|connection|disconnected|5.000"},
        // A "|" inside the key is told apart by the count in front.
        {"a|b", "c", QuillmoorEventKind::needsAttention, 1700000000.25, "3:a|b|c|needsAttention|1700000000.250"},
        {"host", std::nullopt, QuillmoorEventKind::reconnected, 0.0004, "4:host|connection|reconnected|0.000"},
        {"host", "x", QuillmoorEventKind::failed, 7.0006, "4:host|x|failed|7.001"},
        {"", "", QuillmoorEventKind::nudge, 1, "0:||nudge|1.000"},
    };
    for (const auto& c : cases) {
        // Keeps an absent thread apart from an empty one; passing an empty string for both would
        // lose the "connection" form.
        const std::optional<QString> thread = c.thread ? std::optional(text(*c.thread)) : std::nullopt;
        EXPECT_EQ(historyEventID(text(c.source), thread, c.kind, c.at), text(c.id)) << c.id;
    }
}

TEST(HistoryEventID, TimesWithinOneMillisecondStepShareAnId) {
    const auto id = [](double at) {
        return historyEventID(QStringLiteral("s"), QStringLiteral("t"), QuillmoorEventKind::completed, at);
    };
    // Both times round to 100.000, so two events that also agree in source, thread and kind get
    // the same id; 100.0011 rounds to 100.001 and differs.
    EXPECT_EQ(id(100.0001), id(100.0004));
    EXPECT_EQ(id(100.0001), QStringLiteral("1:s|t|completed|100.000"));
    EXPECT_NE(id(100.0001), id(100.0011));
}

TEST(HistoryEventID, AbsurdTimesStillGiveAnId) {
    // Written out in full, this takes 301 digits, so a formatter with a small fixed buffer would
    // cut the id short or overrun.
    const double huge = 1e300;
    const QString hugeID = historyEventID(QStringLiteral("s"), std::nullopt, QuillmoorEventKind::completed, huge);
    // Ends with the first digit only, because the double nearest to 1e300 isn't exactly that power
    // of ten and its later digits aren't all zero.
    const QString prefix = QStringLiteral("1:s|connection|completed|1");
    EXPECT_TRUE(hugeID.startsWith(prefix));
    EXPECT_TRUE(hugeID.endsWith(QStringLiteral(".000")));
    EXPECT_EQ(hugeID.size(), prefix.size() + 300 + 4);  // 301 digits, a point and three decimals
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity has no decimals to print, and a negative time below keeps its sign.
    EXPECT_EQ(historyEventID(QStringLiteral("s"), std::nullopt, QuillmoorEventKind::completed, inf),
              QStringLiteral("1:s|connection|completed|inf"));
    EXPECT_EQ(historyEventID(QStringLiteral("s"), std::nullopt, QuillmoorEventKind::completed, -2.5),
              QStringLiteral("1:s|connection|completed|-2.500"));
}

TEST(QuillmoorEventKind, RawValuesAreExact) {
    // These words are part of the stored JSON and of the history ids, so renaming one would break
    // the match with data already written.
    const struct {
        QuillmoorEventKind kind;
        const char* raw;
    } cases[] = {
        {QuillmoorEventKind::completed, "completed"},       {QuillmoorEventKind::needsAttention, "needsAttention"},
        {QuillmoorEventKind::reconnected, "reconnected"},   {QuillmoorEventKind::disconnected, "disconnected"},
        {QuillmoorEventKind::failed, "failed"},             {QuillmoorEventKind::nudge, "nudge"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toRaw(c.kind), text(c.raw));
        EXPECT_EQ(quillmoorEventKindFromRaw(text(c.raw)), c.kind);
    }
    // Other spellings give nullopt rather than a nearby kind.
    EXPECT_EQ(quillmoorEventKindFromRaw(u"Completed"), std::nullopt);
    EXPECT_EQ(quillmoorEventKindFromRaw(u"needs_attention"), std::nullopt);
    EXPECT_EQ(quillmoorEventKindFromRaw(u""), std::nullopt);
}

TEST(QuillmoorEventJson, WritesOnlyTheFiveRequiredKeysWhenOptionalsAreAbsent) {
    // Values are given by position, so this depends on the order of the fields in the struct. The
    // detail is empty but not optional, and its key must still be written.
    QuillmoorEvent event{QStringLiteral("id-1"), QuillmoorEventKind::nudge, std::nullopt, QStringLiteral("Quillmoor"),
                         QString(), 42.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const QJsonObject object = event.toJson().toObject();
    QStringList keys = object.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("detail"), QStringLiteral("id"), QStringLiteral("kind"),
                                 QStringLiteral("occurredAt"), QStringLiteral("title")}));
    EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("nudge"));
    EXPECT_EQ(object.value(QStringLiteral("occurredAt")).toDouble(), 42.5);

    const auto decoded = json::decode<QuillmoorEvent>(json::toBytes(object), json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, event);
}

TEST(QuillmoorEventJson, RoundTripsEveryFieldUnderItsOwnName) {
    // All four optional fields and the thread are filled, so each of the ten fields has to be
    // written and read back. The time has a fraction that a double holds exactly, so the
    // comparison at the end can be strict.
    const QuillmoorEvent event{QStringLiteral("id-2"),
                               QuillmoorEventKind::needsAttention,
                               QStringLiteral("thread-9"),
                               QStringLiteral("Claude needs you"),
                               QStringLiteral("A Claude Code session needs you"),
                               1700000000.125,
                               Agent::opencode,
                               QStringLiteral("bell"),
                               CrownNotice::needsYou,
                               CurtainedNotice{CurtainPane::clipboard, QStringLiteral("Hidden")}};
    const QJsonObject object = event.toJson().toObject();
    EXPECT_EQ(object.size(), 10);
    EXPECT_EQ(object.value(QStringLiteral("threadID")).toString(), QStringLiteral("thread-9"));
    EXPECT_EQ(object.value(QStringLiteral("agent")).toString(), QStringLiteral("opencode"));
    EXPECT_EQ(object.value(QStringLiteral("symbol")).toString(), QStringLiteral("bell"));
    EXPECT_EQ(object.value(QStringLiteral("crown")).toString(), QStringLiteral("needsYou"));
    // The curtained notice is a nested object with its own pane and title, not two more keys of
    // the event.
    const QJsonObject curtained = object.value(QStringLiteral("curtained")).toObject();
    EXPECT_EQ(curtained.value(QStringLiteral("pane")).toString(), QStringLiteral("clipboard"));
    EXPECT_EQ(curtained.value(QStringLiteral("title")).toString(), QStringLiteral("Hidden"));

    const auto decoded = json::decode<QuillmoorEvent>(json::toBytes(object), json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, event);
}

TEST(QuillmoorEventJson, ReadsMissingOptionalsAsAbsent) {
    // A null threadID counts as missing, and so do the optional keys left out. The empty detail is
    // a valid value, since only its presence is required.
    const auto decoded =
        decodeEvent(R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":3,"threadID":null})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->kind, QuillmoorEventKind::failed);
    EXPECT_EQ(decoded->threadID, std::nullopt);
    EXPECT_EQ(decoded->agent, std::nullopt);
    EXPECT_EQ(decoded->occurredAt, 3.0);
}

TEST(QuillmoorEventJson, RejectsMissingRequiredKeysWrongTypesAndUnknownValues) {
    // Each row spoils one thing and names the path the error must carry. An optional field is
    // forgiven when missing but not when its value is unknown: agent "Claude" fails because of the
    // capital letter. For the curtained object the path leads inside, to the title it lacks.
    const struct {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"kind":"failed","title":"T","detail":"","occurredAt":3})", "id"},
        {R"({"id":"a","kind":"failed","title":"T","occurredAt":3})", "detail"},
        {R"({"id":"a","kind":"failed","title":"T","detail":""})", "occurredAt"},
        {R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":"3"})", "occurredAt"},
        {R"({"id":"a","kind":"Failed","title":"T","detail":"","occurredAt":3})", "kind"},
        {R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":3,"agent":"gemini"})", "agent"},
        {R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":3,"agent":"Claude"})", "agent"},
        {R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":3,"crown":"loud"})", "crown"},
        {R"({"id":"a","kind":"failed","title":"T","detail":"","occurredAt":3,"curtained":{"pane":"shelf"}})",
         "curtained.title"},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeEvent(c.json);
        // Stops on an unexpected success, because error() may only be called on a result that
        // holds one.
        ASSERT_FALSE(decoded.has_value()) << c.json;
        EXPECT_EQ(decoded.error().path, text(c.path)) << c.json;
    }
}

TEST(HistoryEvent, TitlesAndDetailsFollowKindAndAgent) {
    using K = QuillmoorEventKind;
    // For sessions the agent supplies the name, and a missing agent is worded as Codex. The title
    // uses the short name and the detail the full one, "Claude" against "Claude Code", with "An"
    // before OpenCode. Reconnected, disconnected and nudge have fixed texts that an agent doesn't
    // change.
    const struct {
        K kind;
        std::optional<Agent> agent;
        const char* title;
        const char* detail;
    } cases[] = {
        {K::completed, Agent::claude, "Claude finished", "A Claude Code session finished"},
        {K::completed, Agent::opencode, "OpenCode finished", "An OpenCode session finished"},
        {K::completed, Agent::codex, "Codex finished", "A Codex session finished"},
        {K::completed, std::nullopt, "Codex finished", "A Codex session finished"},
        {K::needsAttention, Agent::claude, "Claude needs you", "A Claude Code session needs you"},
        {K::needsAttention, Agent::opencode, "OpenCode needs you", "An OpenCode session needs you"},
        {K::needsAttention, Agent::codex, "Codex needs you", "A Codex session needs you"},
        {K::needsAttention, std::nullopt, "Codex needs you", "A Codex session needs you"},
        {K::failed, Agent::claude, "Claude failed", "A Claude Code session failed"},
        {K::failed, Agent::opencode, "OpenCode failed", "An OpenCode session failed"},
        {K::failed, std::nullopt, "Codex failed", "A Codex session failed"},
        {K::reconnected, std::nullopt, "Connected again", "Live telemetry is flowing again."},
        {K::reconnected, Agent::claude, "Connected again", "Live telemetry is flowing again."},
        {K::disconnected, std::nullopt, "Not watching", "Reconnecting\u2026"},
        {K::disconnected, Agent::opencode, "Not watching", "Reconnecting\u2026"},
        {K::nudge, std::nullopt, "Quillmoor", ""},
        {K::nudge, Agent::claude, "Quillmoor", ""},
    };
    for (const auto& c : cases) {
        // Source, thread and time are the same for all rows, so differences in the texts come from
        // kind and agent alone.
        const QuillmoorEvent event = historyEvent(c.kind, QStringLiteral("@this-mac"), QStringLiteral("t1"), 12.5,
                                                  c.agent);
        EXPECT_EQ(event.title, text(c.title)) << c.title;
        EXPECT_EQ(event.detail, text(c.detail)) << c.title;
    }
}

TEST(HistoryEvent, CarriesItsArgumentsAndNothingElse) {
    const QuillmoorEvent session =
        historyEvent(QuillmoorEventKind::completed, QStringLiteral("@this-mac"), QStringLiteral("t1"), 12.5,
                     std::nullopt);
    // The wording falls back to Codex, but the agent field itself stays empty, so a reader of the
    // event can still tell that none was given. The symbol, crown and curtained fields stay empty
    // too.
    EXPECT_EQ(session, (QuillmoorEvent{QStringLiteral("9:@this-mac|t1|completed|12.500"), QuillmoorEventKind::completed,
                                       QStringLiteral("t1"), QStringLiteral("Codex finished"),
                                       QStringLiteral("A Codex session finished"), 12.5, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt}));

    const QuillmoorEvent connection =
        historyEvent(QuillmoorEventKind::disconnected, QStringLiteral("box"), std::nullopt, 7, std::nullopt);
    EXPECT_EQ(connection.id, QStringLiteral("3:box|connection|disconnected|7.000"));
    // "connection" appears only inside the id; it isn't stored as if it were a thread.
    EXPECT_EQ(connection.threadID, std::nullopt);
    EXPECT_EQ(connection.agent, std::nullopt);
    EXPECT_EQ(connection.occurredAt, 7.0);
}

}  // namespace
}  // namespace quillmoor
