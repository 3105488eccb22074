/*
 * Tests the detail that goes with an approval: a command, a diff, some input or a plan. The first
 * tests decode it from JSON and check defaults and failures. The next ones derive what a view
 * needs, namely marked diff lines, a shortened list with the number left out, and risk flags. The
 * last ones write it back to JSON and build its accessibility and spoken sentences.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/approvals/approval_detail.h"
#include "core/foundation/json.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_detail_test {
namespace {

using Kind = ApprovalDetail::Kind;
using Change = ApprovalDiffLine::Change;

// Turns the object into bytes first, so that decoding starts from text. The key style maps
// new_file to the field newFile.
json::Result<ApprovalDetail> read(const QJsonObject& object) {
    return json::decode<ApprovalDetail>(QJsonDocument(object).toJson(), json::KeyStyle::SnakeCase);
}

// A diff of /a. The counts of added and removed lines stay 0 whatever the lines hold, and omitted
// stands for lines that are not in the list.
ApprovalDetail diff(QStringList lines, qint64 omitted = 0) {
    return ApprovalDetail(Kind::diff, std::nullopt, std::nullopt, u"/a"_s, std::move(lines), 0, 0, omitted, false,
                          false, false);
}

TEST(ApprovalDetail, KindAloneReadsWithDefaults) {
    const auto detail = read(QJsonObject{{u"kind"_s, u"diff"_s}});
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->kind, Kind::diff);
    EXPECT_TRUE(detail->lines.isEmpty());
    EXPECT_EQ(detail->added, 0);
    EXPECT_FALSE(detail->truncated || detail->newFile || detail->replaceAll);
    EXPECT_TRUE(detail->isComplete());
    EXPECT_EQ(detail->visibleLines(false, 12), (ApprovalDetail::Visible{{}, 0}));
}

TEST(ApprovalDetail, ReadsSnakeCaseKeysAndClampsNegativeCounts) {
    // A null count reads like a missing key and gives 0, and -3 is raised to 0. A count of the
    // wrong type is another matter and fails, as the next test shows.
    const auto detail = read(QJsonObject{{u"kind"_s, u"diff"_s}, {u"new_file"_s, true}, {u"replace_all"_s, true},
                                         {u"omitted"_s, -3}, {u"added"_s, 5}, {u"removed"_s, QJsonValue::Null}});
    ASSERT_TRUE(detail.has_value());
    EXPECT_TRUE(detail->newFile);
    EXPECT_TRUE(detail->replaceAll);
    EXPECT_EQ(detail->omitted, 0);
    EXPECT_EQ(detail->added, 5);
    EXPECT_EQ(detail->removed, 0);
}

TEST(ApprovalDetail, BadKindOrWrongTypeFails) {
    // The kind is required and must match in its exact letter case. Other keys may be missing, but
    // one with a value of the wrong type fails the whole read instead of falling back to its
    // default.
    const QJsonObject cases[] = {
        QJsonObject{},
        QJsonObject{{u"kind"_s, QJsonValue::Null}},
        QJsonObject{{u"kind"_s, u"Diff"_s}},
        QJsonObject{{u"kind"_s, u"diff"_s}, {u"lines"_s, QJsonArray{1}}},
        QJsonObject{{u"kind"_s, u"diff"_s}, {u"added"_s, u"3"_s}},
        QJsonObject{{u"kind"_s, u"command"_s}, {u"command"_s, 3}},
        QJsonObject{{u"kind"_s, u"command"_s}, {u"truncated"_s, u"yes"_s}},
    };
    for (const QJsonObject& object : cases)
        EXPECT_FALSE(read(object).has_value()) << QJsonDocument(object).toJson().toStdString();
}

TEST(ApprovalDetail, DiffLinesTakeTheirMarker) {
    // The first character is the marker and is cut off, so a full hunk header becomes a gap that
    // keeps everything after its first @. A line with an unknown marker, such as x, becomes
    // context and loses that character too, which leaves its text empty. The number in each
    // expected line is its index in the list.
    const ApprovalDetail detail = diff({u"@"_s, u" same"_s, u"-gone"_s, u"+new"_s, u""_s, u"+"_s, u"@@ -1,2 +1,3 @@"_s,
                                        u"x"_s});
    const QList<ApprovalDiffLine> expected{
        {0, Change::gap, u""_s},     {1, Change::context, u"same"_s},          {2, Change::removed, u"gone"_s},
        {3, Change::added, u"new"_s}, {4, Change::context, u""_s},             {5, Change::added, u""_s},
        {6, Change::gap, u"@ -1,2 +1,3 @@"_s}, {7, Change::context, u""_s},
    };
    EXPECT_EQ(detail.diffLines(), expected);
}

TEST(ApprovalDetail, VisibleLinesCountWhatIsLeftOut) {
    QStringList lines;
    for (int i = 0; i < 15; ++i)
        lines.append(u"+"_s + QString::number(i));
    const ApprovalDetail detail = diff(lines, 4);
    // The number left out adds the lines beyond the limit to those omitted beforehand: 15 lines
    // with a limit of 12 hide 3, and 3 + 4 gives 7. Expanding lifts the limit but still reports 4,
    // since those lines are not there to show. A limit of 40 is more than the list holds and shows
    // all 15.
    const struct {
        bool expanded;
        qsizetype limit;
        qsizetype shown;
        qint64 more;
    } cases[] = {{false, 12, 12, 7}, {true, 12, 15, 4}, {false, 0, 0, 19}, {false, 40, 15, 4}};
    for (const auto& c : cases) {
        const auto visible = detail.visibleLines(c.expanded, c.limit);
        EXPECT_EQ(visible.lines.size(), c.shown);
        EXPECT_EQ(visible.more, c.more);
    }
    // Four lines were omitted beforehand, so the detail is incomplete even when all 15 it holds
    // are shown.
    EXPECT_FALSE(detail.isComplete());
}

TEST(ApprovalDetail, TextsAreRevealedAndFlagsFollowTheKind) {
    const ApprovalDetail command(Kind::command, u"ls\u200B"_s, std::nullopt, u"/p"_s, {u"+l"_s}, 0, 0, 0, false,
                                 false, false);
    // The zero width space is replaced by a visible name in the field itself and not only in
    // texts(), so a reader of either sees it.
    EXPECT_EQ(command.command, u"ls⟨ZWSP⟩"_s);
    // The order is command, path, lines; the absent cwd leaves no empty entry behind.
    EXPECT_EQ(command.texts(), (QStringList{u"ls⟨ZWSP⟩"_s, u"/p"_s, u"+l"_s}));

    const ApprovalDetail risky(Kind::command, u"sudo ls"_s, std::nullopt, std::nullopt, {}, 0, 0, 0, false, false,
                               false);
    EXPECT_FALSE(risky.flags.isEmpty());
    // A diff ignores its command; input and plan see neither command nor path.
    for (const Kind kind : {Kind::diff, Kind::input, Kind::plan}) {
        // Every kind here gets a command that would raise a flag as Kind::command. The diff gets
        // no path, so that its row tests the ignored command alone.
        const ApprovalDetail other(kind, u"sudo ls"_s, std::nullopt, kind == Kind::diff ? std::nullopt
                                                                                         : std::optional(u"/etc/passwd"_s),
                                   {}, 0, 0, 0, false, false, false);
        EXPECT_TRUE(other.flags.isEmpty()) << int(kind);
    }
}

TEST(ApprovalDetail, WritesEveryStoredFieldAndReadsBack) {
    const ApprovalDetail detail(Kind::diff, std::nullopt, u"/w"_s, u"/w/a"_s, {u"+a"_s}, 1, 0, 2, true, true, false);
    const QJsonObject written = detail.toJson().toObject();
    QStringList keys = written.keys();
    // QJsonObject returns its keys sorted, which fixes this order. The absent command has no key,
    // while zero counts and a false replaceAll are still written.
    EXPECT_EQ(keys, (QStringList{u"added"_s, u"cwd"_s, u"kind"_s, u"lines"_s, u"newFile"_s, u"omitted"_s, u"path"_s,
                                 u"removed"_s, u"replaceAll"_s, u"truncated"_s}));
    // The keys are written in camelCase but read with the snake_case style, so this also relies on
    // keys without underscores passing through that mapping unchanged.
    EXPECT_EQ(read(written), detail);
}

TEST(ApprovalDetail, AccessibilitySentences) {
    // Each detail has 3 added lines and none removed; only the sentences for a diff mention them.
    const auto make = [](Kind kind, std::optional<QString> command, std::optional<QString> cwd,
                         std::optional<QString> path, bool truncated, bool newFile) {
        return ApprovalDetail(kind, command, cwd, path, {}, 3, 0, 0, truncated, newFile, false);
    };
    // Absent parts change the sentence: without a cwd the place is dropped, without a path it
    // speaks of a file, and without a command nothing stands before the full stop. A shortened
    // command or input says so, but the shortened diff of /a does not.
    const struct {
        ApprovalDetail detail;
        QString text;
    } cases[] = {
        {make(Kind::command, u"ls"_s, u"/w"_s, std::nullopt, true, false),
         u"Runs ls, in /w. The command is shortened here."_s},
        {make(Kind::command, std::nullopt, std::nullopt, std::nullopt, false, false), u"Runs ."_s},
        {make(Kind::diff, std::nullopt, std::nullopt, u"/a"_s, true, true), u"Creates /a. 3 lines added, 0 removed."_s},
        {make(Kind::diff, std::nullopt, std::nullopt, u"/a"_s, false, false), u"Changes /a. 3 lines added, 0 removed."_s},
        {make(Kind::diff, std::nullopt, std::nullopt, std::nullopt, false, true),
         u"Creates a file. 3 lines added, 0 removed."_s},
        {make(Kind::diff, std::nullopt, std::nullopt, std::nullopt, false, false),
         u"Changes a file. 3 lines added, 0 removed."_s},
        {make(Kind::input, u"y"_s, std::nullopt, std::nullopt, true, false),
         u"Sends this input: y The input is shortened here."_s},
        {make(Kind::plan, u"go"_s, std::nullopt, std::nullopt, false, false), u"Plan: go"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.detail.accessibilityText(), c.text);
        EXPECT_EQ(c.detail.spokenText(), c.text);  // nothing flagged
    }
    // For a flagged command the warning comes first, so a listener hears the risk before the
    // command itself.
    const ApprovalDetail risky = make(Kind::command, u"sudo ls"_s, std::nullopt, std::nullopt, false, false);
    EXPECT_EQ(risky.spokenText(), risky.flags.accessibilityText() + u" Runs sudo ls."_s);
}

}  // namespace
}  // namespace quillmoor::approval_detail_test
