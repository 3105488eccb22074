#include <gtest/gtest.h>

#include "core/foundation/unicode_text.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(UnicodeText, FoldingForSearchIgnoresCaseDiacriticsAndWidth) {
    const QLocale english(QLocale::English);
    struct Case {
        QString text;
        QString folded;
    };
    const QList<Case> cases = {
        {u"Café"_s, u"cafe"_s},
        {u"Cafe\u0301"_s, u"cafe"_s},
        {u"ＡＢＣ１"_s, u"abc1"_s},
        {u"ｶﾞ"_s, u"カ"_s},  // half-width katakana widened, its voicing mark dropped as a diacritic
        {u"STRASSE"_s, u"strasse"_s},
        {u"𝐀"_s, u"𝐀"_s},    // compatibility forms other than width stay
        {u"Ǆ Ñ Ç"_s, u"ǆ n c"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldedForSearch(c.text, english), c.folded) << c.text.toStdString();
}

TEST(UnicodeText, PrefixesEndOnWholeCharacters) {
    EXPECT_EQ(characterPrefixEnd(u"Hello"_s, u"Hel"_s), 3);
    EXPECT_EQ(characterPrefixEnd(u"Hello"_s, QString()), 0);
    EXPECT_EQ(characterPrefixEnd(u"Hello"_s, u"Hello"_s), 5);
    EXPECT_EQ(characterPrefixEnd(u"Hel"_s, u"Hello"_s), std::nullopt);
    EXPECT_EQ(characterPrefixEnd(u"Hex"_s, u"Hel"_s), std::nullopt);
    // "e" is not the character "é", even though its code unit comes first.
    EXPECT_EQ(characterPrefixEnd(u"e\u0301tude"_s, u"e"_s), std::nullopt);
    // Canonically equivalent spellings match; the end is measured in the text.
    EXPECT_EQ(characterPrefixEnd(u"Cafe\u0301 noir"_s, u"Caf\u00E9"_s), 5);
    EXPECT_EQ(characterPrefixEnd(u"Caf\u00E9 noir"_s, u"Cafe\u0301"_s), 4);
    EXPECT_EQ(characterPrefixEnd(u"a\r\nb"_s, u"a\r"_s), std::nullopt);
}

TEST(UnicodeText, CanonicalEqualityTrimmingAndUtf8Length) {
    EXPECT_TRUE(canonicallyEqual(u"Caf\u00E9"_s, u"Cafe\u0301"_s));
    EXPECT_FALSE(canonicallyEqual(u"Cafe"_s, u"Café"_s));
    EXPECT_FALSE(canonicallyEqual(u"ﬁ"_s, u"fi"_s));  // compatibility, not canonical
    EXPECT_EQ(trimmedSpacesAndTabs(u"\t \u00A0 x y \u3000"), u"x y");
    EXPECT_EQ(trimmedSpacesAndTabs(u"\nx\n"), u"\nx\n");  // line breaks stay
    EXPECT_EQ(utf8Length(u"a\u00E9\u20AC😀"), 1 + 2 + 3 + 4);
    EXPECT_EQ(utf8Length(u"a\u00E9\u20AC😀"), QString(u"a\u00E9\u20AC😀"_s).toUtf8().size());
}

}  // namespace
}  // namespace quillmoor
