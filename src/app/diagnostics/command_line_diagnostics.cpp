/*
 * Matches the process arguments against a fixed table of rows and runs the check of the first row
 * that applies. run() calls dispatch(), which asks frontDoorArguments() whether a row matches, has
 * frontDoorRun() build the check for that row's position, and emits the summary line by line.
 * Checks report failure by throwing DiagnosticFailure, which dispatch() turns into a sentence for
 * its `fail` callback. The table and the switch in frontDoorRun() are tied together by row index
 * alone, so they have to change together.
 */
#include "app/diagnostics/command_line_diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/module_diagnostics.h"
#include "app/diagnostics/resource_checks.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/panel/notch_layout_check.h"
#include "app/platform/workspace.h"
#include "core/foundation/paths.h"

namespace quillmoor::QuillmoorCommandLineDiagnostics {

namespace {

using DiagnosticSlots::Step;

// What a matched row runs: its summary (lines joined by line feeds, empty for none), or
// a DiagnosticFailure thrown. A row that ends the process silently says so.
struct FrontDoorRun {
    std::function<QString()> check;
};

// The row's arguments under its form; none when it does not match.
std::optional<QStringList> frontDoorArguments(const Row& row, const QStringList& arguments) {
    switch (row.form) {
    case Form::presence:
        for (const QString& flag : row.flags) {
            // An empty list means a match that takes no arguments; it must stay distinct from
            // nullopt, which means no match.
            if (arguments.contains(flag))
                return QStringList{};
        }
        return std::nullopt;
    case Form::value:
        if (const auto found = ModuleDiagnostics::value(arguments, row.flags.constFirst(), 1))
            return QStringList{*found};
        return std::nullopt;
    case Form::exact:
        // The length counts the program name: with length 3, `app --check-thread-link ID` leaves
        // mid(2) as the one id. Testing the size first also keeps at(1) within the list.
        if (arguments.size() == row.length && arguments.at(1) == row.flags.constFirst())
            return arguments.mid(2);
        return std::nullopt;
    case Form::render:
        // The whole argument list is handed on, because the render check picks its own flag and
        // folder out of it.
        if (renderSelection(arguments))
            return arguments;
        return std::nullopt;
    // dispatch() and missingArgumentSentence() deal with this form before they would call here.
    case Form::module:
        return std::nullopt;
    }
    return std::nullopt;
}

// Resolves a relative path against the current directory; from /home/me, `out` becomes
// /home/me/out. The path need not exist.
QString absoluteFrontDoorPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// Dereferences the slot without a test, so the step must be installed; stepRun() sees to that. The
// bound is 300 s unless the caller gives another.
QString waitForStep(Step which, const QString& stepValue, std::chrono::milliseconds bound = std::chrono::seconds(300)) {
    const DiagnosticSlots::StepCheck* check = DiagnosticSlots::step(which);
    return ModuleDiagnostics::runAsync([&] { return (*check)(stepValue); }, bound);
}

// A row whose check lives in an area; one the area never installed fails, naming it.
std::optional<FrontDoorRun> stepRun(Step which, const QString& stepValue,
                                    std::chrono::milliseconds bound = std::chrono::seconds(300)) {
    // An empty slot throws at this point, so it ends the dispatch instead of letting later rows be
    // tried.
    if (!DiagnosticSlots::step(which))
        ModuleDiagnostics::fail(DiagnosticSlots::notInstalled(which));
    // Captures by value because the check runs after this function has returned, when the
    // reference to stepValue may no longer be valid.
    return FrontDoorRun{[=] { return waitForStep(which, stepValue, bound); }};
}

// Turns a returned error into the thrown form that dispatch() catches, so both kinds of check fail
// the same way.
QString expectedOrFail(const std::expected<QString, QString>& result) {
    if (!result)
        ModuleDiagnostics::fail(result.error());
    return *result;
}

[[noreturn]] void exitSilently() {
    std::fflush(stdout);
    std::exit(1);
}

// The check of row `index` (0-based) with the arguments its form took; none when the
// check is not built in.
std::optional<FrontDoorRun> frontDoorRun(int index, const QStringList& taken) {
    const QString first = taken.value(0);
    // The case numbers are positions in rows(). Rows 4 (the module table) and 15 (the overview)
    // have no case because dispatch() handles them itself, so inserting or moving a row means
    // renumbering here.
    switch (index) {
    case 0:
        // The fixtures that are put on show wait with kUntilFinished instead of the 300 s default.
        return stepRun(Step::agentBadgeShow, first, ModuleDiagnostics::kUntilFinished);
    case 1:
        return stepRun(Step::agentBadgeCheck, absoluteFrontDoorPath(first));
    case 2:
        return stepRun(Step::hookReviewShow, first, ModuleDiagnostics::kUntilFinished);
    case 3:
        // This check gets a subfolder: `out` is passed on as the absolute path of out/Inbox.
        return stepRun(Step::uxFreshness, QDir(absoluteFrontDoorPath(first)).filePath(QStringLiteral("Inbox")));
    case 5:
        return stepRun(Step::uxRoutes, {});
    case 6: {
        const DiagnosticSlots::ListCheck* render = DiagnosticSlots::listStep(DiagnosticSlots::ListStep::uxRender);
        if (!render)
            ModuleDiagnostics::fail(DiagnosticSlots::notInstalled(DiagnosticSlots::ListStep::uxRender));
        return FrontDoorRun{[render, taken] { return ModuleDiagnostics::runAsync([&] { return (*render)(taken); }); }};
    }
    case 7:
        return FrontDoorRun{[folder = absoluteFrontDoorPath(first)] {
            return ModuleDiagnostics::runAsync([&] { return ResourceChecks::screenRecording(folder); });
        }};
    case 8:
        return stepRun(Step::screenRecordingRender, absoluteFrontDoorPath(first));
    case 9:
        return stepRun(Step::locationFlow, {});
    case 10:
        return FrontDoorRun{[first] { return expectedOrFail(ResourceChecks::threadLink(first, Workspace::system())); }};
    case 11:
        return FrontDoorRun{[] { return expectedOrFail(NotchLayoutCheck::run()); }};
    case 12:
        return stepRun(Step::redesignRender, absoluteFrontDoorPath(first));
    case 13:
        // Both at() calls are within range, since the exact form with length 4 leaves two
        // arguments.
        return FrontDoorRun{[taken] { return expectedOrFail(ResourceChecks::codexThread(taken.at(0), taken.at(1))); }};
    case 14:
        // When no line comes back the process ends with status 1 and no sentence, unlike the other
        // checks, which report through fail().
        return FrontDoorRun{[] {
            const auto line = ResourceChecks::resources(paths::resourcesDirectory());
            if (!line)
                exitSilently();
            return *line;
        }};
    default:
        return std::nullopt;
    }
}

// The guard matters because splitting an empty string still gives one empty element, which would
// be emitted as a blank line.
void emitLines(const QString& summary, const Emit& emit) {
    if (summary.isEmpty())
        return;
    for (const QString& line : summary.split(QLatin1Char('\n')))
        emit(line);
}

}  // namespace

// The order is the dispatch order, and the overview must stay last because dispatch() recognises
// it by being the final index. Rows with an empty requirement are skipped when missing arguments
// are reported.
const QList<Row>& rows() {
    static const QList<Row> table{
        {{QStringLiteral("--show-agent-badge-fixture")}, Form::value, 0, QStringLiteral("a fixture name")},
        {{QStringLiteral("--check-agent-badges")}, Form::value, 0, QStringLiteral("an output folder")},
        {{QStringLiteral("--show-hook-review-fixture")}, Form::value, 0, QStringLiteral("a fixture name")},
        {{QStringLiteral("--check-ux-freshness")}, Form::value, 0, QStringLiteral("an output folder")},
        {ModuleDiagnostics::recognisedFlags(), Form::module, 0, {}},
        {{QStringLiteral("--check-ux-routes")}, Form::presence, 0, {}},
        {renderFlags(), Form::render, 0, QStringLiteral("an output folder")},
        {{QStringLiteral("--check-screen-recording")}, Form::value, 0, QStringLiteral("an output folder")},
        {{QStringLiteral("--check-screen-recording-render")}, Form::value, 0, QStringLiteral("an output folder")},
        {{QStringLiteral("--check-location-flow")}, Form::presence, 0, {}},
        {{QStringLiteral("--check-thread-link")}, Form::exact, 3, QStringLiteral("a thread id as its only argument")},
        {{QStringLiteral("--check-notch-layout")}, Form::presence, 0, {}},
        {{QStringLiteral("--check-redesign-render")}, Form::value, 0, QStringLiteral("an output folder")},
        {{QStringLiteral("--check-codex")}, Form::exact, 4,
         QStringLiteral("an SSH destination and a thread id as its only arguments")},
        {{QStringLiteral("--check-resources")}, Form::presence, 0, {}},
        {{QStringLiteral("--check-overview"), QStringLiteral("--check-overview-render")}, Form::presence, 0, {}},
    };
    return table;
}

const QStringList& renderFlags() {
    static const QStringList flags{QStringLiteral("--check-secondary-render"), QStringLiteral("--check-ux-render"),
                                   QStringLiteral("--check-welcome-render")};
    return flags;
}

// The order of renderFlags() decides, not the order on the command line: `--check-ux-render
// --check-secondary-render out` selects the secondary render. The answer is the flag, not its
// folder.
std::optional<QString> renderSelection(const QStringList& arguments) {
    for (const QString& flag : renderFlags()) {
        if (ModuleDiagnostics::value(arguments, flag, 1))
            return flag;
    }
    return std::nullopt;
}

std::optional<QString> missingArgumentSentence(const QStringList& arguments) {
    for (const Row& row : rows()) {
        // The module table is asked at its own position, so a complaint about an earlier row comes
        // first.
        if (row.form == Form::module) {
            if (const auto sentence = ModuleDiagnostics::missingValueSentence(arguments))
                return sentence;
            continue;
        }
        if (row.requirement.isEmpty() || frontDoorArguments(row, arguments))
            continue;
        // An exact row complains about surplus arguments too: `app --check-thread-link ID extra`
        // has 4 elements instead of 3, so it gives "--check-thread-link requires a thread id as
        // its only argument."
        for (const QString& flag : row.flags) {
            if (arguments.contains(flag))
                return QStringLiteral("%1 requires %2.").arg(flag, row.requirement);
        }
    }
    return std::nullopt;
}

// Building a check and running it are both inside the try, so a slot that is not installed is
// reported like a failed check. Exceptions of other types pass through to the caller.
Outcome dispatch(const QStringList& arguments, const Emit& emit, const Emit& fail) {
    try {
        const QList<Row>& table = rows();
        for (int index = 0; index < table.size(); ++index) {
            const Row& row = table.at(index);
            if (row.form == Form::module) {
                if (ModuleDiagnostics::run(arguments, emit))
                    return Outcome::passed;
                continue;
            }
            const auto taken = frontDoorArguments(row, arguments);
            if (!taken)
                continue;
            std::optional<FrontDoorRun> matched;
            // This row matches by presence and therefore takes no arguments, so the optional image
            // path is looked up separately; without one the step gets an empty string.
            if (index == table.size() - 1) {
                // The overview's image path, when --check-overview-render has one.
                const auto image = ModuleDiagnostics::value(arguments, QStringLiteral("--check-overview-render"), 1);
                matched = stepRun(Step::overview, image ? absoluteFrontDoorPath(*image) : QString());
            } else {
                matched = frontDoorRun(index, *taken);
            }
            // A row without a built check does not end the search; the next row is tried.
            if (!matched)
                continue;
            emitLines(matched->check(), emit);
            return Outcome::passed;
        }
        // A recognised flag without what it needs is a mistake, not a request for the app.
        if (const auto sentence = missingArgumentSentence(arguments)) {
            fail(*sentence);
            return Outcome::failed;
        }
        return Outcome::noMatch;
    } catch (const DiagnosticFailure& failure) {
        fail(failure.message());
        return Outcome::failed;
    }
}

// The failure callback exits the process, so a failed outcome does not come back here and false is
// left to mean that no row matched.
bool run(const QStringList& arguments, const Emit& emit) {
    const Outcome outcome = dispatch(arguments, emit, [](const QString& sentence) {
        // Standard output is flushed first, so lines already buffered there come out ahead of the
        // failure sentence.
        std::fflush(stdout);
        std::fputs(qUtf8Printable(sentence + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        std::exit(1);
    });
    return outcome == Outcome::passed;
}

}  // namespace quillmoor::QuillmoorCommandLineDiagnostics
