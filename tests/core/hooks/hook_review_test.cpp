/*
 * Builds review snapshots from an inspection of the installed script and the bytes that would
 * replace it, then checks the diffs, the flags and the dismissal derived from them. The review()
 * helper stands between most tests and HookReviewSnapshot::make, with kReplacement as the usual
 * new script. Installed text counts as readable when it comes with its own matching digest;
 * otherwise the snapshot is blocked. Dismissals and inspections are also read from JSON with exact
 * key names.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/hooks/hook_review.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;

namespace quillmoor::hook_review_test {
namespace {

using Installed = HookReviewSnapshot::Installed;

// Ends in a line break, so the diffs see a third, empty line after the two visible ones.
const QByteArray kReplacement = "#!/usr/bin/env python3\nprint('v2')\n";
const QString kPath = u"/home/me/.quillmoor/bin/quillmoor-approval-hook.py"_s;

// Passes the digest on unchecked, so a test can supply a wrong one or none for the same text.
HookScriptInspection readable(const QString& text, std::optional<QString> digest) {
    return {kPath, HookScriptInspection::State::readable, text, std::move(digest), std::nullopt};
}

// A refused replacement fails the test here, and the default snapshot lets the remaining
// expectations run instead of reading an absent value.
HookReviewSnapshot review(const HookScriptInspection& inspection, const QByteArray& replacement = kReplacement,
                          const QString& target = u""_s) {
    auto snapshot = HookReviewSnapshot::make(target, inspection, replacement);
    EXPECT_TRUE(snapshot.has_value());
    return snapshot.value_or(HookReviewSnapshot());
}

TEST(HookReviewTest, DigestIsLowerCaseSha256) {
    EXPECT_EQ(hookDigest(QByteArray()), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

TEST(HookReviewTest, RefusesAnUnusableReplacement) {
    const HookScriptInspection missing{kPath, HookScriptInspection::State::missing, {}, {}, {}};
    // The limit is 256 KiB: 262144 bytes pass and one more is refused.
    EXPECT_TRUE(HookReviewSnapshot::make(u""_s, missing, QByteArray(262144, 'a')).has_value());
    // After the oversized script come a byte that UTF-8 never uses, an overlong form of a slash
    // and an encoded surrogate, U+D800.
    for (const QByteArray& bad : {QByteArray(262145, 'a'), QByteArray("ok\xff"), QByteArray("\xc0\xaf"),
                                  QByteArray("\xed\xa0\x80")}) {
        const auto snapshot = HookReviewSnapshot::make(u""_s, missing, bad);
        ASSERT_FALSE(snapshot.has_value());
        EXPECT_EQ(snapshot.error().description(),
                  u"The bundled approval hook is missing or cannot be read as UTF-8. Rebuild Quillmoor."_s);
    }
}

TEST(HookReviewTest, MissingScriptIsAddedWhole) {
    const HookReviewSnapshot snapshot = review({kPath, HookScriptInspection::State::missing, {}, {}, {}});
    EXPECT_EQ(snapshot.installed, Installed::missing());
    // Splitting at line breaks leaves an empty last piece, which shows as a bare plus sign and a
    // space.
    EXPECT_EQ(snapshot.diff, u"+ #!/usr/bin/env python3\n+ print('v2')\n+ "_s);
    EXPECT_EQ(snapshot.removalDiff, u"No changes."_s);
    EXPECT_TRUE(snapshot.changesScript());
    EXPECT_FALSE(snapshot.replacesScript());
    EXPECT_TRUE(snapshot.canApply());
    EXPECT_EQ(snapshot.expectedDigest(), std::nullopt);
    ASSERT_TRUE(snapshot.dismissal().has_value());
    // Compact JSON lists the keys in sorted order, and a missing script adds no key for an
    // installed digest.
    EXPECT_EQ(QJsonDocument(snapshot.dismissal()->toJson().toObject()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"replacementDigest":")") + hookDigest(kReplacement).toLatin1() + R"(","target":""})");
}

TEST(HookReviewTest, ReadableScriptIsComparedWithTheReplacement) {
    const QString same = QString::fromUtf8(kReplacement);
    const HookReviewSnapshot unchanged = review(readable(same, hookDigest(kReplacement)));
    EXPECT_EQ(unchanged.installed, Installed::readable(same, hookDigest(kReplacement)));
    EXPECT_EQ(unchanged.diff, u"No changes."_s);
    EXPECT_FALSE(unchanged.changesScript());
    EXPECT_FALSE(unchanged.replacesScript());

    const QByteArray old = "#!/usr/bin/env python3\nprint('v1')\n";
    const HookReviewSnapshot older = review(readable(QString::fromUtf8(old), hookDigest(old)));
    // Added lines come before the removed ones they replace. The empty last line is common to both
    // scripts and so appears as context.
    EXPECT_EQ(older.diff, u"  #!/usr/bin/env python3\n+ print('v2')\n- print('v1')\n  "_s);
    EXPECT_EQ(older.removalDiff, u"- #!/usr/bin/env python3\n- print('v1')\n- "_s);
    EXPECT_TRUE(older.changesScript());
    EXPECT_TRUE(older.replacesScript());
    // This is the digest of the script found on disk, not of the replacement.
    EXPECT_EQ(older.expectedDigest(), hookDigest(old));
    EXPECT_EQ(older.currentText(), QString::fromUtf8(old));
}

TEST(HookReviewTest, ScriptsThatDoNotCheckOutAreBlocked) {
    const QString text = u"print(1)\n"_s;
    const QString digest = hookDigest(text.toUtf8());
    const QString big(262145, u'a');
    // The four cases are a digest in capitals, no digest, no text, and a text one character over
    // 262144 whose digest does match.
    const QList<HookScriptInspection> cases{
        readable(text, digest.toUpper()),
        readable(text, std::nullopt),
        {kPath, HookScriptInspection::State::readable, std::nullopt, digest, std::nullopt},
        readable(big, hookDigest(big.toUtf8())),
    };
    for (const HookScriptInspection& inspection : cases) {
        const HookReviewSnapshot snapshot = review(inspection);
        EXPECT_EQ(snapshot.installed, Installed::blocked(u"The installed hook could not be read exactly."_s));
        EXPECT_FALSE(snapshot.canApply());
        EXPECT_FALSE(snapshot.changesScript());
        EXPECT_EQ(snapshot.dismissal(), std::nullopt);
        // Without a usable installed text the replacement is listed as if nothing were there,
        // although the snapshot cannot be applied.
        EXPECT_EQ(snapshot.diff, u"+ #!/usr/bin/env python3\n+ print('v2')\n+ "_s);
    }
    // A reason given by the inspection is passed on as it is; a blocked inspection without one
    // gets the general sentence.
    EXPECT_EQ(review({kPath, HookScriptInspection::State::blocked, {}, {}, u"It is a symbolic link."_s}).problem(),
              u"It is a symbolic link."_s);
    EXPECT_EQ(review({kPath, HookScriptInspection::State::blocked, {}, {}, {}}).problem(),
              u"The installed hook could not be read."_s);
}

TEST(HookReviewTest, DismissalMatchesOnlyTheSamePairOnTheSameMachine) {
    const QByteArray old = "old\n";
    const HookReviewSnapshot first = review(readable(u"old\n"_s, hookDigest(old)), kReplacement, u"devbox"_s);
    const HookReviewDismissal kept = *first.dismissal();
    EXPECT_TRUE(kept.matches(first));
    EXPECT_TRUE(kept.matches(review(readable(u"old\n"_s, hookDigest(old)), kReplacement, u"devbox"_s)));
    // From here one thing differs per line: the installed text, the replacement, the target, and
    // last the state of the installed script.
    EXPECT_FALSE(kept.matches(review(readable(u"old!\n"_s, hookDigest("old!\n")), kReplacement, u"devbox"_s)));
    EXPECT_FALSE(kept.matches(review(readable(u"old\n"_s, hookDigest(old)), kReplacement + "#", u"devbox"_s)));
    EXPECT_FALSE(kept.matches(review(readable(u"old\n"_s, hookDigest(old)), kReplacement, u""_s)));
    EXPECT_FALSE(kept.matches(review({kPath, HookScriptInspection::State::blocked, {}, {}, {}}, kReplacement, u"devbox"_s)));

    const QByteArray bytes = QJsonDocument(kept.toJson().toObject()).toJson();
    EXPECT_EQ(json::decode<HookReviewDismissal>(bytes, json::KeyStyle::Exact).value(), kept);
    EXPECT_FALSE(json::decode<HookReviewDismissal>(R"({"target":""})", json::KeyStyle::Exact).has_value());
}

TEST(HookReviewTest, DecodesTheHelpersInspection) {
    const auto inspection = json::decode<HookScriptInspection>(
        R"({"path":"/p","state":"readable","text":"x","sha256":null})", json::KeyStyle::Exact);
    ASSERT_TRUE(inspection.has_value());
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas.
    // The null sha256 has been read as an absent digest.
    EXPECT_EQ(*inspection, (HookScriptInspection{u"/p"_s, HookScriptInspection::State::readable, u"x"_s, {}, {}}));
    // In turn: no path, no state, an unknown state, and a reason that is a number.
    for (const char* bad : {R"({"state":"missing"})", R"({"path":"/p"})", R"({"path":"/p","state":"gone"})",
                            R"({"path":"/p","state":"missing","reason":3})"}) {
        EXPECT_FALSE(json::decode<HookScriptInspection>(QByteArray(bad), json::KeyStyle::Exact).has_value()) << bad;
    }
}

}  // namespace
}  // namespace quillmoor::hook_review_test
