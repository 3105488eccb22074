/*
 * Checks how self-checks are chosen from the command line and what program entry does around them.
 * The dispatch tests pass their own table and collect output through two callbacks, the first for
 * a passing check's result and the second for a failure's sentence. The entry tests call
 * enterQuillmoor, which returns no shell once a check has run and otherwise a shell with its
 * delegate. Checks registered for entry outlast the call, so a test has to take its own out again.
 */
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include "app/diagnostics/command_line_diagnostics.h"
#include "app/shell/app_entry.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "fake_shell_store.h"
#include "support/temp_home.h"

using namespace quillmoor;
namespace Diagnostics = quillmoor::QuillmoorCommandLineDiagnostics;

namespace {

// Builds a check that notes each run as flag=value, with "-" where no value came:
// "--check-b=out.png" or "--check-a=-". The closure keeps the ran pointer, so the list must
// outlive the check.
SelfCheck check(const QString& flag, bool takesValue, QStringList* ran, bool passes = true) {
    return SelfCheck{flag, takesValue, [=](const std::optional<QString>& value) -> std::expected<QString, QString> {
                         ran->append(flag + QLatin1Char('=') + value.value_or(QStringLiteral("-")));
                         if (!passes)
                             return std::unexpected(QStringLiteral("It failed."));
                         return flag + QStringLiteral(" ok");
                     }};
}

TEST(SelfCheckDispatch, TableOrderDecidesAndValuesComeFromTheNextArgument) {
    QStringList ran;
    const QList<SelfCheck> table{check(QStringLiteral("--check-a"), false, &ran),
                                 check(QStringLiteral("--check-b"), true, &ran)};
    struct Case {
        QStringList arguments;
        Diagnostics::Outcome outcome;
        QString ran;
    };
    // In the third case --check-b comes first on the command line and has its value, yet --check-a
    // runs, being first in the table.
    const QList<Case> cases{
        {{QStringLiteral("Quillmoor")}, Diagnostics::Outcome::noMatch, {}},
        {{QStringLiteral("Quillmoor"), QStringLiteral("--unknown")}, Diagnostics::Outcome::noMatch, {}},
        {{QStringLiteral("Quillmoor"), QStringLiteral("--check-b"), QStringLiteral("x"), QStringLiteral("--check-a")},
         Diagnostics::Outcome::passed, QStringLiteral("--check-a=-")},
        {{QStringLiteral("Quillmoor"), QStringLiteral("--check-b"), QStringLiteral("out.png")},
         Diagnostics::Outcome::passed, QStringLiteral("--check-b=out.png")},
        // Without its value the flag does not count.
        {{QStringLiteral("Quillmoor"), QStringLiteral("--check-b")}, Diagnostics::Outcome::noMatch, {}},
    };
    for (const Case& c : cases) {
        // The table's closures all write to this one list, so it is emptied before each case.
        ran.clear();
        QStringList emitted;
        const auto outcome = Diagnostics::dispatch(
            c.arguments, table, [&](const QString& line) { emitted << line; }, [](const QString&) {});
        EXPECT_EQ(outcome, c.outcome) << c.arguments.join(u' ').toStdString();
        // value(0) of an empty list is an empty string, which equals the {} of the cases where
        // nothing runs.
        EXPECT_EQ(ran.value(0), c.ran);
        EXPECT_EQ(emitted.size(), outcome == Diagnostics::Outcome::passed ? 1 : 0);
    }
}

TEST(SelfCheckDispatch, AFailingCheckReportsItsSentenceAndEmitsNothing) {
    QStringList ran;
    QStringList emitted;
    QStringList failures;
    const auto outcome = Diagnostics::dispatch(
        {QStringLiteral("Quillmoor"), QStringLiteral("--check-a")},
        {check(QStringLiteral("--check-a"), false, &ran, false)}, [&](const QString& l) { emitted << l; },
        [&](const QString& l) { failures << l; });
    EXPECT_EQ(outcome, Diagnostics::Outcome::failed);
    EXPECT_TRUE(emitted.isEmpty());
    // The sentence arrives only through the second callback, so a failure cannot be taken for a
    // result.
    EXPECT_EQ(failures, QStringList{QStringLiteral("It failed.")});
}

TEST(SelfCheckDispatch, NoFlagMatchesUntilChecksAreBuilt) {
    EXPECT_FALSE(Diagnostics::run({QStringLiteral("Quillmoor"), QStringLiteral("--check-modules")},
                                  [](const QString&) {}));
}

TEST(ProgramEntry, ASelfCheckRunsAloneWithoutMigrationStoreOrPreferences) {
    // A fresh home, so that the files looked for at the end can only come from this run.
    quillmoor::testing::TempHome home;
    QStringList ran;
    Diagnostics::registerCheck(check(QStringLiteral("--check-entry-probe"), false, &ran));
    bool storeMade = false;
    QStringList emitted;
    EntryOptions options;
    options.makeStore = [&] {
        // The factory notes its call, which shows whether entry went as far as making a store.
        storeMade = true;
        return std::make_unique<quillmoor::testing::FakeShellStore>();
    };
    options.emit = [&](const QString& line) { emitted << line; };
    options.handleQuitSignals = false;

    const auto shell = enterQuillmoor({QStringLiteral("Quillmoor"), QStringLiteral("--check-entry-probe")}, options);
    // The registered closure points at the local ran list, so it must be gone before this test
    // returns.
    Diagnostics::unregisterCheck(QStringLiteral("--check-entry-probe"));

    EXPECT_EQ(shell, nullptr);
    EXPECT_EQ(ran, QStringList{QStringLiteral("--check-entry-probe=-")});
    EXPECT_EQ(emitted, QStringList{QStringLiteral("--check-entry-probe ok")});
    EXPECT_FALSE(storeMade);
    // Neither the preferences file nor the support folder may appear, as a check must leave the
    // home as it found it.
    EXPECT_FALSE(QFileInfo::exists(paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain))));
    EXPECT_FALSE(QFileInfo::exists(paths::supportDirectory()));
}

TEST(ProgramEntry, UnknownArgumentsStartTheAppAfterTheMigration) {
    quillmoor::testing::TempHome home;
    EntryOptions options;
    options.makeStore = [] { return std::make_unique<quillmoor::testing::FakeShellStore>(); };
    options.handleQuitSignals = false;
    const auto shell = enterQuillmoor({QStringLiteral("Quillmoor"), QStringLiteral("--no-such-flag")}, options);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->delegate, nullptr);
    // The migration is already marked as done when entry returns, while the delegate has not
    // launched yet: launching is a later step.
    EXPECT_EQ(shell->defaults->boolean(QStringLiteral("migratedFromCorvane")), true);
    EXPECT_FALSE(shell->delegate->launched());
}

}  // namespace
