/*
 * Exercises the views with which a user inspects, keeps or replaces an approval hook script that
 * differs from Quillmoor's copy. The first tests build a diff view, a script review and a
 * replacement sheet straight from made-up snapshots, then read back their texts, buttons and
 * callbacks. The next group puts controls on a host widget, changes the ApprovalCenter's state or
 * the curtain, and checks that the controls follow. The end-to-end tests write an edited hook into
 * a temporary home and run the real Python helper on it. Inspecting, keeping and replacing finish
 * after the click returns, so these tests turn the event loop with waitUntil before they check
 * results.
 */
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/hooks/hook_replacement_sheet.h"
#include "app/views/hooks/hook_review_controls.h"
#include "app/views/hooks/hook_script_review_content.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/hooks/hook_integrity.h"
#include "app/hooks/hook_views_test_support.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing_support::render;
using testing_support::waitUntil;

// Lower-case hex SHA-256, the form in which the end-to-end tests compare digests with those held
// by the center and its stored dismissal.
QString reviewSha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Stands in for Quillmoor's own copy of the hook. A snapshot whose text equals these bytes counts
// as identical; modified() differs from it in the printed word alone.
const QByteArray kAppHook = "#!/usr/bin/env python3\nimport sys\nprint('app hook')\nsys.exit(0)\n"_ba;

// Builds a review without touching the disk. The digest is derived from the text, so the two
// cannot disagree, and a state without text has no digest either. The result of make is
// dereferenced unchecked, so pass just combinations that make accepts.
HookReviewSnapshot snapshot(HookScriptInspection::State state, std::optional<QString> text = std::nullopt,
                            std::optional<QString> reason = std::nullopt) {
    HookScriptInspection inspection{u"/home/u/.quillmoor/bin/quillmoor-approval-hook.py"_s, state, text,
                                    text ? std::optional(reviewSha(text->toUtf8())) : std::nullopt, reason};
    return *HookReviewSnapshot::make(QString(), inspection, kAppHook);
}

HookReviewSnapshot modified() {
    return snapshot(HookScriptInspection::State::readable,
                    u"#!/usr/bin/env python3\nimport sys\nprint('my edit')\nsys.exit(0)\n"_s);
}

// Hands the key press straight to the widget, whatever has the focus. sendEvent returns after the
// handler has run, so callers can check its effect on the next line. No key release follows.
void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

TEST(SettingsDiffViewTest, CountsAddedAndRemovedLines) {
    // Six lines, of which "+ one" and "+ three" count as added and "- two" as removed. The "+++"
    // and "---" file headers start with the same characters but must not be counted.
    const QString diff = u"+++ a\n--- b\n+ one\n- two\n  same\n+ three"_s;
    EXPECT_EQ(SettingsDiffView::addedLines(diff), 2);
    EXPECT_EQ(SettingsDiffView::removedLines(diff), 1);
    SettingsDiffView view(u"+ a\n\n- b"_s, 220);
    EXPECT_EQ(view.diff(), u"+ a\n \n- b"_s);  // an empty line keeps its height
}

TEST(SettingsDiffViewTest, HeaderCountsOnlyWhatIsThereAndTheBoxKeepsItsHeight) {
    struct Case {
        QString diff;
        QString header;
    };
    // A side with no lines is left out of the header, so three additions give "Changes +3" with no
    // minus part. In the last case the two file headers are skipped while the bare "+" still
    // counts as an added line, giving +1 −1. The minus is the typographic sign, not a hyphen, so
    // the expected texts must use it too.
    const QList<Case> cases{
        {QString(), u"Changes"_s},
        {u"No changes."_s, u"Changes"_s},
        {u"+ a\n+ b\n+ c"_s, u"Changes +3"_s},
        {u"- a\n  b"_s, u"Changes −1"_s},
        {u"--- old\n+++ new\n+\n- x"_s, u"Changes +1 −1"_s},
    };
    for (const Case& c : cases) {
        SettingsDiffView view(c.diff, 160);
        EXPECT_EQ(view.header(), c.header) << c.diff.toStdString();
        EXPECT_FALSE(HookViews::shownTexts(&view).contains(u"+0"_s));
        EXPECT_EQ(view.height(), 160);
    }
    // A diff far longer than the box scrolls inside it.
    QStringList many;
    // 200 lines need far more than 160 pixels, so a box that grew with its content would fail the
    // height checks below.
    for (int i = 0; i < 200; ++i)
        many.append(u"+ line %1"_s.arg(i));
    SettingsDiffView tall(many.join(u'\n'), 160);
    tall.resize(400, 160);
    tall.show();
    EXPECT_EQ(tall.height(), 160);
    // Equal minimum and maximum heights pin the box, so a surrounding layout can neither squeeze
    // nor stretch it.
    EXPECT_EQ(tall.minimumHeight(), 160);
    EXPECT_EQ(tall.maximumHeight(), 160);

    using Kind = SettingsDiffView::LineKind;
    // The three-character markers win over the single ones, even when nothing follows them: a bare
    // "---" is a file header, not a removed line. A lone "+" is an added empty line.
    EXPECT_EQ(SettingsDiffView::kindOf(u"+++ b"), Kind::other);
    EXPECT_EQ(SettingsDiffView::kindOf(u"---"), Kind::other);
    EXPECT_EQ(SettingsDiffView::kindOf(u"+"), Kind::added);
    EXPECT_EQ(SettingsDiffView::kindOf(u"- gone"), Kind::removed);
    EXPECT_EQ(SettingsDiffView::colorOf(Kind::added), QuillmoorTheme::sage());
    // Compared with a tolerance because QColor keeps alpha in integer steps, so 0.62 need not come
    // back exactly.
    EXPECT_NEAR(SettingsDiffView::colorOf(Kind::removed).alphaF(), 0.62, 0.01);
    EXPECT_EQ(SettingsDiffView::colorOf(Kind::other), QuillmoorTheme::secondary());
}

TEST(HookScriptReviewTest, StatesAndTexts) {
    // One review state with the texts that must appear, those that must not, and whether the full
    // scripts can be unfolded.
    struct Case {
        const char* name;
        HookReviewSnapshot review;
        bool removing;
        QStringList shown;
        QStringList absent;
        bool scripts;
    };
    // The warning about hiding and the backup promise exclude each other in the first two cases: a
    // blocked hook cannot be replaced, so it shows this text and no backup promise, while a
    // missing hook shows the reverse.
    const QString hides =
        u"Keep current hook hides this warning for this session. Quillmoor cannot safely replace or remember "
        "unreadable content. Approval answers remain paused; review the file by hand or reopen this review in Settings."_s;
    const QString backup = u"Any existing file that changes is backed up with its exact bytes to a unique, owner-only "
                           "file beside it. If it changes after this review, Quillmoor refuses the replacement."_s;
    const QList<Case> cases{
        {"blocked",
         snapshot(HookScriptInspection::State::blocked, std::nullopt, u"The hook is a symbolic link."_s),
         false,
         {u"Shared approval hook"_s, u"The hook is a symbolic link."_s, hides},
         {backup, u"Full scripts"_s},
         false},
        {"missing",
         snapshot(HookScriptInspection::State::missing),
         false,
         {u"Currently installed · missing"_s, u"Quillmoor replacement"_s, u"Missing"_s, backup},
         {hides},
         true},
        {"removing",
         modified(),
         true,
         {u"Currently installed"_s, u"After removal · kept if shared use cannot be ruled out"_s, u"After removal"_s,
          u"Removed if no other agent uses this file."_s},
         {u"Quillmoor replacement"_s},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookScriptReviewContent view(c.review, c.removing);
        const QStringList texts = view.texts();
        EXPECT_TRUE(texts.contains(u"Claude Code and Codex use this same file. A replacement affects both agents on "
                                   "this machine. Codex may ask you to review and trust it again in /hooks."_s));
        for (const QString& text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        // A blocked hook offers no scripts to unfold, so its toggle is null. Callers must check
        // for that before they use it.
        EXPECT_EQ(view.fullScriptsToggle() != nullptr, c.scripts);
        if (c.scripts) {
            // The view itself is never shown here, so isVisible would be false before and after
            // the click. isVisibleTo asks whether the scripts would appear if the view were shown,
            // which is what the toggle changes.
            EXPECT_FALSE(view.fullScripts()->isVisibleTo(&view));
            view.fullScriptsToggle()->click();
            EXPECT_TRUE(view.fullScripts()->isVisibleTo(&view));
        }
    }
}

TEST(HookReplacementSheetTest, ButtonsAndNotesPerState) {
    struct Case {
        const char* name;
        HookReviewSnapshot review;
        QString replace;
        bool enabled;
        QString note;
    };
    // Replacing is enabled just where readable text differs from Quillmoor's copy. Identical text
    // keeps the button's label but disables it and explains why. The missing and blocked states
    // change the label to agent setup, also disabled, and the blocked one leaves the note empty.
    const QList<Case> cases{
        {"differs", modified(), u"Back up and replace hook…"_s, true, QString()},
        {"identical", snapshot(HookScriptInspection::State::readable, QString::fromUtf8(kAppHook)),
         u"Back up and replace hook…"_s, false,
         u"The installed hook already matches Quillmoor’s copy. No replacement is needed."_s},
        {"missing", snapshot(HookScriptInspection::State::missing), u"Install through agent setup"_s, false,
         u"Use Claude Code or Codex setup in Settings to install the missing hook together with its agent "
         "registration."_s},
        {"blocked", snapshot(HookScriptInspection::State::blocked), u"Install through agent setup"_s, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int keeps = 0, cancels = 0;
        // The callbacks come in the order cancel, keep, confirm. They share one type, so swapping
        // two would still compile; the counters below would catch it.
        auto* sheet = new HookReplacementSheet(c.review, nullptr, [&] { ++cancels; }, [&] { ++keeps; }, [] {});
        sheet->show();
        EXPECT_EQ(sheet->replaceButton()->text(), c.replace);
        EXPECT_EQ(sheet->replaceButton()->isEnabled(), c.enabled);
        EXPECT_EQ(sheet->noteText(), c.note);
        EXPECT_TRUE(sheet->keepButton()->isEnabled());
        // Rendering also runs the event loop for several passes, which lets wrapped texts settle
        // before the size is read. The picture has the widget's own size, so the bounds below are
        // minimum sheet dimensions.
        const QImage image = render(sheet, u"hook-replacement-sheet-"_s + QString::fromLatin1(c.name));
        EXPECT_GE(image.width(), 600);
        EXPECT_GE(image.height(), 440);
        // The sheet must survive its own keep callback, since Escape is sent to the same object
        // next and the test deletes it afterwards.
        press(sheet, Qt::Key_Return);  // Return keeps
        EXPECT_EQ(keeps, 1);
        EXPECT_EQ(cancels, 0);
        press(sheet, Qt::Key_Escape);  // Escape cancels
        EXPECT_EQ(cancels, 1);
        delete sheet;
    }
}

TEST(HookReplacementSheetTest, ReplaceAsksFirst) {
    int confirms = 0, keeps = 0;
    HookReplacementSheet sheet(modified(), nullptr, [] {}, [&] { ++keeps; }, [&] { ++confirms; });
    sheet.show();
    // The click has to return with the question still open. A confirmation that ran its own
    // blocking loop would stop the test here, and the confirm callback must not have fired yet.
    sheet.replaceButton()->click();
    EXPECT_EQ(confirms, 0);
    QMessageBox* box = sheet.confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Replace the approval hook?"_s);
    EXPECT_EQ(box->informativeText(), u"Quillmoor keeps the current file beside it. Approval answers will use "
                                      "Quillmoor's hook until you remove it in Settings."_s);
    // The button is looked up by its role rather than by position, because the platform style
    // decides the order of buttons in a message box.
    QAbstractButton* replace = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            replace = button;
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->text(), u"Back up and replace"_s);
    // Accepting the question runs the confirm callback during the click itself, exactly once, and
    // must not count as keeping the hook.
    replace->click();
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(keeps, 0);
}

TEST(HookReplacementSheetTest, CurtainShowsOnlyTheNotice) {
    QWidget host;
    CurtainWatch* curtain = CurtainWatch::reading({}, &host);
    HookReplacementSheet sheet(modified(), curtain, [] {}, [] {}, [] {});
    sheet.show();
    EXPECT_FALSE(sheet.showsCurtainNotice());
    // The open sheet reacts as soon as the curtain is set, with no turn of the event loop in
    // between, so sensitive content does not stay on screen until the next event.
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_TRUE(sheet.showsCurtainNotice());
    render(&sheet, u"hook-replacement-sheet-curtain"_s);
}

// Runs the controls on a ready-made snapshot and records their outcome as text, so these tests
// need neither Python nor a hook file.
class HookReviewControlsTest : public ::testing::Test {
protected:
    // Declared before host on purpose: members are destroyed in reverse order, so the views
    // parented to host go before the center they point at.
    ApprovalCenter center{Preferences::inMemory(), ApprovalCenter::Environment()};
    QWidget host;
    CurtainWatch* curtain = CurtainWatch::reading({}, &host);
    QStringList actions;

    // Each call builds a fresh modified() snapshot by default. Its content is the same every time,
    // so a test can create its own copy and hand the matching dismissal to the center.
    HookReviewControls::Options options(std::optional<HookReviewSnapshot> fixture = modified()) {
        HookReviewControls::Options o;
        o.center = &center;
        o.curtain = curtain;
        o.fixture = std::move(fixture);
        o.fixtureAction = [this](const QString& action) { actions.append(action); };
        return o;
    }
};

TEST_F(HookReviewControlsTest, AlertFollowsTheWarningAndKeeps) {
    auto* column = new QVBoxLayout(&host);
    auto* alert = new ApprovalHookAlert(options(), &host);
    column->addWidget(alert);
    // The stretch takes the spare height, so the alert is drawn at its natural height instead of
    // filling the host.
    column->addStretch(1);
    host.show();
    EXPECT_FALSE(alert->isVisible());
    const HookReviewSnapshot review = modified();
    // The alert listens to the center: reporting a modified hook makes it visible at once, without
    // being told directly.
    center.setHookStateForChecks(HookIntegrity::State::modified, review.dismissal());
    EXPECT_TRUE(alert->isVisible());
    HookReviewControls* controls = alert->controls();
    EXPECT_EQ(controls->title(), u"This computer’s approval hook differs from Quillmoor’s copy"_s);
    EXPECT_EQ(controls->status(), u"An older Quillmoor copy or a local edit can cause this. Quillmoor has paused local "
                                  "approval answers. Claude Code and Codex still ask in their terminals."_s);
    host.resize(360, 200);
    render(&host, u"approval-hook-alert"_s);

    // Keeping still works under the curtain; reviewing does not.
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_FALSE(controls->reviewButton()->isEnabled());
    EXPECT_TRUE(controls->keepButton()->isEnabled());
    controls->keepButton()->click();
    // Keeping ends asynchronously even with a ready-made snapshot, so the controls are still busy
    // right after the click and the recorded action can be read once the wait is over.
    EXPECT_TRUE(controls->working());
    ASSERT_TRUE(waitUntil([&] { return !controls->working(); }));
    EXPECT_EQ(actions, QStringList{u"kept"_s});
    EXPECT_EQ(controls->sheet(), nullptr);
}

TEST_F(HookReviewControlsTest, InactiveDoesNothingAndCurtainDropsLateInspections) {
    HookReviewControls hidden(options());
    hidden.reviewButton()->click();  // never shown: not active
    EXPECT_FALSE(hidden.working());

    auto* controls = new HookReviewControls(options(), &host);
    host.show();
    // The click leaves an inspection pending. The curtain then comes down before the event loop
    // runs again, so the result arrives under it and is dropped: the work ends, but no sheet
    // opens.
    controls->reviewButton()->click();
    EXPECT_TRUE(controls->working());
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));  // before the result arrives
    ASSERT_TRUE(waitUntil([&] { return !controls->working(); }));
    EXPECT_EQ(controls->sheet(), nullptr);

    // Lifting the curtain makes the same controls usable again. The dropped result leaves nothing
    // behind that would block a second inspection.
    curtain->setCurtain(Curtain());
    controls->reviewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controls->sheet() != nullptr; }));
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));  // an open sheet closes
    EXPECT_EQ(controls->sheet(), nullptr);
}

// Walks one settings row through three states in order: matching, then different, then different
// but kept. The status line must follow the center at each step.
TEST_F(HookReviewControlsTest, SettingsStatusLines) {
    auto* row = new HookReviewSettingsRow(options(), &host);
    host.show();
    EXPECT_TRUE(row->installNote()->isVisible());
    EXPECT_EQ(row->installNote()->text(), u"To install the shared approval hook, use Claude Code or Codex setup. That "
                                          "review includes the required agent settings."_s);
    EXPECT_EQ(row->controls()->status(), u"The installed hook matches Quillmoor’s copy."_s);
    const HookReviewSnapshot review = modified();
    center.setHookStateForChecks(HookIntegrity::State::modified, review.dismissal());
    EXPECT_EQ(row->controls()->status(), u"Local notch answers are paused because the hook differs. Claude Code and "
                                         "Codex still ask in their terminals."_s);
    // Keeping silences the warning but does not resume local answers, which the status still says.
    // There is nothing left to keep, so keepButton becomes null and has to be checked before use.
    center.keepCurrentHook(review);
    EXPECT_EQ(row->controls()->status(), u"Current hook kept. Local notch answers remain paused. Claude Code and Codex "
                                         "still ask in their terminals."_s);
    EXPECT_EQ(row->controls()->keepButton(), nullptr);
}

TEST(CurtainWatchTest, FollowsTheContextAViewIsPutInto) {
    HookReviewControls::Options options;
    ApprovalCenter center{Preferences::inMemory(), ApprovalCenter::Environment()};
    options.center = &center;
    // No curtain is passed in the options, so the controls have to find one through the
    // ViewContext attached to the parent they are given later. The button states below show that
    // they follow changes to that context, both down and up.
    auto* controls = new HookReviewControls(std::move(options));  // built before it has a home
    QWidget panel;
    ViewContext context;
    ViewContext::attach(&panel, &context);
    controls->setParent(&panel);
    panel.show();
    EXPECT_TRUE(controls->reviewButton()->isEnabled());
    context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_FALSE(controls->reviewButton()->isEnabled());
    context.setCurtain(Curtain());
    EXPECT_TRUE(controls->reviewButton()->isEnabled());
}

// The real helper on this computer, in a temporary home.
class HookReviewEndToEnd : public ::testing::Test {
protected:
    // Prepares a home with an edited but working hook. The order matters: the file is written,
    // closed and made executable before the center looks at the disk. Without a suitable Python
    // the test is skipped, not failed.
    void SetUp() override {
        python = ApprovalHelper::localPython();
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        launcher = testing_support::realLauncher(*python);
        appHook = testing_support::resourceBytes(u"quillmoor_approval_hook"_s);
        // resourceBytes returns an empty array when the file cannot be read, so this stops the
        // test before an empty script is taken for the real one.
        ASSERT_FALSE(appHook.isEmpty());
        ASSERT_TRUE(QDir().mkpath(home.path() + u"/.quillmoor/bin"_s));
        QFile::setPermissions(home.path() + u"/.quillmoor"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(home.path() + u"/.quillmoor/bin"_s,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile script(hookPath());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // A trailing comment changes the digest while the script still behaves the same, like a
        // harmless local edit.
        script.write(appHook + "# my local edit\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        center.refreshLocalInstall();
        const QByteArray installed = appHook + "# my local edit\n";
        // The modified state is set by hand rather than found by a check, so both digests must be
        // those of the real bytes: the edited file on disk first, then the shipped script.
        center.setHookStateForChecks(HookIntegrity::State::modified,
                                     HookReviewDismissal{QString(), reviewSha(installed), reviewSha(appHook)});
    }
    QString hookPath() const { return home.path() + u"/.quillmoor/bin/quillmoor-approval-hook.py"_s; }
    // A missing or unreadable file reads as empty. SetUp has made sure appHook is not empty, so
    // such a failure cannot pass for a successful replacement.
    QByteArray installed() const {
        QFile f(hookPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // With a launcher and no ready-made snapshot, the controls inspect and replace the actual file
    // through the helper.
    HookReviewControls::Options options() {
        HookReviewControls::Options o;
        o.center = &center;
        o.curtain = CurtainWatch::reading({}, &host);
        o.launcher = launcher;
        return o;
    }

    // Comes first so that the temporary home exists before the center and its Preferences are
    // created, and goes away after them. host comes last, so its views are destroyed before the
    // center.
    testing::TempHome home;
    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
    QByteArray appHook;
    ApprovalCenter center{Preferences(), ApprovalCenter::Environment()};
    QWidget host;
};

TEST_F(HookReviewEndToEnd, ReviewThenBackUpAndReplace) {
    auto* alert = new ApprovalHookAlert(options(), &host);
    host.resize(420, 220);
    host.show();
    ASSERT_TRUE(alert->isVisible());
    HookReviewControls* controls = alert->controls();
    controls->reviewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controls->sheet() != nullptr; }));
    HookReplacementSheet* sheet = controls->sheet();
    EXPECT_EQ(sheet->windowTitle(), u"Review approval hook changes"_s);
    ASSERT_TRUE(sheet->replaceButton()->isEnabled());
    render(sheet, u"hook-replacement-sheet-real"_s);
    sheet->replaceButton()->click();
    ASSERT_NE(sheet->confirmation(), nullptr);
    for (QAbstractButton* button : sheet->confirmation()->buttons())
        if (sheet->confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) {
            // Clicking closes the sheet, and the loop condition reads the sheet's confirmation
            // again, so the loop must stop here.
            button->click();
            break;
        }
    // The sheet goes away as soon as the replacement is confirmed, while the helper is still
    // working. The outcome is reported later, through the controls' message.
    EXPECT_EQ(controls->sheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !controls->working(); }));
    EXPECT_EQ(installed(), appHook);
    const QString message = controls->message();
    ASSERT_TRUE(message.startsWith(u"The previous hook is saved at "_s)) << message.toStdString();
    // The fixed lead-in checked above is 30 characters long, including its last space, so mid(30)
    // starts at the path. chopped(1) drops the single character that ends the sentence. A change
    // to the wording must change this number too.
    const QString backup = message.mid(30).chopped(1);
    QFile saved(backup);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << backup.toStdString();
    EXPECT_EQ(saved.readAll(), appHook + "# my local edit\n");
    // Masks the group and other read bits and expects none of them, so the saved copy is readable
    // by its owner alone.
    EXPECT_EQ(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(HookReviewEndToEnd, LeavingDuringAReplacementStillTellsTheCenter) {
    // Without the executable bit the center does not count the hook as installed. Starting from
    // false is what gives the final check its meaning: it can turn true just when the center has
    // looked again after the replacement.
    QFile::setPermissions(hookPath(), QFile::ReadOwner | QFile::WriteOwner);
    center.refreshLocalInstall();
    ASSERT_FALSE(center.localHookInstalled());
    auto* controls = new HookReviewControls(options(), &host);
    host.show();
    controls->reviewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controls->sheet() != nullptr; }));
    controls->sheet()->replaceButton()->click();
    QMessageBox* box = controls->sheet()->confirmation();
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    // Hiding the host while the helper runs must not cancel the replacement. The file still
    // changes and the center is still told, but the controls leave their message empty because the
    // user has moved on.
    host.hide();
    ASSERT_TRUE(waitUntil([&] { return !controls->working(); }));
    EXPECT_EQ(installed(), appHook);
    EXPECT_TRUE(controls->message().isEmpty());
    // The center re-checked the install: the new script is there and runnable.
    EXPECT_TRUE(center.localHookInstalled());
}

TEST_F(HookReviewEndToEnd, KeepStoresTheDismissal) {
    auto* alert = new ApprovalHookAlert(options(), &host);
    host.show();
    alert->controls()->keepButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !alert->controls()->working(); }));
    EXPECT_FALSE(center.showsHookWarning());
    EXPECT_FALSE(alert->isVisible());
    ASSERT_TRUE(center.hookDismissal().has_value());
    EXPECT_EQ(center.hookDismissal()->installedDigest, reviewSha(appHook + "# my local edit\n"));
    // Reads through a new Preferences object, so the check covers what was really stored and not
    // merely what the center holds in memory.
    const auto stored = Preferences().data(u"approvalHookDismissal"_s);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->contains(reviewSha(appHook + "# my local edit\n").toUtf8()));
    // Keeping records a decision and nothing else; the edited script stays byte for byte as it
    // was.
    EXPECT_EQ(installed(), appHook + "# my local edit\n");
}

}  // namespace
}  // namespace quillmoor
