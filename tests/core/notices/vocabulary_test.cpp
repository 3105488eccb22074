/*
 * Checks how small notice, curtain and alert-mode values turn into text or JSON and back, and what
 * they answer when a value is absent. Values go through raw-string lookup and the JSON decoder
 * with exact key matching, so both routes have to accept the same spellings. The tests share no
 * state, and each builds its own inputs.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/notices/crown_notice.h"
#include "core/curtain/curtain.h"
#include "core/sessions/session_alert_modes.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A bare JSON value wrapped in an array, so it parses as one document.
template <typename T>
json::Result<QList<T>> decodeOne(const QByteArray& value) {
    return json::decode<QList<T>>('[' + value + ']', json::KeyStyle::Exact);
}

TEST(CrownNotice, RawValuesAreTheCaseNamesInOrder) {
    const QStringList expected{
        u"needsYou"_s, u"notWatching"_s, u"finished"_s, u"failed"_s, u"noOutput"_s,
        u"todayCue"_s, u"planInvitation"_s, u"shelfKept"_s, u"notesNotSaved"_s, u"clipboardBlocked"_s,
        u"usage"_s, u"carryPaste"_s, u"callEnded"_s, u"focusEnded"_s, u"actionResult"_s,
        u"airDropSent"_s, u"airDropFailed"_s, u"lowBattery"_s, u"echo"_s, u"ambient"_s};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The index is cast straight to the enum, so this list has to follow declaration order. A
        // case inserted in the middle shifts each later name by one.
        const auto notice = static_cast<CrownNotice>(i);
        EXPECT_EQ(toRaw(notice), expected[i]);
        EXPECT_EQ(crownNoticeFromRaw(expected[i]), notice);
        const auto decoded = decodeOne<CrownNotice>('"' + expected[i].toUtf8() + '"');
        ASSERT_TRUE(decoded.has_value()) << expected[i].toStdString();
        EXPECT_EQ(decoded->first(), notice);
    }
}

TEST(CrownNotice, UnknownStringFailsDecoding) {
    // Matching is exact in case and spelling. The number 3 is the position of "failed", yet it is
    // refused because a notice decodes from its name only.
    for (const char* raw : {"\"needs_you\"", "\"NeedsYou\"", "\"\"", "3"})
        EXPECT_FALSE(decodeOne<CrownNotice>(raw).has_value()) << raw;
    EXPECT_EQ(crownNoticeFromRaw(u"Echo"), std::nullopt);
}

TEST(CurtainedNotice, RoundTripsAsPaneAndTitle) {
    const CurtainedNotice notice{CurtainPane::connections, u"Copied text"_s};
    const QJsonObject written = notice.toJson().toObject();
    EXPECT_EQ(written, (QJsonObject{{u"pane"_s, u"connections"_s}, {u"title"_s, u"Copied text"_s}}));
    const auto decoded = json::decode<CurtainedNotice>(json::toBytes(written), json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, notice);
}

TEST(CurtainedNotice, UnknownOrMissingPaneFails) {
    // Besides the unknown and missing pane, the rows cover a wrong capital and a missing title,
    // which has no default.
    for (const char* text : {R"({"pane": "inbox", "title": "x"})", R"({"pane": "Notes", "title": "x"})",
                             R"({"title": "x"})", R"({"pane": "notes"})"})
        EXPECT_FALSE(json::decode<CurtainedNotice>(text, json::KeyStyle::Exact).has_value()) << text;
}

TEST(SessionAlertModes, ModeFallsBackToTheDefaultUnlessTheIdHasAnEntry) {
    SessionAlertModes none;
    SessionAlertModes some;
    // The stored mode differs from the default passed below, so the result shows which of the two
    // was used.
    some.entries.insert(u"a"_s, {SessionAlertMode::mute, 10});

    const struct {
        const char* name;
        const SessionAlertModes& modes;
        std::optional<QString> id;
        SessionAlertMode expected;
    } cases[] = {
        {"absent id", some, std::nullopt, SessionAlertMode::watch},
        {"no entries", none, u"a"_s, SessionAlertMode::watch},
        {"id without entry", some, u"b"_s, SessionAlertMode::watch},
        {"id with entry", some, u"a"_s, SessionAlertMode::mute},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.modes.mode(c.id, SessionAlertMode::watch), c.expected) << c.name;
}

TEST(CurtainedText, ShownTextOnlyForText) {
    EXPECT_EQ(CurtainedText::text(u"secret"_s).shownText(), u"secret"_s);
    // A null string still counts as shown text: the optional holds an empty string, unlike the bar
    // and omitted forms, which hold nothing.
    EXPECT_EQ(CurtainedText::text(QString()).shownText(), QString());
    EXPECT_EQ(CurtainedText::bar().shownText(), std::nullopt);
    EXPECT_EQ(CurtainedText::omitted().shownText(), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
