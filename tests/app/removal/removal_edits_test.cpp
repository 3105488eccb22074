/*
 * Checks the two kinds of settings edit that a removal is made of. LocalJSONEdit rewrites a file
 * on this computer after comparing it with the reviewed text, and keeps one dated backup beside
 * it. ClaudeSettingsEdit does not touch files here: it turns an inspection of a machine into a
 * JSON request holding the new text and the digests that must still match, and can build the edit
 * that reverses it. Both refuse when what they find is not what was reviewed. A fixed clock and
 * made-up inspections keep the expected names and digests constant.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/store/removal/footprint_removal.h"
#include "app/store/removal/local_json_edit.h"
#include "core/foundation/json.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Uses lstat, so a link would report its own mode and not that of its target. A missing file gives
// 0, which no expected mode in these tests equals.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class LocalJSONEditTest : public ::testing::Test {
protected:
    QString file(const QString& relative) const { return home.path() + u'/' + relative; }
    // The mode is set with chmod after writing, because the umask limits a new file's mode and
    // truncating an old file keeps the one it had. It returns void because ASSERT_TRUE needs that;
    // a failure leaves this helper but does not end the test.
    void write(const QString& relative, const QByteArray& bytes, mode_t mode = 0644) {
        QDir().mkpath(QFileInfo(file(relative)).path());
        QFile f(file(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(file(relative)).constData(), mode);
    }
    // A missing file reads as empty, so tests that care about the difference also ask whether the
    // file exists.
    QByteArray read(const QString& relative) const {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are included and the names sorted, so that comparing the whole list also
    // catches a stray temporary file.
    QStringList entries(const QString& folder) const {
        return QDir(file(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    testing::TempHome home;
    // Passed to apply() as the current time; it gives backups the stamp 20260304-050607.
    const QDateTime now{QDate(2026, 3, 4), QTime(5, 6, 7)};
};

TEST_F(LocalJSONEditTest, BacksUpKeepsTheModeAndPrunesOnlyItsOwnOlderBackups) {
    write(u".claude/settings.json"_s, "{\"a\": 1}"_ba, 0644);
    // The only one of the three old backups that should go: it belongs to settings.json and its
    // stamp has the form this edit writes.
    write(u".claude/settings.json.quillmoor-backup-20250101-010101"_s, "old"_ba, 0600);
    // The T and Z in this stamp mark another form, so it is kept even though it belongs to the
    // same file.
    write(u".claude/settings.json.quillmoor-backup-20250101T010101Z"_s, "the user's original"_ba, 0600);
    // The right form but another file's backup, so editing settings.json must leave it.
    write(u".claude/hooks.json.quillmoor-backup-20250101-010101"_s, "hooks"_ba, 0600);
    const LocalJSONEdit edit{file(u".claude/settings.json"_s), u"{\"a\": 1}"_s, u"{}"_s};

    ASSERT_TRUE(edit.apply(now).has_value());
    EXPECT_EQ(read(u".claude/settings.json"_s), "{}"_ba);
    EXPECT_EQ(modeOf(file(u".claude/settings.json"_s)), 0644u);
    const QString backup = u".claude/settings.json.quillmoor-backup-20260304-050607"_s;
    EXPECT_EQ(read(backup), "{\"a\": 1}"_ba);
    // The backup is private to its owner even though the file it copies is 0644.
    EXPECT_EQ(modeOf(file(backup)), 0600u);
    EXPECT_EQ(entries(u".claude"_s),
              (QStringList{u"hooks.json.quillmoor-backup-20250101-010101"_s, u"settings.json"_s,
                           u"settings.json.quillmoor-backup-20250101T010101Z"_s,
                           u"settings.json.quillmoor-backup-20260304-050607"_s}));

    // The file now holds the new text, so the same edit is refused and nothing changes.
    const auto again = edit.apply(now);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().description(), u"~/.claude/settings.json changed while you were reviewing it. Try again."_s);
    EXPECT_EQ(read(u".claude/settings.json"_s), "{}"_ba);
}

TEST_F(LocalJSONEditTest, SameSecondBackupsGetANumber) {
    write(u"c/hooks.json"_s, "1"_ba);
    // Its backup takes the plain stamp and holds "1". The next edit in the same second finds that
    // name taken and adds -2 for its copy of "2".
    ASSERT_TRUE((LocalJSONEdit{file(u"c/hooks.json"_s), u"1"_s, u"2"_s}.apply(now)).has_value());
    ASSERT_TRUE((LocalJSONEdit{file(u"c/hooks.json"_s), u"2"_s, u"3"_s}.apply(now)).has_value());
    // The second backup replaced the first: one of this form is kept.
    EXPECT_EQ(entries(u"c"_s), (QStringList{u"hooks.json"_s, u"hooks.json.quillmoor-backup-20260304-050607-2"_s}));
    EXPECT_EQ(read(u"c/hooks.json.quillmoor-backup-20260304-050607-2"_s), "2"_ba);
}

TEST_F(LocalJSONEditTest, RefusesWhatIsNoLongerTheReviewedText) {
    const QString path = file(u"c/settings.json"_s);
    // onDisk is what the file holds when the edit is applied, original what the reviewer saw.
    struct Case {
        const char* name;
        std::optional<QByteArray> onDisk;  // none: deleted
        QString original;
        bool applies;
    };
    // Spaces are one byte each in UTF-8 and Latin-1, so the length is exactly the cap. That size
    // is still accepted, and one more byte is refused even though the text matches.
    const QByteArray limit(LocalJSONEdit::maximumBytes, ' ');
    // The byte FF decodes to U+FFFD, so a comparison of decoded text alone would accept the third
    // case; bytes that are not UTF-8 have to be refused as such. The composed and decomposed "é"
    // differ in bytes but must compare as equal text.
    const QList<Case> cases{
        {"whitespace edit", "{ }"_ba, u"{}"_s, false},
        {"deleted", std::nullopt, u"{}"_s, false},
        {"not UTF-8", "{\"a\": \"\xff\"}"_ba, u"{\"a\": \"\uFFFD\"}"_s, false},
        // "é" composed on disk, decomposed in the review: the same text.
        {"canonically equal", "{\"n\": \"\xC3\xA9\"}"_ba, u"{\"n\": \"e\u0301\"}"_s, true},
        {"exactly at the cap", limit, QString::fromLatin1(limit), true},
        {"one byte over the cap", limit + ' ', QString::fromLatin1(limit + ' '), false},
    };
    for (const Case& c : cases) {
        // Starts each case without a file, so that the deleted case does not see what the case
        // before it left.
        QFile::remove(path);
        if (c.onDisk)
            write(u"c/settings.json"_s, *c.onDisk);
        const auto result = (LocalJSONEdit{path, c.original, u"{\"new\": true}"_s}.apply(now));
        EXPECT_EQ(result.has_value(), c.applies) << c.name;
        if (!c.applies) {
            EXPECT_EQ(result.error().description(), u"~/c/settings.json changed while you were reviewing it. Try again."_s) << c.name;
            // A refusal must leave the bytes as they were, and must not create a file that had
            // been deleted.
            EXPECT_EQ(QFile::exists(path) ? std::optional(read(u"c/settings.json"_s)) : std::nullopt, c.onDisk) << c.name;
        } else {
            EXPECT_EQ(read(u"c/settings.json"_s), "{\"new\": true}"_ba) << c.name;
        }
    }
}

TEST_F(LocalJSONEditTest, ALinksTargetIsEditedAndTheLinkStays) {
    write(u"real/settings.json"_s, "{\"a\": 1}"_ba);
    QDir().mkpath(file(u".claude"_s));
    ASSERT_TRUE(QFile::link(file(u"real/settings.json"_s), file(u".claude/settings.json"_s)));
    // The edit is given the resolved path, so the replacement happens at the real file and the
    // link is not overwritten.
    const QString resolved = QFileInfo(file(u".claude/settings.json"_s)).canonicalFilePath();
    ASSERT_TRUE((LocalJSONEdit{resolved, u"{\"a\": 1}"_s, u"{}"_s}.apply(now)).has_value());
    EXPECT_TRUE(QFileInfo(file(u".claude/settings.json"_s)).isSymLink());
    EXPECT_EQ(read(u"real/settings.json"_s), "{}"_ba);
    // The backup lies beside the real file, not beside the link.
    EXPECT_EQ(entries(u"real"_s), (QStringList{u"settings.json"_s, u"settings.json.quillmoor-backup-20260304-050607"_s}));
}

TEST(FootprintDisplayTest, ShortensOnlyInsideTheHomeFolder) {
    testing::TempHome home;
    EXPECT_EQ(FootprintRemoval::display(home.path() + u"/.claude/settings.json"_s), u"~/.claude/settings.json"_s);
    // The home folder itself stays unshortened, and so does a sibling that merely begins with the
    // same characters, so the match needs the slash after the home path.
    EXPECT_EQ(FootprintRemoval::display(home.path()), home.path());
    EXPECT_EQ(FootprintRemoval::display(home.path() + u"x/settings.json"_s), home.path() + u"x/settings.json"_s);
    EXPECT_EQ(FootprintRemoval::display(u"/etc/claude.json"_s), u"/etc/claude.json"_s);
}

// --- ClaudeSettingsEdit ------------------------------------------------------------

HookScriptInspection hookState(HookScriptInspection::State state, std::optional<QString> text = std::nullopt) {
    HookScriptInspection hook;
    hook.path = u"/h/.quillmoor/bin/quillmoor-approval-hook.py"_s;
    hook.state = state;
    hook.text = text;
    // The digest is derived from the text, so a readable script is consistent and one without text
    // has no digest.
    if (text)
        hook.sha256 = ClaudeSettingsEdit::sha256(*text);
    // The reason comes back word for word as the refusal when someone asks to remove a blocked
    // script.
    if (state == HookScriptInspection::State::blocked)
        hook.reason = u"It is a link."_s;
    return hook;
}

ApprovalHelper::Launcher bundledHookLauncher(std::optional<QByteArray> hook) {
    ApprovalHelper::Launcher launcher;
    // Answers the same bytes whatever resource is asked for. Without a value it acts as an app
    // that has no bundled script to offer.
    launcher.resource = [hook](QStringView) { return hook; };
    return launcher;
}

ClaudeSettingsEdit edit(const HookScriptInspection& hook, std::optional<QString> settings = u"{\"a\":1}"_s,
                        std::optional<QByteArray> bundled = "# app hook\n"_ba) {
    // Builds the edit of a machine named box whose new settings text is {}. The paths are only
    // labels, since nothing here opens them.
    ClaudeSettingsEdit::Inspection inspection;
    inspection.path = u"/h/.claude/settings.json"_s;
    inspection.settings = settings;
    // With no settings file there is no digest either, and the request then carries null as the
    // expected one.
    inspection.sha256 = settings.transform(ClaudeSettingsEdit::sha256);
    inspection.hook = hook;
    return ClaudeSettingsEdit(ApprovalMachine{u"box"_s, u"box"_s}, inspection, u"{}"_s, bundledHookLauncher(bundled));
}

QJsonObject requestOf(const ClaudeSettingsEdit& e, HookScriptAction action) {
    // A refusal is turned into an object with the key "refused", so one table can hold both
    // requests and refusals.
    const auto bytes = e.applyRequest(action);
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject{{u"refused"_s, describe(bytes.error())}};
}

TEST(ClaudeSettingsEditTest, RequestPerHookChoice) {
    const auto readable = edit(hookState(HookScriptInspection::State::readable, u"old hook"_s));
    const auto missing = edit(hookState(HookScriptInspection::State::missing), std::nullopt);
    // The script on the machine is readable, but with no bundled script to compare it with there
    // is no hook review.
    const auto noReview = edit(hookState(HookScriptInspection::State::readable, u"old hook"_s), u"{}"_s, std::nullopt);
    const auto blocked = edit(hookState(HookScriptInspection::State::blocked));
    ASSERT_TRUE(readable.hookReview.has_value());
    EXPECT_FALSE(noReview.hookReview.has_value());
    const QString invalid = HookReviewSnapshot::InvalidReplacement{}.description();
    struct Case {
        const char* name;
        // Points at the edits built above and does not own them; they outlive the table.
        const ClaudeSettingsEdit* edit;
        HookScriptAction action;
        QJsonObject expected;
    };
    // A missing "hook" key leaves the script alone, while null deletes it. A null digest says that
    // no file is expected there, which differs from not checking. Keeping the script works without
    // a review; removing or replacing it does not.
    const QList<Case> cases{
        {"keep", &readable, HookScriptAction::keep,
         {{u"settings"_s, u"{}"_s}, {u"expected_sha256"_s, ClaudeSettingsEdit::sha256(u"{\"a\":1}"_s)}}},
        {"keep without a file", &missing, HookScriptAction::keep, {{u"settings"_s, u"{}"_s}, {u"expected_sha256"_s, QJsonValue::Null}}},
        {"keep without a review", &noReview, HookScriptAction::keep,
         {{u"settings"_s, u"{}"_s}, {u"expected_sha256"_s, ClaudeSettingsEdit::sha256(u"{}"_s)}}},
        {"remove", &readable, HookScriptAction::remove,
         {{u"settings"_s, u"{}"_s},
          {u"expected_sha256"_s, ClaudeSettingsEdit::sha256(u"{\"a\":1}"_s)},
          {u"hook"_s, QJsonValue::Null},
          {u"expected_hook_sha256"_s, ClaudeSettingsEdit::sha256(u"old hook"_s)}}},
        {"replace with nothing installed", &missing, HookScriptAction::replace,
         {{u"settings"_s, u"{}"_s},
          {u"expected_sha256"_s, QJsonValue::Null},
          {u"hook"_s, u"# app hook\n"_s},
          {u"expected_hook_sha256"_s, QJsonValue::Null}}},
        {"remove without a review", &noReview, HookScriptAction::remove, {{u"refused"_s, invalid}}},
        {"replace without a review", &noReview, HookScriptAction::replace, {{u"refused"_s, invalid}}},
        {"remove a blocked script", &blocked, HookScriptAction::remove, {{u"refused"_s, u"It is a link."_s}}},
    };
    for (const Case& c : cases) {
        const QJsonObject request = requestOf(*c.edit, c.action);
        EXPECT_EQ(request, c.expected) << c.name;
        EXPECT_FALSE(request.contains(u"prune_backups"_s)) << c.name;
    }
}

TEST(ClaudeSettingsEditTest, ReversedRestoresTheTextAndTheHookAsTheApplyLeftIt) {
    const auto applied = edit(hookState(HookScriptInspection::State::readable, u"old hook"_s));
    // No file before: nothing to restore.
    EXPECT_FALSE(edit(hookState(HookScriptInspection::State::missing), std::nullopt).reversed({})->has_value());

    struct Case {
        // What the machine reported about the script after the apply. It decides what the
        // reversing edit must expect to find there.
        QString outcome;
        HookReviewSnapshot::Installed::Kind expectedNow;
    };
    for (const Case& c : {Case{u"removed"_s, HookReviewSnapshot::Installed::Kind::missing},
                          Case{u"preserved_shared"_s, HookReviewSnapshot::Installed::Kind::readable}}) {
        // After "removed" the reverse expects no script, but after "preserved_shared" the script
        // is still in place and has to be expected as readable.
        const auto reverse = applied.reversed(ApprovalApplyResult{std::nullopt, std::nullopt, c.outcome});
        // There are two layers: the outer value tells whether the reversal could be built, the
        // inner one whether there is anything to restore.
        ASSERT_TRUE(reverse.has_value() && reverse->has_value()) << c.outcome.toStdString();
        const ClaudeSettingsEdit& back = **reverse;
        // Old and new text have changed places, so the digest to match is now that of {}, which
        // the apply wrote.
        EXPECT_EQ(back.original, u"{}"_s);
        EXPECT_EQ(back.updated, u"{\"a\":1}"_s);
        EXPECT_EQ(back.expectedSHA256, ClaudeSettingsEdit::sha256(u"{}"_s));
        ASSERT_TRUE(back.hookReview.has_value());
        EXPECT_EQ(back.hookReview->installed.kind, c.expectedNow) << c.outcome.toStdString();
        // The script to write is the one that was there before, not the bundled "# app hook" text.
        EXPECT_EQ(back.hookReview->replacement, u"old hook"_s);
        EXPECT_EQ(requestOf(back, HookScriptAction::replace).value(u"hook"_s).toString(), u"old hook"_s);
    }
    // A script the review could not read is never written back.
    const auto unread = edit(hookState(HookScriptInspection::State::missing)).reversed({});
    // The settings can still be restored here; only the script is left out.
    ASSERT_TRUE(unread.has_value() && unread->has_value());
    EXPECT_FALSE((*unread)->hookReview.has_value());
}

TEST(ClaudeSettingsEditTest, TitlesAndDigest) {
    using FootprintCleanup::ClaudeEntry;
    using FootprintCleanup::ClaudeEntries;
    struct Case {
        ClaudeEntries entries;
        QString title;
    };
    // One entry gets its own name, and hook with status line a joint one. The presence file
    // together with the status line falls back to the general title, and no entries at all reads
    // as the approval hook.
    const QList<Case> cases{
        {ClaudeEntry::presenceFile, u"Presence file setting on Pi"_s},
        {ClaudeEntries(ClaudeEntry::presenceFile) | ClaudeEntry::statusLine, u"Quillmoor's settings on Pi"_s},
        {ClaudeEntry::approvalHook, u"Approval hook on Pi"_s},
        {ClaudeEntries(), u"Approval hook on Pi"_s},
        {ClaudeEntry::statusLine, u"Status line on Pi"_s},
        {ClaudeEntries(ClaudeEntry::approvalHook) | ClaudeEntry::statusLine, u"Approval hook and status line on Pi"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClaudeSettingsEdit::title(c.entries, u"Pi"_s), c.title);
    // A null string is hashed as zero bytes and gives a digest in lower-case hex, so callers need
    // no special case for empty text.
    EXPECT_EQ(ClaudeSettingsEdit::sha256(QString()), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

}  // namespace
}  // namespace quillmoor
