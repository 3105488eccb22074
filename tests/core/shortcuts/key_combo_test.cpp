/*
 * Tests the stored form of a shortcut: its modifier bits and symbols, the label chosen for a key,
 * equality, and reading and writing as JSON. The last test covers the actions a shortcut can be
 * given to. Two combos are equal when code and modifiers match, so tests that care about the label
 * compare it separately.
 */
#include <gtest/gtest.h>

#include <QtCore/QSet>

#include "core/foundation/json.h"
#include "core/shortcuts/key_combo.h"

using namespace Qt::StringLiterals;

namespace quillmoor::key_combo_test {
namespace {

constexpr qint64 kControl = ShortcutModifiers::control;
constexpr qint64 kOption = ShortcutModifiers::option;
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

// Decodes with exact key names, and hands back a result without a value when the text doesn't fit,
// so the tests can check failures as well.
json::Result<KeyCombo> decodeCombo(const char* text) {
    return json::decode<KeyCombo>(QByteArray(text), json::KeyStyle::Exact);
}

// The symbols come out as ⌃⌥⇧⌘ however the bits were combined. Bits outside these four are skipped
// for display but kept in the value: 16 | 32 | 4 is 52 and shows just ⇧, and -1 has all bits set
// and shows all four.
TEST(ShortcutModifiers, SymbolsFollowTheFixedOrderAndIgnoreUnknownBits) {
    const struct {
        qint64 raw;
        QString symbols;
    } cases[] = {
        {0, u""_s},
        {14, u"⌥⇧⌘"_s},
        {kCommand | kControl, u"⌃⌘"_s},
        {15, u"⌃⌥⇧⌘"_s},
        {16 | 32 | kShift, u"⇧"_s},
        {-1, u"⌃⌥⇧⌘"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutModifiers(c.raw).symbols(), c.symbols) << c.raw;
    EXPECT_EQ(ShortcutModifiers(1 << 20).rawValue, 1 << 20);  // kept as given
}

// A named key wins over the typed character, so code 90 is F20 even when x was typed, and a
// carriage return shows as ↩. Other keys take the character in upper case, and with no character
// the label stays empty.
TEST(KeyCombo, LabelComesFromTheNamedKeysElseTheTypedCharacterInUpperCase) {
    const ShortcutModifiers optionCommand(kOption | kCommand);
    const struct {
        quint16 code;
        QString character;
        QString label;
    } cases[] = {
        {40, u"k"_s, u"K"_s},  {33, u"["_s, u"["_s},   {0, u""_s, u""_s},     {49, u" "_s, u"Space"_s},
        {36, u"\r"_s, u"↩"_s}, {96, u""_s, u"F5"_s},   {90, u"x"_s, u"F20"_s}, {121, u""_s, u"⇟"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCombo::fromCharacter(c.code, optionCommand, c.character).key, c.label) << c.code;

    const KeyCombo o = KeyCombo::fromCharacter(KeyCombo::Code::letterO, optionCommand, u"o"_s);
    EXPECT_EQ(o.key, u"O"_s);
    EXPECT_EQ(o.description(), u"⌥⌘O"_s);
    EXPECT_EQ(KeyCombo::openSuggestion().description(), u"⌥⇧⌘Space"_s);
}

// The set drops duplicates, so a code listed twice would lower the count. Adding a named key means
// raising this number.
TEST(KeyCombo, NamedKeysHaveThirtyFiveDistinctCodes) {
    QSet<quint16> codes;
    for (const auto& named : KeyCombo::namedKeys())
        codes.insert(named.keyCode);
    EXPECT_EQ(codes.size(), 35);
}

// Equal combos must hash alike, or a hash lookup with an unlabelled combo would miss the labelled
// one. The last two checks change one field each to show that both count.
TEST(KeyCombo, EqualityAndHashIgnoreTheLabel) {
    const KeyCombo labelled(40, ShortcutModifiers(kCommand), u"K"_s);
    const KeyCombo bare(40, ShortcutModifiers(kCommand), QString());
    EXPECT_EQ(labelled, bare);
    EXPECT_EQ(qHash(labelled), qHash(bare));
    EXPECT_NE(labelled, KeyCombo(40, ShortcutModifiers(kCommand | kShift), u"K"_s));
    EXPECT_NE(labelled, KeyCombo(41, ShortcutModifiers(kCommand), u"K"_s));
}

TEST(KeyCombo, DecodesWithDefaultsForModifiersAndLabel) {
    const auto space = decodeCombo(R"({"keyCode": 49})");
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(space->keyCode, 49);
    EXPECT_EQ(space->modifiers.rawValue, 0);
    // With no label in the JSON, a named key still gets its own from the code. Code 40 below is
    // not a named key, so its label stays empty.
    EXPECT_EQ(space->key, u"Space"_s);

    const auto k = decodeCombo(R"({"keyCode": 40})");
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->key, QString());
    EXPECT_EQ(*k, KeyCombo(40, ShortcutModifiers(), u"K"_s));

    // 10 is option 2 plus command 8.
    const auto full = decodeCombo(R"({"keyCode": 31, "modifiers": 10, "key": "O"})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, KeyCombo(31, ShortcutModifiers(kOption | kCommand), u"O"_s));
    EXPECT_EQ(full->key, u"O"_s);
}

// The code is required and must be a whole number from 0 to 65535. Modifiers and label may be left
// out, but one of the wrong type fails the whole decode instead of falling back to its default.
TEST(KeyCombo, RejectsMissingOrOutOfRangeCodesAndMistypedFields) {
    for (const char* text : {R"({})", R"({"keyCode": -1})", R"({"keyCode": 65536})", R"({"keyCode": 1.5})",
                             R"({"keyCode": "49"})", R"({"keyCode": 49, "modifiers": "8"})",
                             R"({"keyCode": 49, "key": 5})", R"([49])"})
        EXPECT_FALSE(decodeCombo(text).has_value()) << text;
    EXPECT_TRUE(decodeCombo(R"({"keyCode": 65535})").has_value());
}

TEST(KeyCombo, WritesAllThreeFieldsAndReadsThemBack) {
    // 1 + 8 + 64 gives the 73 expected below. Bit 64 belongs to no known modifier and must survive
    // both writing and reading.
    const KeyCombo combo(33, ShortcutModifiers(kControl | kCommand | 64), u"["_s);
    const QJsonObject written = combo.toJson().toObject();
    EXPECT_EQ(written, (QJsonObject{{u"keyCode"_s, 33}, {u"modifiers"_s, 73}, {u"key"_s, u"["_s}}));
    const auto back = json::decode<KeyCombo>(json::toBytes(written), json::KeyStyle::Exact);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, combo);
    EXPECT_EQ(back->key, combo.key);
    EXPECT_EQ(back->modifiers.rawValue, 73);
}

TEST(ShortcutAction, RawValuesTitlesAndSuggestions) {
    const struct {
        ShortcutAction action;
        QString raw;
        QString title;
    } cases[] = {
        {ShortcutAction::openQuillmoor, u"openQuillmoor"_s, u"Open Quillmoor"_s},
        {ShortcutAction::nextWaitingThread, u"nextWaitingThread"_s, u"Next waiting thread"_s},
        {ShortcutAction::previousWaitingThread, u"previousWaitingThread"_s, u"Previous waiting thread"_s},
    };
    for (const auto& c : cases) {
        // These raw names are written to the settings as the action of a binding, so changing one
        // would leave saved bindings unreadable.
        EXPECT_EQ(toRaw(c.action), c.raw);
        EXPECT_EQ(shortcutActionFromRaw(c.raw), c.action);
        EXPECT_EQ(title(c.action), c.title);
    }
    // The lookup is case-sensitive, and an unknown name gives an empty result.
    EXPECT_EQ(shortcutActionFromRaw(u"OpenQuillmoor"), std::nullopt);
    EXPECT_EQ(suggestion(ShortcutAction::openQuillmoor), KeyCombo::openSuggestion());
    EXPECT_EQ(suggestion(ShortcutAction::nextWaitingThread), std::nullopt);
    EXPECT_EQ(suggestion(ShortcutAction::previousWaitingThread), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::key_combo_test
