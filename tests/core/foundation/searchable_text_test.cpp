#include <random>

#include <gtest/gtest.h>

#include "core/foundation/searchable_text.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(SearchableText, FindsWhatQtFindsInEitherWidth) {
    struct Case {
        QString text;
        QString needle;
        bool found;
    };
    const QString x40 = QString(40, u'x');
    const QList<Case> cases = {
        {u"abc"_s, QString(), true},
        {QString(), u"a"_s, false},
        {u"ab"_s, u"abc"_s, false},
        {u"abc"_s, u"abc"_s, true},
        {x40 + u"ab"_s, u"ab"_s, true},        // at the very end, past the last full lane
        {x40 + u"ab"_s, u"b"_s, true},
        {u"aaaab"_s + x40, u"aab"_s, true},     // a start that fails just before one that holds
        {u"a" + x40 + u"b"_s, u"ab"_s, false},  // first and last present, never together
        {u"axb"_s + x40, u"ab"_s, false},
        {x40 + u"café"_s, u"fé"_s, true},       // Latin-1 beyond ASCII
        {x40 + u"日本語"_s, u"本"_s, true},       // UTF-16 text and needle
        {x40 + u"日本語"_s, u"xx日"_s, true},     // a Latin-1 needle in a UTF-16 text
        {x40 + u"日本語"_s, u"x本"_s, false},
        {x40 + u"cafe"_s, u"日"_s, false},       // a needle no Latin-1 text can hold
        {x40 + u"\u0100\u0101"_s, u"\u0101"_s, true},
        {x40 + u"\u0101"_s, u"\u0100"_s, false},  // the same low byte is not the same character
        {x40 + u"\u00e9"_s, u"\u01e9"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchableText(c.text).contains(c.needle), c.found) << c.text.right(12).toStdString() << " / " << c.needle.toStdString();
        EXPECT_EQ(c.text.contains(c.needle), c.found) << c.text.right(12).toStdString() << " / " << c.needle.toStdString();
    }
}

// Texts of few letters put needles at every offset against the scan's lanes, found or
// just missed; each answer must be Qt's.
TEST(SearchableText, AgreesWithQtAtEveryLengthAndOffset) {
    std::mt19937 random(7);
    for (const bool wide : {false, true}) {
        const QString letters = wide ? u"ab\u4e00"_s : u"abé"_s;
        for (int round = 0; round < 400; ++round) {
            QString text;
            const int length = int(random() % 90);
            for (int i = 0; i < length; ++i)
                text += letters.at(random() % letters.size());
            const SearchableText searchable(text);
            for (int needleLength = 1; needleLength <= 6; ++needleLength) {
                QString needle;
                for (int i = 0; i < needleLength; ++i)
                    needle += letters.at(random() % letters.size());
                ASSERT_EQ(searchable.contains(needle), text.contains(needle)) << text.toStdString() << " / " << needle.toStdString();
                if (length >= needleLength) {
                    const QString inside = text.mid(int(random() % (length - needleLength + 1)), needleLength);
                    ASSERT_TRUE(searchable.contains(inside)) << text.toStdString() << " / " << inside.toStdString();
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillmoor
