/*
 * Checks the reason a user gives on removal: its text values, its storage in preferences together
 * with a time, and the line that reports it. Saving and loading go through one preferences key
 * that holds JSON as bytes. Loading gives nothing when that data cannot be read in full, and
 * leaves it in place.
 */
#include <gtest/gtest.h>

#include "core/removal/removal_reason.h"
#include "core/foundation/preferences.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(RemovalReasonTest, ListsTheReasonsWithTheirTextValues) {
    QStringList raws;
    // Collecting the values in list order checks the order of the reasons as well as their
    // spelling.
    for (const RemovalReason reason : kAllRemovalReasons) {
        raws.append(toRaw(reason));
        EXPECT_EQ(removalReasonFromRaw(toRaw(reason)), reason);
    }
    EXPECT_EQ(raws, (QStringList{u"too-many-alerts"_s, u"claude-code-does-this"_s, u"costs-too-much"_s,
                                 u"something-broke"_s, u"other"_s}));
    EXPECT_EQ(removalReasonFromRaw(u"Other"), std::nullopt);
}

TEST(RemovalReasonTest, SavesAndLoadsTheFeedback) {
    Preferences defaults = Preferences::inMemory();
    EXPECT_EQ(RemovalFeedback::load(defaults), std::nullopt);
    // The fraction .125 is exact in binary, so the loaded time can be compared for equality.
    const RemovalFeedback feedback{RemovalReason::costsTooMuch, 1798675200.125};
    feedback.save(defaults);
    EXPECT_EQ(RemovalFeedback::load(defaults), feedback);

    // An unstorable time leaves the earlier feedback alone.
    RemovalFeedback{RemovalReason::other, std::numeric_limits<double>::infinity()}.save(defaults);
    EXPECT_EQ(RemovalFeedback::load(defaults), feedback);
}

TEST(RemovalReasonTest, LoadGivesNothingForUnreadableData) {
    // The rows are an unknown reason, a missing time, a time stored as text and cut-off JSON.
    for (const QByteArray& data : {QByteArray(R"({"reason":"bored","at":1})"), QByteArray(R"({"reason":"other"})"),
                                   QByteArray(R"({"reason":"other","at":"1"})"), QByteArray("{")}) {
        // New preferences for each row keep one row's data from affecting the next.
        Preferences defaults = Preferences::inMemory();
        defaults.setData("removalReason", data);
        EXPECT_EQ(RemovalFeedback::load(defaults), std::nullopt) << data.constData();
        EXPECT_EQ(defaults.data(u"removalReason"_s), data);
    }
    Preferences text = Preferences::inMemory();
    // The same kind of JSON stored as a string and not as bytes is refused, although its content
    // would be valid.
    text.setValue("removalReason", u"{\"reason\":\"other\",\"at\":1}"_s);
    EXPECT_EQ(RemovalFeedback::load(text), std::nullopt);
}

TEST(RemovalReasonTest, ReportLineCarriesTheTextValueAndTheUtcDay) {
    struct Case {
        RemovalReason reason;
        double at;
        QString line;
    };
    // The day is taken in UTC: 1798761600 is midnight on 1 January 2027, and 1798758000 is an hour
    // earlier, still 31 December. Times before 1970 work too, so -1 is 31 December 1969. A time
    // that cannot become a date still gives a line, with the date marked unknown.
    const QList<Case> cases{
        {RemovalReason::tooManyAlerts, 0, u"Reason given when removing from Claude Code: too-many-alerts (1970-01-01)"_s},
        // 01:00 on 1 January 2027 two hours east of UTC is still 31 December in UTC.
        {RemovalReason::claudeCodeDoesThis, 1798758000.0,
         u"Reason given when removing from Claude Code: claude-code-does-this (2026-12-31)"_s},
        {RemovalReason::somethingBroke, 1798761600.0,
         u"Reason given when removing from Claude Code: something-broke (2027-01-01)"_s},
        {RemovalReason::other, -1, u"Reason given when removing from Claude Code: other (1969-12-31)"_s},
        {RemovalReason::other, std::nan(""), u"Reason given when removing from Claude Code: other (unknown date)"_s},
        {RemovalReason::other, 1e300, u"Reason given when removing from Claude Code: other (unknown date)"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ((RemovalFeedback{c.reason, c.at}.reportLine()), c.line);
}

}  // namespace
}  // namespace quillmoor
