/*
 * Checks how hidden characters are named, replaced by visible bracketed tokens and flagged, and
 * how a marked range is cut out of composed text. The replacing functions differ in which
 * characters they touch: revealed() the fewest, reveal() also controls and separators,
 * revealLine() tabs and newlines as well. flag() reads raw characters and written tokens alike, so
 * a text gets the same flag before and after reveal().
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "core/approvals/hidden_characters.h"

using namespace Qt::StringLiterals;

namespace quillmoor::hidden_characters_test {
namespace {

using HiddenCharacters::Flag;

// Every hidden character is in the basic plane. Built by hand: decoding UTF-32 would
// drop a leading U+FEFF as a byte order mark.
QString fromScalar(char32_t c) {
    // The cast keeps the low 16 bits, so a scalar above U+FFFF would silently become another
    // character: 0x1F600 would turn into 0xF600.
    return QString(QChar(char16_t(c)));
}

TEST(HiddenCharacters, TokensNameCharactersAndControls) {
    struct Case {
        char32_t scalar;
        std::optional<QString> token;
    };
    // Characters with a name use it in the token, while other controls use U+ and four upper-case
    // hex digits. Tab and newline are ordinary text layout and get no token, nor do the no-break
    // space and the combining accent.
    const QList<Case> cases{
        {0x202E, u"\u27E8RLO\u27E9"_s}, {0x200B, u"\u27E8ZWSP\u27E9"_s}, {0xFEFF, u"\u27E8BOM\u27E9"_s},
        {0x061C, u"\u27E8ALM\u27E9"_s}, {0x2028, u"\u27E8LS\u27E9"_s},   {0x2029, u"\u27E8PS\u27E9"_s},
        {0x0000, u"\u27E8U+0000\u27E9"_s}, {0x000D, u"\u27E8U+000D\u27E9"_s}, {0x001B, u"\u27E8U+001B\u27E9"_s},
        {0x007F, u"\u27E8U+007F\u27E9"_s}, {0x009F, u"\u27E8U+009F\u27E9"_s}, {0x000B, u"\u27E8U+000B\u27E9"_s},
        {0x0009, std::nullopt},          {0x000A, std::nullopt},          {0x00A0, std::nullopt},
        {U'a', std::nullopt},            {0x1F600, std::nullopt},         {0x0301, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiddenCharacters::token(c.scalar), c.token) << std::hex << uint(c.scalar);
}

TEST(HiddenCharacters, NamesAreTheNineteenAndTokensLeaveOutTheSeparators) {
    EXPECT_EQ(HiddenCharacters::names().size(), 19);
    EXPECT_EQ(HiddenCharacters::names().front(), (std::pair<char32_t, QString>{0x202A, u"LRE"_s}));
    EXPECT_EQ(HiddenCharacters::tokens().size(), 17);
    // The line and paragraph separators have names but are missing from tokens(), which gives 19 -
    // 2 = 17. That difference later decides whether a character is flagged as direction or other.
    for (const auto& [scalar, name] : HiddenCharacters::names())
        EXPECT_EQ(HiddenCharacters::tokens().contains(scalar), scalar != 0x2028 && scalar != 0x2029) << name.toStdString();
}

TEST(HiddenCharacters, RevealReplacesEveryHiddenCharacterAndRevealedOnlyTheInvisibleOnes) {
    struct Case {
        QString text;
        QString reveal;
        QString revealed;
    };
    // The second and third rows separate the two functions: reveal() writes tokens for carriage
    // return, escape and the line separator, while revealed() leaves them as they are. Tab and
    // newline pass through both.
    const QList<Case> cases{
        {u"rm \u202Etxt.sh"_s, u"rm \u27E8RLO\u27E9txt.sh"_s, u"rm \u27E8RLO\u27E9txt.sh"_s},
        {u"a\rb\u001Bc\td"_s, u"a\u27E8U+000D\u27E9b\u27E8U+001B\u27E9c\td"_s, u"a\rb\u001Bc\td"_s},
        {u"one\u2028two"_s, u"one\u27E8LS\u27E9two"_s, u"one\u2028two"_s},
        {u"line\nnext"_s, u"line\nnext"_s, u"line\nnext"_s},
        // An emoji sequence is kept apart from its joiners; combining marks stay.
        {u"\U0001F469\u200D\U0001F467 e\u0301"_s, u"\U0001F469\u27E8ZWJ\u27E9\U0001F467 e\u0301"_s,
         u"\U0001F469\u27E8ZWJ\u27E9\U0001F467 e\u0301"_s},
        // A lone surrogate is not a hidden character and is kept.
        {QString(QChar(0xD800)) + u"\u200E"_s, QString(QChar(0xD800)) + u"\u27E8LRM\u27E9"_s,
         QString(QChar(0xD800)) + u"\u27E8LRM\u27E9"_s},
        {u""_s, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiddenCharacters::reveal(c.text), c.reveal);
        EXPECT_EQ(HiddenCharacters::revealed(c.text), c.revealed);
    }
}

// Outside text shown on one line: nothing in it reorders what is drawn or breaks the line.
TEST(HiddenCharacters, RevealLineKeepsOutsideTextOnOneLineInItsOwnOrder) {
    struct Case {
        QString text;
        QString shown;
    };
    // Unlike reveal(), revealLine() must also replace tab and newline, since a newline would break
    // the single line. A carriage return and newline pair is not merged here: it gives two tokens,
    // U+000D and then U+000A.
    const QList<Case> cases{
        {u"report\u202Efdp.exe"_s, u"report\u27E8RLO\u27E9fdp.exe"_s},
        {u"\u2067abc\u2069.txt"_s, u"\u27E8RLI\u27E9abc\u27E8PDI\u27E9.txt"_s},
        {u"calendar\nOpen me"_s, u"calendar\u27E8U+000A\u27E9Open me"_s},
        {u"a\tb\r\nc"_s, u"a\u27E8U+0009\u27E9b\u27E8U+000D\u27E9\u27E8U+000A\u27E9c"_s},
        {u"one\u2028two\u2029"_s, u"one\u27E8LS\u27E9two\u27E8PS\u27E9"_s},
        // Right-to-left letters are text, not controls: they stay as written.
        {u"\u05E9\u05DC\u05D5\u05DD.pdf"_s, u"\u05E9\u05DC\u05D5\u05DD.pdf"_s},
        {u"plain name.pdf"_s, u"plain name.pdf"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiddenCharacters::revealLine(c.text), c.shown) << c.text.toStdString();
}

// A stored text holds tokens where the hidden characters were; the flag reads them
// back and judges them as the characters themselves.
TEST(HiddenCharacters, EveryRevealedCharacterIsReadBackFromItsToken) {
    QList<char32_t> scalars;
    for (const auto& named : HiddenCharacters::names())
        scalars.append(named.first);
    // The range covers both control blocks. Of the 32 values below 0x20, tab and newline have no
    // token, leaving 30; DEL and the 32 values from 0x80 to 0x9F add 33. With the 19 names that
    // makes 82, and a name inside this range would be counted twice and break the sum.
    for (char32_t c = 0; c <= 0x9F; ++c) {
        if (HiddenCharacters::token(c))
            scalars.append(c);
    }
    ASSERT_EQ(scalars.size(), 19 + 30 + 33);  // named, C0 controls, DEL and C1
    for (char32_t c : scalars) {
        const QString raw = u"x"_s + fromScalar(c) + u"y"_s;
        const QString stored = HiddenCharacters::reveal(raw);
        // If reveal() had left the character in place, stored would equal raw and the comparison
        // of their flags below would prove nothing, so the test stops here.
        ASSERT_NE(stored, raw) << std::hex << uint(c);
        EXPECT_TRUE(HiddenCharacters::flag({raw}).has_value()) << std::hex << uint(c);
        EXPECT_EQ(HiddenCharacters::flag({stored}), HiddenCharacters::flag({raw})) << std::hex << uint(c);
        // Membership in tokens() decides the flag: the 17 characters there give direction, while
        // the two separators and the controls give other.
        EXPECT_EQ(HiddenCharacters::flag({stored}),
                  HiddenCharacters::tokens().contains(c) ? std::optional(Flag::direction) : std::optional(Flag::other))
            << std::hex << uint(c);
    }
}

TEST(HiddenCharacters, FlagSeesRawCharactersAndWrittenTokens) {
    struct Case {
        QStringList texts;
        std::optional<Flag> flag;
    };
    // Direction outranks other, even when it turns up in a later text of the list. A token may use
    // the angle brackets or plain less-than and greater-than signs, even mixed, but its name or
    // hex digits must be upper case. A token for a visible character such as U+0041 raises no
    // flag, nor does one for a surrogate, for a value past U+10FFFF or without brackets.
    const QList<Case> cases{
        {{u"ls\u200B"_s}, Flag::direction},
        {{u"ls\r"_s}, Flag::other},
        {{u"ls -l"_s, u"cat x"_s}, std::nullopt},
        {{}, std::nullopt},
        {{u"ls\u27E8ZWSP\u27E9"_s}, Flag::direction},
        {{u"\u27E8U+0041\u27E9"_s}, std::nullopt},
        {{u"<U+202E>"_s}, Flag::direction},
        {{u"\u27E8U+202E>"_s}, Flag::direction},
        {{u"<U+001B\u27E9"_s}, Flag::other},
        {{u"\u27E8LS\u27E9"_s}, Flag::other},
        {{u"\u27E8ABC\u27E9 \u27E8zwsp\u27E9 \u27E8U+001b\u27E9 <U+D800> <U+110000> U+202E"_s}, std::nullopt},
        {{u"\u001B"_s, u"\u202E"_s}, Flag::direction},
        {{u"\u001B"_s, u"plain"_s}, Flag::other},
        // A stray surrogate does not hide the tokens around it.
        {{QChar(0xD800) + u" \u27E8RLO\u27E9"_s}, Flag::direction},
        {{u"\u27E8U+001B\u27E9"_s + QChar(0xDC00)}, Flag::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiddenCharacters::flag(c.texts), c.flag) << c.texts.join(u'|').toStdString();
}

TEST(HiddenCharacters, FlagLabels) {
    EXPECT_EQ(HiddenCharacters::label(Flag::direction), u"Contains hidden direction characters"_s);
    EXPECT_EQ(HiddenCharacters::label(Flag::other), u"Contains hidden characters"_s);
}

TEST(HiddenCharacters, LeftToRightDisplayStartsEveryLineLeftToRight) {
    struct Case {
        QString text;
        QString shown;
    };
    // Every line starts with U+200E, even the empty one after a final newline, so two newlines
    // give three marks. Each kind of line break becomes a plain newline, with a carriage return
    // and newline pair counted as one. Escape stays raw, as it does with revealed().
    const QList<Case> cases{
        {u""_s, u"\u200E"_s},
        {u"ls\n"_s, u"\u200Els\n\u200E"_s},
        {u"a\r\nb"_s, u"\u200Ea\n\u200Eb"_s},
        {u"a\rb\u000Bc\u000Cd\u0085e\u2028f\u2029g"_s, u"\u200Ea\n\u200Eb\n\u200Ec\n\u200Ed\n\u200Ee\n\u200Ef\n\u200Eg"_s},
        {u"\n\n"_s, u"\u200E\n\u200E\n\u200E"_s},
        {u"rm \u202Ex\u001B"_s, u"\u200Erm \u27E8RLO\u27E9x\u001B"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HiddenCharacters::leftToRightDisplay(c.text), c.shown);
}

TEST(ComposedText, RemovesTheMarkedRangeOnlyWhenItFits) {
    using ComposedText::MarkedRange;
    struct Case {
        QString text;
        std::optional<MarkedRange> marked;
        QString committed;
    };
    const QString face = u"\U0001F600"_s;
    // A range that does not fit leaves the text whole. For the five letters, {4, 2} ends at 6 and
    // {6, 0} starts past the end. The range with the largest length shows that start plus length
    // must not be computed blindly, as 1 + max overflows. The emoji takes two UTF-16 units, so {1,
    // 2} removes it whole while {2, 1} would split the pair; the last row would likewise tear an
    // accent off its letter.
    const QList<Case> cases{
        {u"kanji"_s, MarkedRange{3, 2}, u"kan"_s},
        {u"kanji"_s, MarkedRange{0, 0}, u"kanji"_s},
        {u"kanji"_s, MarkedRange{0, 5}, u""_s},
        {u"kanji"_s, std::nullopt, u"kanji"_s},
        {u"kanji"_s, MarkedRange{ComposedText::notFound, 0}, u"kanji"_s},
        {u"kanji"_s, MarkedRange{4, 2}, u"kanji"_s},
        {u"kanji"_s, MarkedRange{6, 0}, u"kanji"_s},
        {u"kanji"_s, MarkedRange{-1, 2}, u"kanji"_s},
        {u"kanji"_s, MarkedRange{1, std::numeric_limits<qsizetype>::max()}, u"kanji"_s},
        {u"a"_s + face, MarkedRange{1, 2}, u"a"_s},
        {u"a"_s + face, MarkedRange{2, 1}, u"a"_s + face},
        {u"ae\u0301"_s, MarkedRange{2, 1}, u"ae\u0301"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposedText::committed(c.text, c.marked), c.committed);
}

}  // namespace
}  // namespace quillmoor::hidden_characters_test
