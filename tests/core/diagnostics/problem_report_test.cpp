/*
 * Checks the text of a problem report and the mail link that carries it. Expected bodies are put
 * together from kHead, an optional removal line, kHangsHeader and the hang lines, in that order,
 * so a change in wording belongs in those constants.
 */
#include <gtest/gtest.h>

#include "core/diagnostics/problem_report.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Ends without a line break; the part that follows brings its own. The last three lines must match
// the values passed in report().
const QString kHead =
    u"What happened:\n\n\nWhat you expected:\n\n\nQuillmoor 1.4.2 (214)\nSystem Debian 12\nModel ThinkPad X1"_s;
const QString kHangsHeader = u"\n\nRecent hangs (last 20 lines of hangs.log):\n"_s;

ProblemReport report(const std::optional<QString>& log, std::optional<RemovalFeedback> removal = std::nullopt) {
    return ProblemReport(u"1.4.2 (214)"_s, u"Debian 12"_s, u"ThinkPad X1"_s, log, std::move(removal));
}

TEST(ProblemReport, NoOrBlankLogEndsWithNoneRecorded) {
    for (const std::optional<QString>& log :
         {std::optional<QString>(), std::optional<QString>(u""_s), std::optional<QString>(u"  \n\t\r\n \u2028"_s)}) {
        const ProblemReport r = report(log);
        EXPECT_TRUE(r.recentHangs.isEmpty());
        EXPECT_EQ(r.body(), kHead + kHangsHeader + u"None recorded."_s);
    }
}

TEST(ProblemReport, KeepsTheLastTwentyNonBlankLinesWhateverTheLineBreaks) {
    QString log;
    // Over 25 lines the index i % 9 reaches each kind of break at least twice. The last kind also
    // puts a blank line in between, which must not count towards the twenty.
    const QString breaks[] = {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\u000B"_s, u"\u000C"_s, u"\u0085"_s, u"\u2028"_s,
                              u"\u2029"_s, u"\n \n"_s};
    for (int i = 1; i <= 25; ++i)
        log += u"line %1"_s.arg(i) + breaks[i % std::size(breaks)];
    const ProblemReport r = report(log);
    ASSERT_EQ(r.recentHangs.size(), 20);
    EXPECT_EQ(r.recentHangs.first(), u"line 6"_s);
    EXPECT_EQ(r.recentHangs.last(), u"line 25"_s);

    const ProblemReport two = report(u"stall 2.1 s\r\nrecovered\r\n"_s);
    EXPECT_EQ(two.body(), kHead + kHangsHeader + u"```\nstall 2.1 s\nrecovered\n```"_s);
}

TEST(ProblemReport, LongLinesAreCutAtTwoHundredFortyCharacters) {
    const QString exact(240, u'a');
    // The ellipsis comes on top of the 240 characters kept, and a line of exactly 240 gets none.
    const ProblemReport r = report(QString(300, u'b') + u'\n' + exact);
    EXPECT_EQ(r.recentHangs[0], QString(240, u'b') + u'…');
    EXPECT_EQ(r.recentHangs[1], exact);

    // Characters, not code units: "é" written as e and a combining accent counts once.
    QString accented;
    for (int i = 0; i < 241; ++i)
        accented += u"e\u0301"_s;
    const ProblemReport combining = report(accented);
    // 241 characters take 482 code units; the 240 kept take 480, so no accent is parted from its
    // letter.
    EXPECT_EQ(combining.recentHangs[0], accented.left(480) + u'…');
}

TEST(ProblemReport, RemovalReasonFollowsTheModelLine) {
    const RemovalFeedback feedback{RemovalReason::tooManyAlerts, 1741046400};  // 2025-03-04
    const ProblemReport r = report(std::nullopt, feedback);
    // Taken from the feedback itself, so this test fixes the place of the line and its opening
    // words, not the wording of the reason.
    const QString line = feedback.reportLine();
    ASSERT_TRUE(line.startsWith(u"Reason given when removing from Claude Code: "_s));
    EXPECT_EQ(r.body(), kHead + u'\n' + line + kHangsHeader + u"None recorded."_s);
}

TEST(ProblemReport, MailLinkEncodesEveryFieldDelimiter) {
    // A raw "&" or "#" would end the body early, and "+" can be read as a space, so all are
    // escaped. "/" and "~" may stay, and "ü" becomes its two UTF-8 bytes.
    const auto url = ProblemReport::mailURL(u"a b\nc&d+e=f?g#h/ü~"_s, u"help@example.org"_s);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toEncoded(),
              "mailto:help@example.org?subject=Quillmoor%20problem%20report&body=a%20b%0Ac%26d%2Be%3Df%3Fg%23h/%C3%BC~");
    EXPECT_EQ(ProblemReport::subject(), u"Quillmoor problem report"_s);
}

TEST(ProblemReport, MailLinkIsNoneForTextWithoutUtf8Form) {
    QString broken = u"a"_s;
    // Percent-encoding works on UTF-8 bytes, which a lone surrogate lacks, so there is no link at
    // all rather than one with altered text.
    broken += QChar(0xD800);  // a lone surrogate
    EXPECT_EQ(ProblemReport::mailURL(broken, u"help@example.org"_s), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
