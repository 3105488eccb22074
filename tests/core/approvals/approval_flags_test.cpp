/*
 * Checks that ApprovalFlags turns a shell command, a list of file paths and a working directory
 * into the expected findings. Each test builds the flags from literals and compares the views
 * derived from them: matches with their ranges, reason texts, underlined ranges and the
 * accessibility sentence. The expected texts are compared in full, so a change of wording in the
 * checked code fails here too. Ranges are half-open offsets into the command string, which a small
 * helper cuts back into source text.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "core/approvals/approval_flags.h"
#include "core/approvals/hidden_characters.h"

using namespace Qt::StringLiterals;

namespace quillmoor::approval_flags_test {
namespace {

using Rule = ApprovalFlags::Rule;

const QString kProject = u"/Users/ana/app"_s;
const QString kAdmin = u"Runs with administrator rights"_s;
const QString kDeletes = u"Deletes files and folders without using the Trash"_s;
// U+2068 and U+2069 are Unicode directional isolates, which keep the path's text direction from
// reordering the sentence around it.
const QString kSshOutside = u"Touches \u2068~/.ssh\u2069, outside this project"_s;

// Ranges are bare offsets, so the command must be the very string the flags were built from. Order
// and repeats are kept.
QStringList underlinedSources(const ApprovalFlags& flags, const QString& command) {
    const ShellText text(command);
    QStringList list;
    for (const ShellRange& range : flags.underlined())
        list.append(text.slice(range).toString());
    return list;
}

TEST(ApprovalFlags, NothingToCheckGivesNoFlags) {
    // A working directory alone yields no finding, so the middle case must equal the other two.
    for (const ApprovalFlags& flags : {ApprovalFlags(std::nullopt, std::nullopt, std::nullopt),
                                       ApprovalFlags(std::nullopt, std::nullopt, kProject), ApprovalFlags()}) {
        EXPECT_EQ(flags, ApprovalFlags::none());
        EXPECT_TRUE(flags.isEmpty());
        EXPECT_TRUE(flags.reasons().isEmpty());
        EXPECT_TRUE(flags.underlined().isEmpty());
        // QString equality treats null and empty alike, so either passes.
        EXPECT_EQ(flags.accessibilityText(), QString());
    }
}

TEST(ApprovalFlags, ReasonsFollowWhereTheirRangesStart) {
    const QString command = u"sudo rm -rf ~/.ssh"_s;
    const ApprovalFlags flags(command, std::nullopt, kProject);
    EXPECT_EQ(flags.matches,
              (QList<ApprovalFlags::Match>{{Rule::runsAsAdmin, kAdmin, ShellRange{0, 18}},
                                           {Rule::outsideProject, kSshOutside, ShellRange{12, 18}},
                                           {Rule::deletesRecursively, kDeletes, ShellRange{0, 18}}}));
    // Matches put the path finding second, but reasons sort by range start: admin and deletion
    // both start at 0 and keep their match order, and the path starts at 12.
    EXPECT_EQ(flags.reasons(), (QStringList{kAdmin, kDeletes, kSshOutside}));
    // Unlike the reasons, underlined ranges stay in match order, and the whole command appears
    // twice because two rules cover it.
    EXPECT_EQ(underlinedSources(flags, command), (QStringList{command, u"~/.ssh"_s, command}));
    EXPECT_EQ(flags.accessibilityText(), u"Flagged: "_s + kAdmin + u", "_s + kDeletes + u", "_s + kSshOutside + u"."_s);
}

TEST(ApprovalFlags, EqualFindingsAreKeptOnce) {
    const QString command = u"find . -delete -exec rm -rf {} +"_s;
    const ApprovalFlags flags(command, std::nullopt, kProject);
    // Both -delete and the rm run by -exec break the same rule over the same 32 units, leaving a
    // single match.
    EXPECT_EQ(flags.matches, (QList<ApprovalFlags::Match>{{Rule::deletesRecursively, kDeletes, ShellRange{0, 32}}}));
}

TEST(ApprovalFlags, OneReasonMayUnderlineSeveralRanges) {
    const QString command = u"rm -rf a; rm -rf b"_s;
    const ApprovalFlags flags(command, std::nullopt, kProject);
    // The ranges differ, 0 to 8 and 10 to 18, so both matches stay while their shared text is
    // listed once.
    EXPECT_EQ(flags.matches.size(), 2);
    EXPECT_EQ(flags.reasons(), QStringList{kDeletes});
    EXPECT_EQ(underlinedSources(flags, command), (QStringList{u"rm -rf a"_s, u"rm -rf b"_s}));
}

TEST(ApprovalFlags, FilePathFindingsHaveNoRangeAndComeLast) {
    struct Case {
        std::optional<QString> command;
        QString path;
        QString cwd;
        QStringList reasons;
    };
    // A path with a bare comma stays whole and relative, so it lies inside the project and gets
    // the secrets reason instead. Empty entries between separators add nothing.
    const QList<Case> cases{
        {std::nullopt, u"notes.md, ~/.aws/credentials"_s, kProject,
         {u"Touches \u2068~/.aws\u2069, outside this project"_s}},
        {std::nullopt, u"notes.md, ~/.aws/credentials"_s, u"/Users/ana"_s,
         {u"Touches \u2068~/.aws\u2069, which can hold secrets"_s}},
        {u"rm -rf x"_s, u"~/.aws/credentials"_s, kProject,
         {kDeletes, u"Touches \u2068~/.aws\u2069, outside this project"_s}},
        // Only a comma followed by a space separates paths.
        {std::nullopt, u"a,~/.ssh/x"_s, kProject, {u"Touches \u2068a,~/.ssh\u2069, which can hold secrets"_s}},
        {std::nullopt, u", , /etc/hosts, "_s, kProject, {u"Touches \u2068/etc/hosts\u2069, outside this project"_s}},
    };
    for (const Case& c : cases) {
        const ApprovalFlags flags(c.command, c.path, c.cwd);
        EXPECT_EQ(flags.reasons(), c.reasons) << c.path.toStdString();
        // Only the rm command supplies a range; path findings add a reason but no underline.
        EXPECT_EQ(flags.underlined().size(), c.command ? 1 : 0) << c.path.toStdString();
    }
}

TEST(ApprovalFlags, RangesFitTheRevealedCommandTheCardShows) {
    // Positions are UTF-16 units: the emoji sequence takes eight.
    const QString command = u"echo \U0001F469\u200D\U0001F469\u200D\U0001F467 && sudo ls"_s;
    const ApprovalFlags flags(command, std::nullopt, kProject);
    // "echo " takes 5 units, the emoji 8 and " && " 4, so sudo starts at 17 and the range ends at
    // 24.
    EXPECT_EQ(flags.underlined(), QList<ShellRange>{(ShellRange{17, 24})});
    EXPECT_EQ(underlinedSources(flags, command), QStringList{u"sudo ls"_s});

    // Revealed, the command holds tokens; the range counts their characters.
    const QString revealedCommand = HiddenCharacters::reveal(u"\u200Bls; sudo ls"_s);
    EXPECT_EQ(revealedCommand, u"\u27E8ZWSP\u27E9ls; sudo ls"_s);
    const ApprovalFlags revealedFlags(revealedCommand, std::nullopt, kProject);
    EXPECT_EQ(underlinedSources(revealedFlags, revealedCommand), QStringList{u"sudo ls"_s});
    // The revealed token is 6 units long and "ls; " adds 4, giving a start of 10; the flags must
    // therefore be built from the revealed string.
    EXPECT_EQ(revealedFlags.underlined(), QList<ShellRange>{(ShellRange{10, 17})});
}

}  // namespace
}  // namespace quillmoor::approval_flags_test
