/*
 * Checks the hook samples first as plain data and then inside a live fixture window. The window
 * tests build a TempHome before the fixture, pair a fixture name with the sample of the same name,
 * act through a button or the sheet, and read the outcome back from the fixture or the widgets
 * under content(). Keeping the hook replaces those widgets, so that test searches for them again.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/hook_review_diagnostics.h"
#include "app/diagnostics/hook_review_fixture.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/views/hooks/hook_review_controls.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/ui/quillmoor_buttons.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace cards_hook_review_test {
namespace {

using namespace quillmoor;
using namespace std::chrono_literals;

TEST(CardsHookReviewTest, TheNoticeAndSettingsEditRulesHold) {
    // failureOf hands back the failure's sentence, so comparing it with an empty string asserts
    // success and prints the broken rule otherwise.
    EXPECT_EQ(quillmoor::testing::failureOf([] { HookReviewDiagnostics::check(); }), QString());
}

TEST(CardsHookReviewTest, EachSampleShowsTheInstalledScriptItsNameAsksFor) {
    using Kind = HookReviewSnapshot::Installed::Kind;
    struct Case {
        const char* name;
        Kind kind;
        const char* textHas;  // readable: a line of the installed text
        bool changesScript;
    };
    // Matching and blocked both expect no script change, but for different reasons: the first
    // already holds the replacement text, while the second reports a problem. A missing script
    // counts as a change.
    const Case cases[] = {
        {"Hook-review", Kind::readable, "# Existing local approval hook", true},
        {"Hook-review-matching", Kind::readable, "# Quillmoor replacement", false},
        {"Hook-review-blocked", Kind::blocked, "", false},
        {"Hook-review-missing", Kind::missing, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HookReviewSnapshot review = HookReviewDiagnostics::sample(QString::fromLatin1(c.name));
        EXPECT_EQ(review.target, QString());
        EXPECT_EQ(review.path, QStringLiteral("/sample-home/.quillmoor/bin/quillmoor-approval-hook.py"));
        EXPECT_EQ(review.installed.kind, c.kind);
        EXPECT_EQ(review.replacement.size(), 81);
        EXPECT_EQ(review.changesScript(), c.changesScript);
        // The text checks are limited to readable rows, since the empty textHas of the others
        // would be found in any string. The digest is recomputed from the UTF-8 bytes, so it
        // follows the sample text without a literal here.
        if (c.kind == Kind::readable) {
            EXPECT_TRUE(review.installed.text.contains(QString::fromLatin1(c.textHas)));
            EXPECT_EQ(review.installed.digest, hookDigest(review.installed.text.toUtf8()));
        }
        if (c.kind == Kind::blocked) {
            EXPECT_TRUE(review.problem().has_value());
        }
    }
    EXPECT_EQ(HookReviewDiagnostics::sample(QStringLiteral("Hook-review")).installed.text.size(), 84);
    EXPECT_EQ(HookReviewDiagnostics::fixtures().size(), 11);
}

TEST(CardsHookReviewTest, AnUnknownFixtureFailsBeforeAnyWindowOpens) {
    // The widget count is compared with its own starting value and not with zero, as earlier tests
    // in the process may have left windows. The lower-case name shows that the lookup is
    // case-sensitive.
    const auto before = QApplication::topLevelWidgets().size();
    for (const QString& name : {QStringLiteral("Nope"), QString(), QStringLiteral("hook-review")}) {
        SCOPED_TRACE(name.toStdString());
        const QString failure = quillmoor::testing::failureOf(
            [&] { ModuleDiagnostics::runAsync([&] { return HookReviewDiagnostics::show(name); }, 5s); });
        EXPECT_EQ(failure, QStringLiteral("Unknown hook review fixture."));
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(CardsHookReviewTest, KeepingTheHookSwapsTheWarningForItsNoteAndReopenBringsItBack) {
    quillmoor::testing::TempHome home;
    HookReviewFixture fixture(QStringLiteral("Hook-warning"), HookReviewDiagnostics::sample(QStringLiteral("Hook-warning")));
    fixture.resize(760, 760);
    fixture.show();
    EXPECT_EQ(fixture.lastAction(), QStringLiteral("none"));
    auto* controls = fixture.content()->findChild<HookReviewControls*>();
    ASSERT_NE(controls, nullptr);
    controls->keepButton()->click();
    // Keeping may finish after click() returns, so the event loop is pumped until kept() turns
    // true or 60 seconds pass.
    ASSERT_TRUE(ModuleDiagnostics::pumpUntil([&] { return fixture.kept(); }, 60s));
    EXPECT_EQ(fixture.lastAction(), QStringLiteral("kept"));
    QApplication::processEvents();
    EXPECT_EQ(fixture.content()->findChild<HookReviewControls*>(), nullptr);
    QStringList texts;
    for (const QLabel* label : fixture.content()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Current hook kept. Approval answers remain paused.")));

    // Nothing is pumped after this click: reopening has to change the state and rebuild the
    // controls before click() returns.
    fixture.reopenButton()->click();
    EXPECT_FALSE(fixture.kept());
    EXPECT_EQ(fixture.lastAction(), QStringLiteral("reopened"));
    EXPECT_NE(fixture.content()->findChild<HookReviewControls*>(), nullptr);
}

TEST(CardsHookReviewTest, TheCurtainButtonClosesAndOpensTheCurtainExceptOnTheCurtainedFixture) {
    quillmoor::testing::TempHome home;
    for (const QString& name : {QStringLiteral("Hook-review"), QStringLiteral("Hook-review-curtained")}) {
        SCOPED_TRACE(name.toStdString());
        HookReviewFixture fixture(name, HookReviewDiagnostics::sample(name));
        // The curtained fixture keeps approvals hidden whatever the button does: from the start
        // and over the two clicks, hidesApprovals() reads false, true, false for Hook-review and
        // true, true, true for Hook-review-curtained.
        const bool alwaysClosed = name.endsWith(u"curtained");
        auto* sheet = fixture.content()->findChild<HookSheet*>();
        // findChild looks at descendants and not at the object itself, so content that is itself
        // the sheet needs the cast.
        if (!sheet)
            sheet = qobject_cast<HookSheet*>(fixture.content());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(fixture.curtain()->hidesApprovals(), alwaysClosed);
        EXPECT_EQ(sheet->showsCurtainNotice(), alwaysClosed);
        // The label follows the button's own toggle, so it offers to close even where the
        // curtained fixture already hides approvals.
        EXPECT_EQ(fixture.curtainButton()->text(), QStringLiteral("Close approvals curtain"));
        fixture.curtainButton()->click();
        EXPECT_TRUE(fixture.curtain()->hidesApprovals());
        EXPECT_TRUE(sheet->showsCurtainNotice());
        EXPECT_EQ(fixture.curtainButton()->text(), QStringLiteral("Open approvals curtain"));
        fixture.curtainButton()->click();
        EXPECT_EQ(fixture.curtain()->hidesApprovals(), alwaysClosed);
        EXPECT_EQ(sheet->showsCurtainNotice(), alwaysClosed);
    }
}

TEST(CardsHookReviewTest, SheetCallbacksReportTheirLabels) {
    quillmoor::testing::TempHome home;
    HookReviewFixture fixture(QStringLiteral("Hook-removal-review"),
                              HookReviewDiagnostics::sample(QStringLiteral("Hook-removal-review")));
    auto* sheet = qobject_cast<HookSheet*>(fixture.content());
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    EXPECT_EQ(fixture.lastAction(), QStringLiteral("cancelled"));
}

}  // namespace
}  // namespace cards_hook_review_test
