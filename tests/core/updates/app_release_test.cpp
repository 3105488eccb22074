/*
 * Checks how builds are compared, when a new release is announced and where its changelog lives,
 * and how the end of an update check is sorted into up to date, dismissed or failed. The
 * announcement follows the same order of build numbers as the comparison tests. Most cases are
 * rows of a table that give the input and the expected result.
 */
#include <gtest/gtest.h>

#include "core/updates/app_release.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Keeps the marketing version fixed, so that comparisons differ only in the build number.
AppBuild build(const char* number) {
    return AppBuild{u"1.0"_s, QString::fromLatin1(number)};
}

TEST(AppBuild, ComparesBuildNumbersComponentByComponent) {
    // Components compare as numbers, so 2.10 is newer than 2.9, and missing ones count as zero, so
    // 1 equals 1.0. Empty components are skipped: 1..2 reads as 1.2 and beats 1.1, which 1.0.2
    // would not. A component that is no number, or too large for 64 bits, does not make a build
    // newer.
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"215", "214", true},         {"214", "214", false},      {"2.10", "2.9", true},     {"2.9", "2.10", false},
        {"1.0", "1", false},          {"1", "1.0", false},        {"1.0.1", "1", true},      {"1..2", "1.1", true},
        {".1.", "1", false},          {"1.x", "1.0", false},      {"", "0", false},          {"", "1", false},
        {"1", "", true},              {"2026.3.1", "2026.3", true}, {"+3", "2", true},       {"-1", "0", false},
        {" 3", "2", false},           {"99999999999999999999", "1", false},
        {"9223372036854775807", "9223372036854775806", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build(c.a).isNewer(build(c.b)), c.newer) << c.a << " vs " << c.b;
    // The marketing version plays no part.
    EXPECT_FALSE((AppBuild{u"9.0"_s, u"5"_s}).isNewer(AppBuild{u"1.0"_s, u"5"_s}));
}

TEST(ReleaseNotice, AnnouncesOnlyANewerBuildAfterAnEarlierRun) {
    // Without an earlier build this is a first run, and there is no update to announce.
    EXPECT_FALSE(ReleaseNotice::announces(build("215"), std::nullopt));
    EXPECT_TRUE(ReleaseNotice::announces(build("215"), build("214")));
    EXPECT_FALSE(ReleaseNotice::announces(build("214"), build("214")));
    EXPECT_FALSE(ReleaseNotice::announces(build("213"), build("214")));
}

TEST(ReleaseNotice, ChangelogLivesUnderTheConfiguredHost) {
    EXPECT_EQ(ReleaseNotice::changelog(u"quillmoor.example"_s), QUrl(u"https://quillmoor.example/changelog/"_s));
    EXPECT_EQ(ReleaseNotice::changelog(QString()), std::nullopt);
    // A host that does not form a valid address gives no link instead of a broken one.
    EXPECT_EQ(ReleaseNotice::changelog(u"bad host/with path"_s), std::nullopt);
}

TEST(UpdateCheckOutcome, ClassifiesTheEndOfAnUpdateCycle) {
    using Kind = UpdateCheckOutcome::Kind;
    const QString updater = UpdateCheckOutcome::updaterErrorDomain();
    const QString fallback = u"The update check failed."_s;
    // A domain and a code are both needed for an error; if either is missing, the check counts as
    // up to date. The special codes apply only in the updater's own domain: 1001 and 4007 under
    // NSURLErrorDomain are failures. A missing or empty message is replaced by the fallback.
    const struct {
        std::optional<QString> domain;
        std::optional<qint64> code;
        std::optional<QString> message;
        UpdateCheckOutcome outcome;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {Kind::upToDate, {}}},
        {updater, std::nullopt, u"x"_s, {Kind::upToDate, {}}},
        {std::nullopt, 1002, u"x"_s, {Kind::upToDate, {}}},
        {updater, 1001, u"No update"_s, {Kind::upToDate, {}}},
        {updater, 4007, u"Cancelled"_s, {Kind::dismissed, {}}},
        {updater, 4008, std::nullopt, {Kind::dismissed, {}}},
        {updater, 1008, std::nullopt, {Kind::dismissed, {}}},
        {updater, 1002, u"The feed is broken."_s, {Kind::failed, u"The feed is broken."_s}},
        {updater, 1002, std::nullopt, {Kind::failed, fallback}},
        {u"NSURLErrorDomain"_s, 1001, u"Offline"_s, {Kind::failed, u"Offline"_s}},
        {u"NSURLErrorDomain"_s, 4007, std::nullopt, {Kind::failed, fallback}},
        {u"NSURLErrorDomain"_s, -1, u""_s, {Kind::failed, fallback}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateCheckOutcome::classify(c.domain, c.code, c.message), c.outcome)
            << c.domain.value_or(u"-"_s).toStdString() << " " << c.code.value_or(0);
    }
}

}  // namespace
}  // namespace quillmoor
