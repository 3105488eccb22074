/*
 * Checks the line diff in two forms: the rendered listing from unified(), which cuts unchanged
 * stretches down to a given context, and the full list of marked lines from lines(). Long inputs
 * come from numbered(), so a line's text tells its position.
 */
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "core/hooks/line_diff.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::line_diff_test {
namespace {

// Joins the lines without a final line break, so the text has exactly count lines. The default
// index of -1 matches no line and leaves the text unchanged.
QString numbered(int count, int changedAt = -1, const QString& change = {}) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(i == changedAt ? change : u"line %1"_s.arg(i));
    return lines.join(u'\n');
}

TEST(LineDiffTest, RendersTheListing) {
    struct Case {
        QString oldText;
        QString newText;
        QString expected;
    };
    const QList<Case> cases{
        {u"a\nb"_s, u"a\nb"_s, u"No changes."_s},
        {u""_s, u""_s, u"No changes."_s},
        {u""_s, u"a\nb"_s, u"+ a\n+ b"_s},
        {u"a\nb"_s, u""_s, u"- a\n- b"_s},
        {u"a"_s, u"b"_s, u"+ b\n- a"_s},
        {u"x"_s, u"x\n"_s, u"  x\n+ "_s},
        // Normalisation differences count as changes.
        {u"caf\u00e9"_s, u"cafe\u0301"_s, u"+ cafe\u0301\n- caf\u00e9"_s},
        {numbered(20), numbered(20, 10, u"changed"_s),
         u"  line 8\n  line 9\n+ changed\n- line 10\n  line 11\n  line 12"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineDiff::unified(c.oldText, c.newText, 2), c.expected);
}

TEST(LineDiffTest, MarksGapsBetweenGroupsOnce) {
    // Two changed lines with a given number of unchanged lines between them.
    auto diff = [](int between) {
        QStringList before{u"A"_s};
        for (int i = 0; i < between; ++i)
            before.append(u"s%1"_s.arg(i));
        before.append(u"B"_s);
        QStringList after = before;
        after.first() = u"a"_s;
        after.last() = u"b"_s;
        return LineDiff::unified(before.join(u'\n'), after.join(u'\n'), 2).split(u'\n');
    };
    // With a context of 2, four lines between the changes are all shown: 2 + 4 + 2 = 8. A fifth
    // line, s2, is hidden behind the marker, and ten lines hide six behind one marker, so the size
    // stays at 9.
    EXPECT_EQ(diff(4).count(u"  …"_s), 0);
    EXPECT_EQ(diff(4).size(), 8);
    EXPECT_EQ(diff(5), (QStringList{u"+ a"_s, u"- A"_s, u"  s0"_s, u"  s1"_s, u"  …"_s, u"  s3"_s, u"  s4"_s,
                                    u"+ b"_s, u"- B"_s}));
    const QStringList far = diff(10);
    EXPECT_EQ(far.count(u"  …"_s), 1);
    EXPECT_EQ(far.size(), 9);
}

TEST(LineDiffTest, ZeroAndHugeContext) {
    EXPECT_EQ(LineDiff::unified(numbered(5), numbered(5, 2, u"x"_s), 0), u"+ x\n- line 2"_s);
    // Adding a line position to this context in an int would overflow; the whole text is expected.
    EXPECT_EQ(LineDiff::unified(numbered(5), numbered(5, 2, u"x"_s), std::numeric_limits<int>::max()),
              u"  line 0\n  line 1\n+ x\n- line 2\n  line 3\n  line 4"_s);
}

TEST(LineDiffTest, GivesUpMatchingAboveTheCellCap) {
    const QString text = numbered(2001);
    const QList<LineDiff::Line> all = LineDiff::lines(text, text);
    // Identical texts of 2001 lines are not matched: all lines are listed as removed, then all as
    // added, so the added half starts at index 2001.
    ASSERT_EQ(all.size(), 4002);
    EXPECT_EQ(all.first(), (LineDiff::Line{LineDiff::Kind::removed, u"line 0"_s}));
    EXPECT_EQ(all[2001], (LineDiff::Line{LineDiff::Kind::added, u"line 0"_s}));

    // At the cap itself the texts are still matched.
    const QString at = numbered(2000);
    const QList<LineDiff::Line> matched = LineDiff::lines(at, at);
    ASSERT_EQ(matched.size(), 2000);
    EXPECT_TRUE(std::all_of(matched.cbegin(), matched.cend(),
                            [](const LineDiff::Line& l) { return l.kind == LineDiff::Kind::same; }));
}

TEST(LineDiffTest, OneSidedTextsNeedNoTable) {
    const QString many = numbered(100000);
    // An empty text counts as no lines, not as one empty line, or the size would be 100001.
    EXPECT_EQ(LineDiff::lines(QString(), many).size(), 100000);
    EXPECT_EQ(LineDiff::unified(many, QString(), 2).count(u'\n'), 99999);
}

}  // namespace
}  // namespace quillmoor::line_diff_test
