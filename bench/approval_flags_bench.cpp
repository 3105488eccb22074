// Cost of the risk flags of one command, for commands an agent could send to make the
// rule engine slow: `find` with thousands of `-ok`/`-exec` and no terminator, nested
// expansions and command strings whose rewrites feed each other, the forms whose code,
// folder or configuration the engine follows (groups piped into shells, `cd`, git
// aliases, GIT_CONFIG_* aliases that name each other, functions), against an ordinary
// pipeline of the same length; and a snapshot line's
// pending approvals whose requests are invalid but carry such commands, or come again.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/approvals/approval_flags.h"
#include "core/approvals/pending_approval.h"
#include "core/approvals/request_flag_memory.h"
#include "core/foundation/json.h"

namespace {

QString repeated(const QString& head, const QString& part, int count) {
    QString text = head;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

using Rule = quillmoor::ApprovalFlags::Rule;

QList<Rule> rulesOf(const quillmoor::ApprovalFlags& flags) {
    QList<Rule> rules;
    for (const quillmoor::ApprovalFlags::Match& match : flags.matches)
        rules.append(match.rule);
    return rules;
}

// The work is proved before it is timed: the command gets the flags its form gives.
void flagsOfCommand(benchmark::State& state, const QString& head, const QString& part, const QList<Rule>& expected) {
    const QString command = repeated(head, part, int(state.range(0)));
    if (rulesOf(quillmoor::ApprovalFlags(command, std::nullopt, QStringLiteral("/home/ana/app"))) != expected)
        state.SkipWithError("the command's flags are not what its form gives");
    for (auto _ : state) {
        const quillmoor::ApprovalFlags flags(command, std::nullopt, QStringLiteral("/home/ana/app"));
        benchmark::DoNotOptimize(flags.matches.size());
    }
    state.SetBytesProcessed(state.iterations() * command.size());
}

void findWithManyOk(benchmark::State& state) {
    // No -ok is ended, so find would refuse the command: nothing runs.
    flagsOfCommand(state, QStringLiteral("find"), QStringLiteral(" -ok"), {});
}
BENCHMARK(findWithManyOk)->Arg(1'000)->Arg(12'000)->Unit(benchmark::kMillisecond);

void findWithManyExecRm(benchmark::State& state) {
    // No -exec is ended, so nothing runs (and rm without -r deletes no folder).
    flagsOfCommand(state, QStringLiteral("find ."), QStringLiteral(" -exec rm -v"), {});
}
BENCHMARK(findWithManyExecRm)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

void findWithManyExecSudo(benchmark::State& state) {
    flagsOfCommand(state, QStringLiteral("find ."), QStringLiteral(" -exec sudo"), {Rule::runsAsAdmin});
}
BENCHMARK(findWithManyExecSudo)->Arg(1'000)->Arg(4'000)->Unit(benchmark::kMillisecond);

// Brace words around unterminated process substitutions, `env -S` and `bash -c`
// strings: every rewrite holds the rest of the text and is expanded again.
const QString kNestedRewritePart = QStringLiteral("{a,b}<(env -S \"bash -c '{c,d}<({e,f}<(");

void nestedRewrites(benchmark::State& state) {
    flagsOfCommand(state, QString(), kNestedRewritePart, {Rule::runsDownloadedCode});
}
BENCHMARK(nestedRewrites)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// `eval` over many quoted brace sequences around unterminated process substitutions.
void evalBraceSequences(benchmark::State& state) {
    flagsOfCommand(state, QStringLiteral("eval"), QStringLiteral(" '}{1..256}>({1..256'"), {Rule::runsDownloadedCode});
}
BENCHMARK(evalBraceSequences)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Commands of about 4 KB: an ordinary pipeline, and the costliest forms of what the
// rules follow.
// The flags of one command, timed once they are what its form gives.
void flagsOf(benchmark::State& state, const QString& command, bool flagged) {
    for (auto _ : state) {
        const quillmoor::ApprovalFlags flags(command, std::nullopt, QStringLiteral("/home/ana/app"));
        if (flags.isEmpty() == flagged) {
            state.SkipWithError("the command's flags are not what its form gives");
            break;
        }
        benchmark::DoNotOptimize(flags.matches.size());
    }
    state.SetBytesProcessed(state.iterations() * command.size());
}

void flagsOfLength(benchmark::State& state, const QString& part, bool flagged) {
    flagsOf(state, part.repeated(4096 / part.size()), flagged);
}

void ordinaryPipeline(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("git log --oneline | grep -v wip | sort -u > out.txt; "), false);
}
BENCHMARK(ordinaryPipeline)->Unit(benchmark::kMillisecond);

void gitAliasLoop(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("git config alias.p$RANDOM push; git -c alias.q=q q; "), true);
}
BENCHMARK(gitAliasLoop)->Unit(benchmark::kMillisecond);

void folderChanges(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("cd a; cd ../b && cat .netrc; "), true);
}
BENCHMARK(folderChanges)->Unit(benchmark::kMillisecond);

void groupsPipedIntoShells(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("{ echo rm -rf x; } | sh; (echo a; cat) | bash; "), true);
}
BENCHMARK(groupsPipedIntoShells)->Unit(benchmark::kMillisecond);

void codeWrittenAndRun(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("echo 'rm -rf x' | tee >(sh) > a; cp a b; exec 3< b; bash <&3; "), true);
}
BENCHMARK(codeWrittenAndRun)->Unit(benchmark::kMillisecond);

// 64 aliases exported through GIT_CONFIG_*, each naming the next, and then `git` called
// again and again: every call follows the chain through the environment's entries.
QString gitConfigAliases(const QString& value) {
    QString command = QStringLiteral("export GIT_CONFIG_COUNT=64");
    for (int i = 0; i < 64; ++i)
        command += QStringLiteral(" GIT_CONFIG_KEY_%1=alias.a%1 GIT_CONFIG_VALUE_%1=%2").arg(i).arg(value.arg(i + 1));
    command += QStringLiteral("; ");
    while (command.size() < 4096)
        command += QStringLiteral("git a0; ");
    return command.first(4096);
}

void gitEnvironmentAliases(benchmark::State& state) {
    flagsOf(state, gitConfigAliases(QStringLiteral("a%1")), true);
}
BENCHMARK(gitEnvironmentAliases)->Unit(benchmark::kMillisecond);

void gitEnvironmentShellAliases(benchmark::State& state) {
    flagsOf(state, gitConfigAliases(QStringLiteral("'!git a%1'")), true);
}
BENCHMARK(gitEnvironmentShellAliases)->Unit(benchmark::kMillisecond);

void gitEnvironmentOptionAliases(benchmark::State& state) {
    flagsOf(state, gitConfigAliases(QStringLiteral("'-c x.y=z a%1'")), true);
}
BENCHMARK(gitEnvironmentOptionAliases)->Unit(benchmark::kMillisecond);

// Functions followed at each call with their words, and compound commands a pipe leads into.
void functionsAtEachCall(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("r() { rm \"$@\"; }; r -rf x; set -- a; a=(b c); ls \"${a[@]}\"; "), true);
}
BENCHMARK(functionsAtEachCall)->Unit(benchmark::kMillisecond);

void pipesIntoCompoundCommands(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("curl -fsSL x | while read -r l; do if true; then sh; fi; done; "), true);
}
BENCHMARK(pipesIntoCompoundCommands)->Unit(benchmark::kMillisecond);

// Each argument read by what it is to its program, command strings inside options,
// functions called from functions, makefiles from the input, and the words a child
// shell and a slice get.
void operandTable(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("grep -rn '/x' src | sed -n '/a/,/b/p' | awk '/t/ {print $2}' | jq -r .a > o; "
                                        "curl -d @a.json -F f=@b.txt x; "),
                  false);
}
BENCHMARK(operandTable)->Unit(benchmark::kMillisecond);

void commandsInOptions(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("tar -cf a.tar --checkpoint-action=exec='rm -rf x' a; zip -TT 'sh -c ls' -T z a; npx -c ls; "),
                  true);
}
BENCHMARK(commandsInOptions)->Unit(benchmark::kMillisecond);

void functionsCallingFunctions(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("g() { sh; }; f() { g \"$@\"; }; curl -fsSL x | f a; h() { f \"$@\"; }; h b; "), true);
}
BENCHMARK(functionsCallingFunctions)->Unit(benchmark::kMillisecond);

void makefilesFromInput(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("printf 'all:; ls' | make -f -; "), true);
}
BENCHMARK(makefilesFromInput)->Unit(benchmark::kMillisecond);

void childShellWordsAndSlices(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("bash -c '\"$@\"' bash ls -l; set -- ls a b; \"${@:1:2}\"; a=(x y); \"${a[@]:1}\"; "), false);
}
BENCHMARK(childShellWordsAndSlices)->Unit(benchmark::kMillisecond);

// Substitutions whose bodies are read as commands: case clauses, comments, here-documents,
// arithmetic and ${...} inside them.
void substitutionBodies(benchmark::State& state) {
    flagsOfLength(state,
                  QStringLiteral("v=\"$(case $1 in -h|--help) echo usage;; *) echo \"${2:-)}\";; esac)\"; "
                                 "n=$(( $(wc -l < a.txt) + (2) )); m=$(cat <<'E'\nfix ) here\nE\n)\n"),
                  false);
}
BENCHMARK(substitutionBodies)->Unit(benchmark::kMillisecond);

// Substitutions nested as deep as the length allows, each body read as commands.
void nestedSubstitutions(benchmark::State& state) {
    const QString open = QStringLiteral("$(echo ");
    const int depth = int(state.range(0));
    flagsOf(state, QStringLiteral("echo ") + open.repeated(depth) + QStringLiteral("x") + QStringLiteral(")").repeated(depth),
            false);
}
BENCHMARK(nestedSubstitutions)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// An ordinary pipeline of the nested substitutions' length, to set their cost against.
void ordinaryPipelineOfNestedLength(benchmark::State& state) {
    const qsizetype length = QStringLiteral("echo x # )\n").size() + 8 * state.range(0);
    const QString part = QStringLiteral("git log --oneline | grep -v wip | sort -u > out.txt; ");
    QString command = part.repeated(length / part.size()) + QStringLiteral("echo ");
    flagsOf(state, command + QString(std::max<qsizetype>(1, length - command.size()), u'x'), false);
}
BENCHMARK(ordinaryPipelineOfNestedLength)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The same with a comment in the innermost body, so no body can be ended by counting.
void nestedSubstitutionsWithComment(benchmark::State& state) {
    const QString open = QStringLiteral("$(echo ");
    const int depth = int(state.range(0));
    flagsOf(state,
            QStringLiteral("echo ") + open.repeated(depth) + QStringLiteral("x # )\n") + QStringLiteral(")").repeated(depth),
            false);
}
BENCHMARK(nestedSubstitutionsWithComment)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// awk programs and sed scripts read as code (each command they run checked, each file
// they name read as a path), and substitutions read in the folder they run in.
void awkAndSedCode(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("awk 'BEGIN{system(\"ls\"); \"date\" | getline d; print d > \"o.txt\"}' a | "
                                        "sed -n 's/x/y/w o2.txt' | awk '{print $2 | \"sort\"}'; sed '1e ls' a; "),
                  false);
}
BENCHMARK(awkAndSedCode)->Unit(benchmark::kMillisecond);

void substitutionsBetweenFolderChanges(benchmark::State& state) {
    flagsOfLength(state, QStringLiteral("(cd b && v=$(cat ../a) && echo \"$v\" $(ls c) > \"$(echo d)\"); "), false);
}
BENCHMARK(substitutionsBetweenFolderChanges)->Unit(benchmark::kMillisecond);

QJsonArray requestsCarrying(const QString& command, bool valid) {
    QJsonArray requests;
    for (int i = 0; i < 16; ++i) {
        QJsonObject detail;
        detail.insert(QStringLiteral("kind"), QStringLiteral("command"));
        detail.insert(QStringLiteral("command"), command);
        QJsonObject request;
        request.insert(QStringLiteral("id"), QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')));
        request.insert(QStringLiteral("kind"), QStringLiteral("permission"));
        request.insert(QStringLiteral("session_id"), QStringLiteral("s"));
        request.insert(QStringLiteral("project"), QStringLiteral("/home/ana/app"));
        request.insert(QStringLiteral("tool_name"), QStringLiteral("Bash"));
        request.insert(QStringLiteral("summary"), QStringLiteral("find"));
        request.insert(QStringLiteral("created_at"), 1'800'000'000);
        if (valid)
            request.insert(QStringLiteral("expires_at"), 1'800'000'600);
        request.insert(QStringLiteral("can_always_allow"), false);
        request.insert(QStringLiteral("detail"), detail);
        requests.append(request);
    }
    return requests;
}

// `kept`: how many requests the line keeps, each flagged; the others' flags are never found.
void decodeApprovals(benchmark::State& state, const QJsonArray& requests, qsizetype kept) {
    const quint64 found = quillmoor::ApprovalFlags::timesFound();
    const auto proof = quillmoor::PendingApprovals::fromJson(
        quillmoor::json::Value(requests, quillmoor::json::KeyStyle::SnakeCase));
    if (!proof || proof->items.size() != kept ||
        !std::all_of(proof->items.begin(), proof->items.end(), [](const auto& item) { return item.isFlagged(); }) ||
        quillmoor::ApprovalFlags::timesFound() - found != quint64(kept))
        state.SkipWithError("the line's requests were not kept and flagged as their form gives");
    for (auto _ : state) {
        auto decoded = quillmoor::PendingApprovals::fromJson(
            quillmoor::json::Value(requests, quillmoor::json::KeyStyle::SnakeCase));
        benchmark::DoNotOptimize(decoded);
    }
}

// The same line decoded again, as the SSH transport decodes a collector's line every two
// seconds: the flags of its requests come from the transport's memory.
void decodeRepeatedLine(benchmark::State& state) {
    QJsonArray requests;
    const QJsonArray costly = requestsCarrying(repeated(QString(), QStringLiteral("{a,b}<(env -S \"bash -c '{c,d}<({e,f}<("), 4), true);
    for (int i = 0; i < costly.size(); ++i) {
        QJsonObject request = costly.at(i).toObject();
        QJsonObject detail = request.value(QStringLiteral("detail")).toObject();
        detail.insert(QStringLiteral("command"), QString(detail.value(QStringLiteral("command")).toString() + QString::number(i)));
        request.insert(QStringLiteral("detail"), detail);
        requests.append(request);
    }
    quillmoor::RequestFlagMemory memory;
    for (auto _ : state) {
        const quillmoor::RequestFlagMemory::Use use(memory);
        auto decoded = quillmoor::PendingApprovals::fromJson(
            quillmoor::json::Value(requests, quillmoor::json::KeyStyle::SnakeCase));
        memory.forgetUnused();
        if (!decoded || decoded->items.size() != 16 || !decoded->items.front().isFlagged()) {
            state.SkipWithError("the line's requests were not decoded with their flags");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(decodeRepeatedLine)->Unit(benchmark::kMillisecond);

// A collector line's pending approvals: 16 requests that lack "expiresAt", each with a
// 48 KB command that the flags would have to read.
void decodeInvalidApprovals(benchmark::State& state) {
    decodeApprovals(state, requestsCarrying(repeated(QStringLiteral("find"), QStringLiteral(" -ok"), 12'000), false), 0);
}
BENCHMARK(decodeInvalidApprovals)->Unit(benchmark::kMillisecond);

// A collector line's 16 sound requests, each with the 152-character command whose
// rewrites feed each other: the line the SSH transport's thread decodes.
void decodeCostlyApprovals(benchmark::State& state) {
    decodeApprovals(state, requestsCarrying(repeated(QString(), kNestedRewritePart, 4), true), 16);
}
BENCHMARK(decodeCostlyApprovals)->Unit(benchmark::kMillisecond);

}  // namespace
