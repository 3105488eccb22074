/*
 * Checks the command-line self-checks from the flag table up to the built program. Dispatch tests
 * fill the shared check slots with probes, so a command line can be run without doing a real
 * check, and compare the outcome, the emitted lines, the failures and the probe that ran. Entry
 * tests call enterQuillmoor in-process, or start the executable in a temporary home when its path
 * is compiled in, and look at the status, the streams and the files left behind. Further tests
 * hold the separately kept flag list and usage texts to the tables that dispatch uses.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include "app/diagnostics/command_line_diagnostics.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_diagnostics.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/self_check_request.h"
#include "app/entry/app_entry.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "app/shell/fake_shell_store.h"
#include "support/temp_home.h"

namespace command_line_diagnostics_test {
namespace {

using namespace quillmoor;
using namespace Qt::StringLiterals;
namespace Diagnostics = quillmoor::QuillmoorCommandLineDiagnostics;
using DiagnosticSlots::ListStep;
using DiagnosticSlots::Step;

namespace {

// Every slot filled with a probe that records "<step>=<value>" and answers "<step> ok",
// so a case shows which row ran and what it was given. Emptied again at the end.
class ProbeSlots {
public:
    // Clearing first drops checks left by earlier code, so a slot not listed below stays
    // uninstalled and a case reaching it fails instead of running a real check.
    ProbeSlots() {
        DiagnosticSlots::clear();
        const QList<std::pair<Step, QString>> steps{
            {Step::agentBadgeShow, QStringLiteral("badgeShow")},
            {Step::agentBadgeCheck, QStringLiteral("badgeCheck")},
            {Step::hookReviewShow, QStringLiteral("hookShow")},
            {Step::uxFreshness, QStringLiteral("freshness")},
            {Step::uxRoutes, QStringLiteral("uxRoutes")},
            {Step::screenRecordingRender, QStringLiteral("recordingRender")},
            {Step::locationFlow, QStringLiteral("location")},
            {Step::redesignRender, QStringLiteral("redesign")},
            {Step::overview, QStringLiteral("overview")},
            {Step::noise, QStringLiteral("noise")},
            {Step::weather, QStringLiteral("weather")},
        };
        for (const auto& entry : steps)
            fill(entry.first, entry.second);
        // The render step gets the whole argument list rather than one value. mid(1) drops the
        // program name, so Quillmoor --check-ux-render out is recorded as render=--check-ux-render
        // out.
        DiagnosticSlots::setListStep(ListStep::uxRender, [this](const QStringList& values) {
            ran << QStringLiteral("render=") + values.mid(1).join(u' ');
            return ModuleDiagnostics::finishedCheck([] { return QStringLiteral("render ok"); });
        });
    }
    // The slots outlive this object while their lambdas hold its address, so they must be emptied
    // before ran is destroyed.
    ~ProbeSlots() { DiagnosticSlots::clear(); }

    // Installs or replaces the probe of one slot. A null summary, the default, makes it answer
    // with its name and ok, whereas an empty but non-null one is passed on as it is. The strings
    // are captured by value because the probe runs after this call has returned.
    void fill(Step which, const QString& name, const QString& summary = {}) {
        DiagnosticSlots::setStep(which, [this, name, summary](const QString& value) {
            ran << name + QLatin1Char('=') + value;
            return ModuleDiagnostics::finishedCheck(
                [name, summary] { return summary.isNull() ? name + QStringLiteral(" ok") : summary; });
        });
    }

    QStringList ran;
};

// Resolves a relative path against the current folder without needing it to exist, which gives the
// value a path-taking check is expected to receive.
QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

struct DispatchResult {
    Diagnostics::Outcome outcome;
    QStringList emitted;
    QStringList failures;
};

// Puts the program name in front, since dispatch expects it as the first argument, and gathers
// both output callbacks for comparison. The callbacks hold references to the local result and must
// not be called once this function has returned.
DispatchResult dispatch(const QStringList& arguments) {
    DispatchResult result{};
    result.outcome = Diagnostics::dispatch(
        QStringList{QStringLiteral("Quillmoor")} + arguments, [&](const QString& line) { result.emitted << line; },
        [&](const QString& line) { result.failures << line; });
    return result;
}

// Runs each command line against the full set of probes, so a wrong row shows up as the wrong
// probe in ran and not just as a wrong outcome.
TEST(SelfCheckDispatch, RowsTestedInTheirFixedOrderWithTheirArgumentForms) {
    ProbeSlots probes;
    using Outcome = Diagnostics::Outcome;
    struct Case {
        QStringList arguments;
        Outcome outcome;
        QString ran;  // the probe that ran, "" for none
        QString failure;
    };
    const QString out = QStringLiteral("out");
    // The expected values also pin how a row prepares its argument. With --check-ux-freshness out,
    // the folder is made absolute and Inbox is appended; a fixture name such as Badge-codex is
    // passed on unchanged; a check without a value gets an empty string, recorded as location=.
    // Rows demanding their only arguments refuse an unrelated word before or after them, as with
    // --verbose --check-thread-link thread.
    const QList<Case> cases{
        {{}, Outcome::noMatch, {}, {}},
        {{QStringLiteral("--no-such-flag")}, Outcome::noMatch, {}, {}},
        // Row 4 is tested before row 6, whatever the argument order.
        {{QStringLiteral("--check-ux-routes"), QStringLiteral("--check-ux-freshness"), out},
         Outcome::passed,
         QStringLiteral("freshness=") + QDir(absolute(out)).filePath(QStringLiteral("Inbox")),
         {}},
        {{QStringLiteral("--show-agent-badge-fixture"), QStringLiteral("Badge-codex"),
          QStringLiteral("--check-agent-badges"), out},
         Outcome::passed,
         QStringLiteral("badgeShow=Badge-codex"),
         {}},
        // A value is whatever follows, even another flag.
        {{QStringLiteral("--check-agent-badges"), QStringLiteral("--check-ux-routes")},
         Outcome::passed,
         QStringLiteral("badgeCheck=") + absolute(QStringLiteral("--check-ux-routes")),
         {}},
        // Joined to its value, a flag is not the flag.
        {{QStringLiteral("--check-agent-badges=out")}, Outcome::noMatch, {}, {}},
        // Missing or misplaced arguments: nothing runs and the process fails.
        {{QStringLiteral("--check-agent-badges")},
         Outcome::failed,
         {},
         QStringLiteral("--check-agent-badges requires an output folder.")},
        {{QStringLiteral("--show-hook-review-fixture")},
         Outcome::failed,
         {},
         QStringLiteral("--show-hook-review-fixture requires a fixture name.")},
        {{QStringLiteral("--check-codex"), QStringLiteral("host"), QStringLiteral("thread"), QStringLiteral("more")},
         Outcome::failed,
         {},
         QStringLiteral("--check-codex requires an SSH destination and a thread id as its only arguments.")},
        {{QStringLiteral("--verbose"), QStringLiteral("--check-thread-link"), QStringLiteral("thread")},
         Outcome::failed,
         {},
         QStringLiteral("--check-thread-link requires a thread id as its only argument.")},
        {{QStringLiteral("--check-ux-render")},
         Outcome::failed,
         {},
         QStringLiteral("--check-ux-render requires an output folder.")},
        // The module table's own flags, through the front door.
        {{QStringLiteral("--check-weather")},
         Outcome::failed,
         {},
         QStringLiteral("--check-weather requires an output folder.")},
        {{QStringLiteral("--check-noise"), QStringLiteral("--profile-switching")}, Outcome::passed,
         QStringLiteral("noise="), {}},
        // The render flags: the first in selection order that has an argument.
        {{QStringLiteral("--check-welcome-render"), QStringLiteral("--check-ux-render"), out, QStringLiteral("Name")},
         Outcome::passed,
         QStringLiteral("render=--check-welcome-render --check-ux-render out Name"),
         {}},
        {{QStringLiteral("--check-screen-recording-render"), out}, Outcome::passed,
         QStringLiteral("recordingRender=") + absolute(out), {}},
        {{QStringLiteral("--check-location-flow")}, Outcome::passed, QStringLiteral("location="), {}},
        {{QStringLiteral("--check-redesign-render"), out}, Outcome::passed,
         QStringLiteral("redesign=") + absolute(out), {}},
        // Row 16: either flag; the image path only after --check-overview-render.
        {{QStringLiteral("--check-overview")}, Outcome::passed, QStringLiteral("overview="), {}},
        {{QStringLiteral("--check-overview-render")}, Outcome::passed, QStringLiteral("overview="), {}},
        {{QStringLiteral("--check-overview-render"), QStringLiteral("panel.png")},
         Outcome::passed,
         QStringLiteral("overview=") + absolute(QStringLiteral("panel.png")),
         {}},
    };
    for (const Case& c : cases) {
        probes.ran.clear();
        const DispatchResult result = dispatch(c.arguments);
        const std::string label = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.outcome, c.outcome) << label;
        // An empty text becomes an empty list, because a list holding one empty string would not
        // be equal to it. Comparing lists also fails on a second report.
        EXPECT_EQ(result.failures, c.failure.isEmpty() ? QStringList() : QStringList{c.failure}) << label;
        EXPECT_EQ(probes.ran, c.ran.isEmpty() ? QStringList() : QStringList{c.ran}) << label;
        // Each probe here answers with one line, so a pass emits exactly one line and noMatch or
        // failed emits none.
        EXPECT_EQ(result.emitted.size(), result.outcome == Outcome::passed ? 1 : 0) << label;
    }
}

// A matched row whose check was never installed fails naming it; no later row runs in
// its place.
TEST(SelfCheckDispatch, ARowWhoseCheckIsNotInstalledFailsNamingIt) {
    ProbeSlots probes;
    // The null check overwrites the probe for this one slot; the overview probe remains, so the
    // second command line would show a fall-through in ran.
    DiagnosticSlots::setStep(Step::redesignRender, nullptr);
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--check-redesign-render"), QStringLiteral("out")},
          QStringList{QStringLiteral("--check-redesign-render"), QStringLiteral("out"), QStringLiteral("--check-overview")}}) {
        const DispatchResult result = dispatch(arguments);
        EXPECT_EQ(result.outcome, Diagnostics::Outcome::failed);
        EXPECT_EQ(result.failures, QStringList{QStringLiteral("The redesignRender check is not installed.")});
        EXPECT_TRUE(probes.ran.isEmpty());
    }
}

TEST(SelfCheckDispatch, SummariesOfSeveralLinesAreEmittedLineByLineAndEmptyOnesNotAtAll) {
    ProbeSlots probes;
    probes.fill(Step::screenRecordingRender, QStringLiteral("recordingRender"),
                QStringLiteral("Layout: 768 x 560\nRendered 14 screen recording states."));
    // QStringLiteral("") is empty but not null, so fill keeps it; a null string would have
    // produced badgeShow ok.
    probes.fill(Step::agentBadgeShow, QStringLiteral("badgeShow"), QStringLiteral(""));
    EXPECT_EQ(dispatch({QStringLiteral("--check-screen-recording-render"), QStringLiteral("out")}).emitted,
              (QStringList{QStringLiteral("Layout: 768 x 560"), QStringLiteral("Rendered 14 screen recording states.")}));
    const DispatchResult shown = dispatch({QStringLiteral("--show-agent-badge-fixture"), QStringLiteral("Badge")});
    // Silence is still a pass: the outcome comes from the check and not from whether a line was
    // emitted.
    EXPECT_EQ(shown.outcome, Diagnostics::Outcome::passed);
    EXPECT_TRUE(shown.emitted.isEmpty());
}

TEST(SelfCheckDispatch, AFailingCheckReportsExactlyItsSentence) {
    ProbeSlots probes;
    DiagnosticSlots::setStep(Step::uxRoutes, [](const QString&) {
        return ModuleDiagnostics::failedCheck(QStringLiteral("The inbox must open on Agents."));
    });
    const DispatchResult result = dispatch({QStringLiteral("--check-ux-routes")});
    EXPECT_EQ(result.outcome, Diagnostics::Outcome::failed);
    EXPECT_TRUE(result.emitted.isEmpty());
    EXPECT_EQ(result.failures, QStringList{QStringLiteral("The inbox must open on Agents.")});
}

TEST(SelfCheckDispatch, TheRenderSelectionTakesTheFirstRenderFlagFollowedByAnArgument) {
    struct Case {
        QStringList arguments;
        std::optional<QString> flag;
    };
    // Q takes the place of the program name. In the first case the flag is the last word, so it
    // has no argument and nothing is selected.
    const QList<Case> cases{
        {{QStringLiteral("Q"), QStringLiteral("--check-ux-render")}, std::nullopt},
        {{QStringLiteral("Q"), QStringLiteral("--check-ux-render"), QStringLiteral("out")},
         QStringLiteral("--check-ux-render")},
        // Selection order, not argument order.
        {{QStringLiteral("Q"), QStringLiteral("--check-ux-render"), QStringLiteral("a"),
          QStringLiteral("--check-secondary-render"), QStringLiteral("b")},
         QStringLiteral("--check-secondary-render")},
        {{QStringLiteral("Q"), QStringLiteral("--check-welcome-render"), QStringLiteral("out")},
         QStringLiteral("--check-welcome-render")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Diagnostics::renderSelection(c.arguments), c.flag) << c.arguments.join(u' ').toStdString();
}

TEST(SelfCheckDispatch, TheSixteenRowsAreInDispatchOrder) {
    QStringList first;
    // A row may answer to several flags, as the last one does with --check-overview and
    // --check-overview-render, so its first flag identifies it. constFirst() needs each row to
    // have at least one.
    for (const Diagnostics::Row& row : Diagnostics::rows())
        first << row.flags.constFirst();
    EXPECT_EQ(first, (QStringList{
                         QStringLiteral("--show-agent-badge-fixture"), QStringLiteral("--check-agent-badges"),
                         QStringLiteral("--show-hook-review-fixture"), QStringLiteral("--check-ux-freshness"),
                         QStringLiteral("--benchmark-panel"), QStringLiteral("--check-ux-routes"),
                         QStringLiteral("--check-secondary-render"), QStringLiteral("--check-screen-recording"),
                         QStringLiteral("--check-screen-recording-render"), QStringLiteral("--check-location-flow"),
                         QStringLiteral("--check-thread-link"), QStringLiteral("--check-notch-layout"),
                         QStringLiteral("--check-redesign-render"), QStringLiteral("--check-codex"),
                         QStringLiteral("--check-resources"), QStringLiteral("--check-overview"),
                     }));
}

TEST(ProgramEntry, ASelfCheckRunsAloneWithoutMigrationStoreOrPreferences) {
    quillmoor::testing::TempHome home;
    ProbeSlots probes;
    bool storeMade = false;
    QStringList emitted;
    EntryOptions options;
    // The factory records that it was called, which tells a store that was never asked for from
    // one made and then dropped.
    options.makeStore = [&] {
        storeMade = true;
        return std::make_unique<quillmoor::testing::FakeShellStore>();
    };
    options.emit = [&](const QString& line) { emitted << line; };
    options.selfCheck = Diagnostics::run;
    options.handleQuitSignals = false;

    // A handled self-check gives back no shell, which tells the caller that there is no app to
    // run.
    const auto shell = enterQuillmoor({QStringLiteral("Quillmoor"), QStringLiteral("--check-ux-routes")}, options);

    EXPECT_EQ(shell, nullptr);
    EXPECT_EQ(probes.ran, QStringList{QStringLiteral("uxRoutes=")});
    EXPECT_EQ(emitted, QStringList{QStringLiteral("uxRoutes ok")});
    EXPECT_FALSE(storeMade);
    // Neither the file nor the folder may exist in the fresh home, which shows that the entry
    // returned before it wrote preferences or migrated anything.
    EXPECT_FALSE(QFileInfo::exists(paths::preferencesFile(QString::fromLatin1(Preferences::kAppDomain))));
    EXPECT_FALSE(QFileInfo::exists(paths::supportDirectory()));
}

TEST(ProgramEntry, UnknownArgumentsStartTheAppAfterTheMigration) {
    quillmoor::testing::TempHome home;
    EntryOptions options;
    options.makeStore = [] { return std::make_unique<quillmoor::testing::FakeShellStore>(); };
    options.selfCheck = Diagnostics::run;
    options.handleQuitSignals = false;
    const auto shell = enterQuillmoor({QStringLiteral("Quillmoor"), QStringLiteral("--no-such-flag")}, options);
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->delegate, nullptr);
    // The entry prepares the shell but leaves launching to its caller, so the migration mark is
    // set while launched() is still false.
    EXPECT_EQ(shell->defaults->boolean(QStringLiteral("migratedFromCorvane")), true);
    EXPECT_FALSE(shell->delegate->launched());
}

// The program asks for a self-check knowing only the flags: they must be those of the two
// tables, or a check would start the app, or an app launch the self-check program.
TEST(SelfCheckRequest, KnowsEveryFlagOfBothTablesAndNoOther) {
    QSet<QString> tables;
    for (const Diagnostics::Row& row : Diagnostics::rows()) {
        // A module row stands for a table of its own, so its flags are taken from that table; the
        // other forms list theirs in the row.
        if (row.form == Diagnostics::Form::module)
            tables.unite(QSet<QString>(ModuleDiagnostics::recognisedFlags().begin(), ModuleDiagnostics::recognisedFlags().end()));
        else
            tables.unite(QSet<QString>(row.flags.begin(), row.flags.end()));
    }
    const QStringList& known = SelfCheckRequest::flags();
    // Sets ignore order and repeats, so this fails on a flag missing from either side and on
    // nothing else.
    EXPECT_EQ(QSet<QString>(known.begin(), known.end()), tables);
}

// The arguments the usage names are the ones each check asks for: a flag without its
// required ones is refused by the check program, and with them it is not.
TEST(SelfCheckRequest, TheUsageNamesTheArgumentsEachCheckRequires) {
    for (const SelfCheckRequest::FlagUsage& usage : SelfCheckRequest::usages()) {
        // Counts the words outside square brackets: DIR [NAME] needs one argument and BUDGETS
        // REPORT needs two. An optional argument must be one bracketed word, since a second word
        // inside the brackets would count as required.
        qsizetype required = 0;
        for (const QString& word : usage.arguments.split(u' ', Qt::SkipEmptyParts)) {
            if (!word.startsWith(u'['))
                ++required;
        }
        QStringList arguments{u"Quillmoor"_s, usage.flag};
        // With two required arguments the flag is refused alone and with value0, then accepted
        // with value0 value1. A flag that requires none skips the loop and must be accepted as it
        // stands.
        for (qsizetype given = 0; given < required; ++given) {
            EXPECT_TRUE(Diagnostics::missingArgumentSentence(arguments).has_value())
                << usage.flag.toStdString() << " with " << given << " arguments";
            arguments.append(u"value%1"_s.arg(given));
        }
        EXPECT_EQ(Diagnostics::missingArgumentSentence(arguments), std::nullopt)
            << usage.flag.toStdString() << " with " << required << " arguments";
    }
}

TEST(SelfCheckRequest, AsksForTheChecksOnlyWhenAFlagOrThePreviewAsks) {
    const struct {
        QStringList arguments;
        QByteArray preview;
        bool requested;
    } cases[] = {
        {{}, {}, false},
        {{QStringLiteral("quillmoor://open/notes")}, {}, false},
        {{QStringLiteral("--no-such-flag")}, {}, false},
        {{QStringLiteral("--check-resources")}, {}, true},
        {{QStringLiteral("quillmoor://open/notes"), QStringLiteral("--check-noise")}, {}, true},
        // A flag without its value is the check program's to refuse.
        {{QStringLiteral("--check-thread-link")}, {}, true},
        {{}, "1", true},
        {{}, "0", false},
    };
    for (const auto& c : cases) {
        // The variable belongs to the whole process, so its earlier value is kept and put back
        // after each case; a null array means that it was not set.
        const QByteArray before = qgetenv("QUILLMOOR_PERSPECTIVE_PREVIEW");
        if (c.preview.isNull())
            qunsetenv("QUILLMOOR_PERSPECTIVE_PREVIEW");
        else
            qputenv("QUILLMOOR_PERSPECTIVE_PREVIEW", c.preview);
        EXPECT_EQ(SelfCheckRequest::requested(QStringList{QStringLiteral("Quillmoor")} + c.arguments), c.requested)
            << c.arguments.join(u' ').toStdString() << " preview " << c.preview.toStdString();
        if (before.isNull())
            qunsetenv("QUILLMOOR_PERSPECTIVE_PREVIEW");
        else
            qputenv("QUILLMOOR_PERSPECTIVE_PREVIEW", before);
    }
}

#ifdef QUILLMOOR_APP_PATH
// Result of one run of the program. A status of -1 covers a crash, a timeout and a program that
// never started, none of which has an exit code to report.
struct ProgramRun {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs the program to its end in a home of its own and collects its exit code and both streams.
// The inherited environment is kept except for the variables that would tie the child to the real
// home, a display, the session's runtime folder or the preview switch.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& home,
                      int timeoutMs = 60000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The runtime folder lies inside the home, which is why the tests that list the home expect
    // exactly the entry run.
    const QString runtime = home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // XDG_RUNTIME_DIR is expected to be accessible to its owner alone, so the permissions are
    // narrowed after mkpath has applied the default ones.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // An inherited preview value of 1 would by itself ask for the self-checks and change what the
    // arguments mean.
    environment.remove(QStringLiteral("QUILLMOOR_PERSPECTIVE_PREVIEW"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    // waitForFinished is also false when the program could not start. Killing and waiting again
    // ends a hung child before QProcess is destroyed, and the untouched result, with status -1,
    // makes the caller's status check fail.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(60'000);
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// The program hands a self-check's arguments to the self-check program, which answers for
// them: here the front door's sentence for a flag without its thread id.
TEST(ProgramEntry, TheProgramRunsASelfCheckThroughTheSelfCheckProgram) {
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramRun run = runProgram(QStringLiteral(QUILLMOOR_APP_PATH), {QStringLiteral("--check-thread-link")}, home.path());
    // A refused self-check ends with 1, which keeps it apart from the 2 used for an unknown
    // option.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors.toStdString(), "--check-thread-link requires a thread id as its only argument.\n");
}

// --help (and -h) prints the usage, the link forms and every self-check flag, and ends
// with status 0 without starting the app: nothing is written into the home.
TEST(ProgramEntry, HelpPrintsTheUsageAndEndsWithoutStartingTheApp) {
    for (const QString& flag : {u"--help"_s, u"-h"_s}) {
        SCOPED_TRACE(flag.toStdString());
        const QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const ProgramRun run = runProgram(QStringLiteral(QUILLMOOR_APP_PATH), {flag}, home.path(), 20000);
        EXPECT_EQ(run.status, 0);
        const QString output = QString::fromUtf8(run.output);
        EXPECT_TRUE(output.startsWith(u"Usage: Quillmoor"_s)) << output.toStdString();
        for (const QString& expected : SelfCheckRequest::flags() +
                                           QStringList{u"quillmoor://open/MODULE"_s, u"today"_s, u"calendar"_s,
                                                       u"quillmoor://integrations"_s, u"quillmoor://alerts/watch"_s,
                                                       u"quillmoor://alerts/interrupt"_s})
            EXPECT_TRUE(output.contains(expected)) << expected.toStdString();
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        // Hidden entries are included so that a settings folder such as .config would show up. The
        // only entry allowed is the run folder that runProgram made.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"run"_s})
            << "the app started";
    }
}

// Each flag is listed with the arguments it takes.
TEST(ProgramEntry, HelpListsEachSelfCheckWithItsArguments) {
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ProgramRun run = runProgram(QStringLiteral(QUILLMOOR_APP_PATH), {u"--help"_s}, home.path(), 20000);
    ASSERT_EQ(run.status, 0);
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n');
    // Whole lines are compared, including the two leading spaces, so a missing or extra argument
    // on a line fails where a search for the flag alone would pass.
    for (const char* line : {"  --check-modules DIR", "  --check-performance BUDGETS REPORT",
                             "  --check-codex DESTINATION ID", "  --check-thread-link ID", "  --check-ux-render DIR [NAME]",
                             "  --check-overview-render [PNG]", "  --profile-switching SECONDS",
                             "  --benchmark-panel JSON", "  --show-agent-badge-fixture NAME", "  --check-noise"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

// An option neither the program nor Qt knows, or a word that is no link, prints the usage
// on standard error and ends with status 2, starting nothing; Qt's own options and links
// still start the app's path.
TEST(ProgramEntry, AnUnknownOptionPrintsTheUsageAndEndsWithStatusTwo) {
    // The first word that neither side understands is the one named. In the -qwindowtitle case -x
    // is taken as the window title and --platform=offscreen carries its own value, so --bogus is
    // reported; after a link, the same -x is an unknown option.
    const struct {
        QStringList arguments;
        QString kind;
        QString unknown;
    } cases[] = {
        {{u"--bogus-flag"_s}, u"option"_s, u"--bogus-flag"_s},
        {{u"quillmoor://open/notes"_s, u"-x"_s}, u"option"_s, u"-x"_s},
        // Qt's options and their values are Qt's: the next one is named.
        {{u"-style"_s, u"fusion"_s, u"--check"_s}, u"option"_s, u"--check"_s},
        {{u"-qwindowtitle"_s, u"-x"_s, u"--platform=offscreen"_s, u"--bogus"_s}, u"option"_s, u"--bogus"_s},
        // Stray words: a help word, a typo, a lone dash, a word after a link.
        {{u"help"_s}, u"argument"_s, u"help"_s},
        {{u"foo"_s}, u"argument"_s, u"foo"_s},
        {{u"-"_s}, u"argument"_s, u"-"_s},
        {{u"quillmoor://open/notes"_s, u"notes"_s}, u"argument"_s, u"notes"_s},
        {{u"-style"_s, u"fusion"_s, u"open/notes"_s}, u"argument"_s, u"open/notes"_s},
    };
    for (const auto& [arguments, kind, unknown] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const ProgramRun run = runProgram(QStringLiteral(QUILLMOOR_APP_PATH), arguments, home.path(), 20000);
        EXPECT_EQ(run.status, 2);
        // Standard output stays empty, in contrast to --help, which prints its usage there.
        EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
        const QString errors = QString::fromUtf8(run.errors);
        EXPECT_TRUE(errors.startsWith(u"Quillmoor: unknown "_s + kind + u' ' + unknown + u"\n\n"_s)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(u"\n\nUsage: Quillmoor [--help]"_s)) << errors.toStdString();
        EXPECT_TRUE(errors.contains(u"  --check-modules DIR\n"_s));
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"run"_s})
            << "the app started";
    }
}

TEST(ProgramEntry, AProgramWithoutItsSelfCheckProgramSaysSoAndEnds) {
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    // The copy sits in a bin folder with nothing beside it. The self-check program is looked for
    // next to the executable, as the expected message shows, so it cannot be found.
    const QString copy = root.path() + QStringLiteral("/bin/Quillmoor");
    // QFile::copy also copies the permissions, so the copy can be started.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMOOR_APP_PATH), copy));
    const ProgramRun run = runProgram(copy, {QStringLiteral("--check-resources")}, root.path());
    EXPECT_EQ(run.status, 1);
    // encodeName turns the path into the bytes used for file names, to match the raw bytes read
    // from standard error.
    const QByteArray expected = "The self-checks could not start (" + QFile::encodeName(root.path()) +
                                "/bin/quillmoor-self-check): No such file or directory.\n";
    EXPECT_EQ(run.errors.toStdString(), expected.toStdString());
    EXPECT_TRUE(run.output.isEmpty());
}
#endif

}  // namespace

}  // namespace
}  // namespace command_line_diagnostics_test
