/*
 * Pins how PlanMarkdown::blocks cuts a plan's markdown into blocks. One render turns a block into
 * a line of text, the other does so for a whole text in order, and a single parameterised test
 * compares that list with the one in its PlanCase. The three suites all feed this test, so a new
 * case is just one more row. Block ids do not show in the rendered lines, which is why a plain
 * test at the end checks them.
 */
#include <variant>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "core/approvals/plan_markdown.h"

using namespace Qt::StringLiterals;

namespace quillmoor::plan_markdown_test {
namespace {

// Each block as "kind: text", with a heading's level and an item's marker and depth.
QString render(const PlanBlock& block) {
    using Kind = PlanBlock::Kind;
    // The kind is a variant, and an alternative the chain does not name falls to the last branch
    // and prints as "rule". A kind added to PlanBlock needs its own branch here, or its rows would
    // pass for rules.
    const QString kind = std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Kind::Heading>)
                return u"h"_s + QString::number(value.level);
            else if constexpr (std::is_same_v<T, Kind::Item>)
                return u"item "_s + value.marker + u' ' + QString::number(value.depth);
            else if constexpr (std::is_same_v<T, Kind::Code>)
                return u"code"_s;
            else if constexpr (std::is_same_v<T, Kind::Quote>)
                return u"quote"_s;
            else if constexpr (std::is_same_v<T, Kind::Paragraph>)
                return u"para"_s;
            else
                return u"rule"_s;
        },
        block.kind.value());
    return kind + u": "_s + block.text;
}

QStringList render(const QString& markdown) {
    QStringList lines;
    for (const PlanBlock& block : PlanMarkdown::blocks(markdown))
        lines.append(render(block));
    return lines;
}

struct PlanCase {
    QString markdown;
    QStringList blocks;
};

class PlanBlocks : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanBlocks, CutsTheTextIntoBlocks) {
    EXPECT_EQ(render(GetParam().markdown), GetParam().blocks) << GetParam().markdown.toStdString();
}

// One to six # followed by a blank and some text make a heading; seven, a missing blank or a bare
// # leave a paragraph. Closing # stay in the title, and blank lines alone give no block.
INSTANTIATE_TEST_SUITE_P(
    Headings, PlanBlocks,
    ::testing::Values(PlanCase{u""_s, {}}, PlanCase{u"\n  \n\t\n"_s, {}},
                      PlanCase{u"# Plan"_s, {u"h1: Plan"_s}},
                      PlanCase{u"  ######   Deep  "_s, {u"h6: Deep"_s}},
                      PlanCase{u"####### Seven"_s, {u"para: ####### Seven"_s}},
                      PlanCase{u"#Tag"_s, {u"para: #Tag"_s}},
                      PlanCase{u"## Title ##"_s, {u"h2: Title ##"_s}},
                      PlanCase{u"# 1. Not an item"_s, {u"h1: 1. Not an item"_s}},
                      PlanCase{u"#"_s, {u"para: #"_s}}));

// "1)" comes out as "1.", and a number may have three digits but not four: "4444. fourth" falls to
// a paragraph, which then takes in "5.no" and "6." as well. Two or three spaces of indent give
// depth 1, a tab 2 and ten spaces still only 3.
INSTANTIATE_TEST_SUITE_P(
    RulesAndItems, PlanBlocks,
    ::testing::Values(
        PlanCase{u"---\n***\n___\n- - -\n_ _ _ _"_s,
                 {u"rule: "_s, u"rule: "_s, u"rule: "_s, u"rule: "_s, u"rule: "_s}},
        PlanCase{u"--\n-_-"_s, {u"para: -- -_-"_s}},
        PlanCase{u"- one\n* two\n+ three"_s, {u"item \u2022 0: one"_s, u"item \u2022 0: two"_s, u"item \u2022 0: three"_s}},
        PlanCase{u"- [ ] todo\n* [X] done\n- [x] ok\n- [x]"_s,
                 {u"item \u2022 0: \u2610 todo"_s, u"item \u2022 0: \u2611 done"_s, u"item \u2022 0: \u2611 ok"_s,
                  u"item \u2022 0: [x]"_s}},
        PlanCase{u"-  spaced"_s, {u"item \u2022 0:  spaced"_s}},
        PlanCase{u"1) first\n22. second\n333. third\n4444. fourth\n5.no\n6."_s,
                 {u"item 1. 0: first"_s, u"item 22. 0: second"_s, u"item 333. 0: third"_s,
                  u"para: 4444. fourth 5.no 6."_s}},
        PlanCase{u"- a\n  - b\n\t- c\n          - d\n   - e"_s,
                 {u"item \u2022 0: a"_s, u"item \u2022 1: b"_s, u"item \u2022 2: c"_s, u"item \u2022 3: d"_s,
                  u"item \u2022 1: e"_s}}));

// Paragraph lines are trimmed and joined by one space until a blank line or another kind of block.
// Each quote line is its own block and loses just one >. A ``` fence may be closed by ~~~ or by
// the end of the text, and keeps its indents and blank lines. A \r is dropped only before \n, so
// the last "text\r" keeps its own.
INSTANTIATE_TEST_SUITE_P(
    ParagraphsQuotesAndCode, PlanBlocks,
    ::testing::Values(
        PlanCase{u"first line\n  second line  \n\nnext"_s, {u"para: first line second line"_s, u"para: next"_s}},
        PlanCase{u"text\n# Head\ntext\n- item\ntext\n> quote\ntext\n---\ntext\n```\ncode\n```"_s,
                 {u"para: text"_s, u"h1: Head"_s, u"para: text"_s, u"item \u2022 0: item"_s, u"para: text"_s,
                  u"quote: quote"_s, u"para: text"_s, u"rule: "_s, u"para: text"_s, u"code: code"_s}},
        PlanCase{u"> quoted words\n>> nested\n>"_s, {u"quote: quoted words"_s, u"quote: > nested"_s, u"quote: "_s}},
        PlanCase{u"```swift\n  indented\n\n# not a heading\n~~~"_s, {u"code:   indented\n\n# not a heading"_s}},
        PlanCase{u"intro\n~~~\nopen"_s, {u"para: intro"_s, u"code: open"_s}},
        PlanCase{u"```"_s, {u"code: "_s}},
        PlanCase{u"```\n```"_s, {u"code: "_s}},
        PlanCase{u"# Plan\r\n\r\n- step\r\ntext\r"_s, {u"h1: Plan"_s, u"item \u2022 0: step"_s, u"para: text\r"_s}},
        PlanCase{u"a\rb"_s, {u"para: a\rb"_s}},
        PlanCase{u"\u3000\u00A0wide\u2003"_s, {u"para: wide"_s}}));

TEST(PlanMarkdown, BlockIdsCountFromZeroWithoutGaps) {
    const QList<PlanBlock> blocks = PlanMarkdown::blocks(u"# A\n\ntext\n\n- b\n---\n```\nx"_s);
    // Stops the test here on a wrong count, since the fixed indexes below would run past a shorter
    // list.
    ASSERT_EQ(blocks.size(), 5);
    for (qsizetype i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks.at(i).id, i);
    EXPECT_EQ(blocks.at(0).kind, PlanBlock::Kind::heading(1));
    EXPECT_EQ(blocks.at(2).kind, PlanBlock::Kind::item(u"\u2022"_s, 0));
    // Depth takes part in comparing kinds: the same marker one level deeper is not equal.
    EXPECT_NE(blocks.at(2).kind, PlanBlock::Kind::item(u"\u2022"_s, 1));
    EXPECT_EQ(PlanMarkdown::previewBlocks, 14);
}

}  // namespace
}  // namespace quillmoor::plan_markdown_test
