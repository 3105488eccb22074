/*
 * Checks how a collector line becomes a Snapshot, which values are derived from it and how it is
 * written back. Many decode tests start from one fixture: minimal() parses it, edited() applies a
 * change and returns the bytes, and inMember() and inThread() wrap a change so that it lands in a
 * nested object. The outcome is then compared by field, or by the kind and path of its error.
 * Further tests cover percentages and row identities, the round trip through encode(), the demo
 * snapshot with its fallback, and the error texts.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "core/foundation/json.h"
#include "core/sources/snapshot.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using Kind = json::DecodeError::Kind;

// Parses the fixture anew on each call, so a caller may change the object freely. Text that
// doesn't parse gives an empty object here rather than an error, and would show up as failing
// decodes in the tests.
QJsonObject minimal() {
    return QJsonDocument::fromJson(testing::fixture(QStringLiteral("snapshots/minimal.json"))).object();
}

// A missing key or element reads as an undefined value, which toObject() turns into an empty
// object. A wrong shape therefore ends in failed checks instead of a crash.
QJsonObject firstThread(const QJsonObject& line) {
    return line[QLatin1StringView("codex")][QLatin1StringView("threads")][0].toObject();
}

// Applies `edit` to the minimal line and returns it as bytes.
QByteArray edited(const std::function<void(QJsonObject&)>& edit) {
    QJsonObject line = minimal();
    edit(line);
    // Compact output has no line breaks, so the bytes form a single line.
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

// Edits a member of a nested object ("system", "machine") of the line.
std::function<void(QJsonObject&)> inMember(const char* member, std::function<void(QJsonObject&)> edit) {
    // `edit` is captured by value because the returned function outlives this call. `member` stays
    // a bare pointer, so it must point to text that lives as long as that function, such as a
    // literal.
    return [member, edit](QJsonObject& line) {
        const QLatin1StringView key(member);
        // toObject() returns a copy, so the changed object has to be stored back or the edit would
        // be lost. An absent member starts as an empty object and is created by the store.
        QJsonObject inner = line[key].toObject();
        edit(inner);
        line[key] = inner;
    };
}

// Edits the first session of the line.
std::function<void(QJsonObject&)> inThread(std::function<void(QJsonObject&)> edit) {
    // The array and its element are copies too, so they are written back from the inside out:
    // session into list, list into codex, and codex into the line by inMember().
    return inMember("codex", [edit](QJsonObject& codex) {
        QJsonArray threads = codex[QLatin1StringView("threads")].toArray();
        // Indexing a non-const array needs an element that exists, so the line must carry at least
        // one session.
        QJsonObject thread = threads[0].toObject();
        edit(thread);
        threads[0] = thread;
        codex[QLatin1StringView("threads")] = threads;
    });
}

// Writes the number in base 16, padded with zeros to 32 characters: 7 becomes 31 zeros and a 7,
// and 16 ends in "10".
QString approvalId(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

// A complete permission request, told apart from others by its id alone. Leaving out "summary" is
// enough to make the decoder drop it.
QJsonObject approval(int n) {
    QJsonObject a;
    a[QLatin1StringView("id")] = approvalId(n);
    a[QLatin1StringView("kind")] = QStringLiteral("permission");
    a[QLatin1StringView("session_id")] = QStringLiteral("s");
    a[QLatin1StringView("project")] = QStringLiteral("p");
    a[QLatin1StringView("tool_name")] = QStringLiteral("Bash");
    a[QLatin1StringView("summary")] = QStringLiteral("ls");
    a[QLatin1StringView("created_at")] = 100;
    a[QLatin1StringView("expires_at")] = 200;
    a[QLatin1StringView("can_always_allow")] = false;
    return a;
}

TEST(SnapshotDecode, ReadsACollectorLine) {
    const auto snapshot = Snapshot::decode(edited([](QJsonObject&) {}));
    ASSERT_TRUE(snapshot.has_value()) << describe(snapshot.error()).toStdString();
    EXPECT_EQ(snapshot->schemaVersion, 1);
    EXPECT_EQ(snapshot->sampledAt, 1797240600.5);
    EXPECT_EQ(snapshot->machine.hostname, QStringLiteral("build-box"));
    EXPECT_EQ(snapshot->system.logicalCpus, 8);
    ASSERT_EQ(snapshot->system.loadAverage.size(), 3);
    // A null in the load list keeps its place as an empty entry. Dropping it would move 0.75 from
    // index 2 to index 1.
    EXPECT_FALSE(snapshot->system.loadAverage[1].has_value());
    EXPECT_EQ(snapshot->system.loadAverage[2], 0.75);
    // System readings without a value stay unset rather than zero, so an unknown load can be told
    // from an idle machine.
    EXPECT_FALSE(snapshot->system.processes.has_value());
    EXPECT_FALSE(snapshot->system.cpuPercent.has_value());
    ASSERT_EQ(snapshot->codex.threads.size(), 1);
    EXPECT_EQ(snapshot->codex.threads[0].kind(), Agent::claude);
    EXPECT_EQ(snapshot->codex.threads[0].state(), ThreadState::waiting);
    EXPECT_FALSE(snapshot->codex.threads[0].toolRunning);
    EXPECT_EQ(snapshot->codex.threads[0].agents, 0);
    EXPECT_FALSE(snapshot->approvals.has_value());
    EXPECT_FALSE(snapshot->limits.has_value());
}

TEST(SnapshotDecode, FailuresComeInTheirOrder) {
    // Each row spoils the fixture and names the error expected. Paths use the decoded camel-case
    // names instead of the line's snake-case keys, and list elements appear with their index: a
    // first session without updated_at is reported as "codex.threads[0].updatedAt".
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        std::optional<Kind> decodeKind;  // none: unsupported schema
        const char* path;
    } cases[] = {
        {"version 2, complete", [](QJsonObject& l) { l[QLatin1StringView("schema_version")] = 2; }, std::nullopt, ""},
        {"version 2 without codex",
         [](QJsonObject& l) {
             // Two faults at once: the missing codex is reported and not the version, so a line
             // must have its required members before its version is judged.
             l[QLatin1StringView("schema_version")] = 2;
             l.remove(QLatin1StringView("codex"));
         },
         Kind::keyNotFound, "codex"},
        {"version as text", [](QJsonObject& l) { l[QLatin1StringView("schema_version")] = QStringLiteral("1"); },
         Kind::typeMismatch, "schemaVersion"},
        {"version as fraction", [](QJsonObject& l) { l[QLatin1StringView("schema_version")] = 1.5; }, Kind::typeMismatch,
         "schemaVersion"},
        {"null sampled_at", [](QJsonObject& l) { l[QLatin1StringView("sampled_at")] = QJsonValue::Null; },
         Kind::valueNotFound, "sampledAt"},
        {"camel key without conversion",
         [](QJsonObject& l) {
             // A key without an underscore is matched as it stands, and the capital S makes this
             // one differ from sampledAt. take() removes the old key, so the time is missing
             // altogether.
             l[QLatin1StringView("SampledAt")] = l.take(QLatin1StringView("sampled_at"));
         },
         Kind::keyNotFound, "sampledAt"},
        {"machine without os", inMember("machine", [](QJsonObject& m) { m.remove(QLatin1StringView("os")); }),
         Kind::keyNotFound, "machine.os"},
        {"logical_cpus as text",
         inMember("system", [](QJsonObject& s) { s[QLatin1StringView("logical_cpus")] = QStringLiteral("8"); }),
         Kind::typeMismatch, "system.logicalCpus"},
        {"approvals as object", [](QJsonObject& l) { l[QLatin1StringView("approvals")] = QJsonObject(); },
         Kind::typeMismatch, "approvals"},
        {"session without updated_at", inThread([](QJsonObject& t) { t.remove(QLatin1StringView("updated_at")); }),
         Kind::keyNotFound, "codex.threads[0].updatedAt"},
        {"tool_running as text", inThread([](QJsonObject& t) { t[QLatin1StringView("tool_running")] = QStringLiteral("yes"); }),
         Kind::typeMismatch, "codex.threads[0].toolRunning"},
        {"context_tokens as text",
         inThread([](QJsonObject& t) { t[QLatin1StringView("context_tokens")] = QStringLiteral("12"); }),
         Kind::typeMismatch, "codex.threads[0].contextTokens"},
        {"usage without reasoning tokens",
         inThread([](QJsonObject& t) {
             // Four counts are given and reasoning_output_tokens is left out. That fails the whole
             // line instead of reading as zero.
             t[QLatin1StringView("usage")] = QJsonObject{{QLatin1StringView("input_tokens"), 1},
                                                          {QLatin1StringView("cached_input_tokens"), 0},
                                                          {QLatin1StringView("output_tokens"), 1},
                                                          {QLatin1StringView("total_tokens"), 2}};
         }),
         Kind::keyNotFound, "codex.threads[0].usage.reasoningOutputTokens"},
        {"temperature without celsius",
         inMember("system",
                  [](QJsonObject& s) {
                      // The row has a name and a source but no reading. Unlike a broken approval,
                      // it isn't skipped: the whole line fails.
                      s[QLatin1StringView("temperatures")] = QJsonArray{
                          QJsonObject{{QLatin1StringView("name"), QStringLiteral("a")}, {QLatin1StringView("source"), QStringLiteral("b")}}};
                  }),
         Kind::keyNotFound, "system.temperatures[0].celsius"},
    };
    for (const auto& c : cases) {
        const auto snapshot = Snapshot::decode(edited(c.edit));
        ASSERT_FALSE(snapshot.has_value()) << c.name;
        // The error is a variant: an unsupported version is held as a TelemetryError, a line that
        // can't be read as a json::DecodeError. A row without a decodeKind has no kind or path to
        // compare, and the checks below would dereference its empty optional, so the loop moves
        // on.
        if (!c.decodeKind) {
            ASSERT_TRUE(std::holds_alternative<TelemetryError>(snapshot.error())) << c.name;
            EXPECT_EQ(describe(snapshot.error()), QStringLiteral("Update Quillmoor to read this collector version."));
            continue;
        }
        // get_if gives null when the variant holds the other type. The ASSERT after it leaves the
        // test before the pointer is used.
        const auto* error = std::get_if<json::DecodeError>(&snapshot.error());
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_EQ(error->kind, *c.decodeKind) << c.name;
        EXPECT_EQ(error->path, QString::fromLatin1(c.path)) << c.name;
    }
}

TEST(SnapshotDecode, RejectsLinesThatAreNotOneObject) {
    // "[]" is valid JSON but not an object, and the fourth text is cut off before its closing
    // brace. These fail as decode errors just like empty or blank input, so a caller can tell them
    // from an unsupported version.
    for (const QByteArray& line : {QByteArray(), QByteArray("   "), QByteArray("[]"), QByteArray("{\"schema_version\": 1"),
                                  QByteArray("not json")}) {
        const auto snapshot = Snapshot::decode(line);
        ASSERT_FALSE(snapshot.has_value()) << line.constData();
        EXPECT_TRUE(std::holds_alternative<json::DecodeError>(snapshot.error())) << line.constData();
    }
}

TEST(SnapshotDecode, AcceptsFieldNamesAndOddlyCasedSnakeKeys) {
    // The time may come under the field name itself, or under a snake-case key with capitals or a
    // doubled underscore. "Sampled_At" works where "SampledAt" doesn't, because the underscore is
    // what triggers the conversion.
    for (const char* key : {"sampledAt", "Sampled_At", "sampled__at"}) {
        const auto snapshot = Snapshot::decode(edited([key](QJsonObject& l) {
            // The right side of an assignment runs first since C++17, so take() has removed the
            // old key before the new one is inserted.
            l[QLatin1StringView(key)] = l.take(QLatin1StringView("sampled_at"));
        }));
        ASSERT_TRUE(snapshot.has_value()) << key;
        EXPECT_EQ(snapshot->sampledAt, 1797240600.5) << key;
    }
}

TEST(SnapshotDecode, IgnoresUnknownKeysAtEveryDepth) {
    const auto snapshot = Snapshot::decode(edited([](QJsonObject& l) {
        l[QLatin1StringView("extra")] = 1;
        // inMember() and inThread() return functions; the trailing (l) applies each one to this
        // line at once.
        inMember("system", [](QJsonObject& s) { s[QLatin1StringView("fan_rpm")] = 1200; })(l);
        inThread([](QJsonObject& t) { t[QLatin1StringView("mood")] = QStringLiteral("calm"); })(l);
    }));
    EXPECT_TRUE(snapshot.has_value());
}

TEST(SnapshotDecode, NullOptionalsReadAsAbsent) {
    const auto snapshot = Snapshot::decode(edited([](QJsonObject& l) {
        // Assigning Null keeps the key with a null value, where Undefined would remove it, so it
        // is null itself that is tested. In a required member such as sampled_at, null is an
        // error.
        l[QLatin1StringView("limits")] = QJsonValue::Null;
        l[QLatin1StringView("approvals")] = QJsonValue::Null;
        inThread([](QJsonObject& t) {
            t[QLatin1StringView("model")] = QJsonValue::Null;
            // toolRunning ends up false and not unset; null is accepted here, while text in the
            // same place fails the line.
            t[QLatin1StringView("tool_running")] = QJsonValue::Null;
        })(l);
    }));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_FALSE(snapshot->limits.has_value());
    EXPECT_FALSE(snapshot->approvals.has_value());
    EXPECT_FALSE(snapshot->codex.threads[0].model.has_value());
    EXPECT_FALSE(snapshot->codex.threads[0].toolRunning);
}

TEST(SnapshotDecode, ApprovalsAreReadTolerantly) {
    const auto withApprovals = [](QJsonArray list) {
        return Snapshot::decode(edited([list](QJsonObject& l) { l[QLatin1StringView("approvals")] = list; }));
    };

    // The approval without a summary is left out and its neighbours keep their order, so one bad
    // entry costs neither the list nor the line. Approvals that aren't a list at all still fail,
    // as FailuresComeInTheirOrder shows with an object.
    QJsonObject broken = approval(2);
    broken.remove(QLatin1StringView("summary"));
    const auto mixed = withApprovals(QJsonArray{approval(1), broken, approval(3)});
    ASSERT_TRUE(mixed.has_value());
    ASSERT_TRUE(mixed->approvals.has_value());
    ASSERT_EQ(mixed->approvals->items.size(), 2);
    EXPECT_EQ(mixed->approvals->items[0].id, approvalId(1));
    EXPECT_EQ(mixed->approvals->items[1].id, approvalId(3));

    // Of 20 approvals the first 16 are kept, so the last id is that of number 16, and 17 to 20 are
    // cut.
    QJsonArray twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.append(approval(i));
    const auto capped = withApprovals(twenty);
    ASSERT_TRUE(capped.has_value());
    ASSERT_EQ(capped->approvals->items.size(), 16);
    EXPECT_EQ(capped->approvals->items.last().id, approvalId(16));
}

TEST(SnapshotDecode, MalformedLimitsNeverFailTheLine) {
    // An array in place of the limits gives limits that are present but have neither agent set.
    // Null is different: it leaves the limits absent.
    const auto snapshot = Snapshot::decode(edited([](QJsonObject& l) { l[QLatin1StringView("limits")] = QJsonArray{1}; }));
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->limits.has_value());
    EXPECT_FALSE(snapshot->limits->claude.has_value());
    EXPECT_FALSE(snapshot->limits->codex.has_value());
}

TEST(CodexThread, ReadsAgentAndStateByExactRawValue) {
    // Case matters: "Claude" isn't claude and "Working" isn't working. An agent that is missing or
    // not recognised counts as codex and an unfamiliar status as unknown, and neither fails the
    // line.
    const struct {
        std::optional<const char*> agent;
        const char* status;
        Agent kind;
        ThreadState state;
    } cases[] = {
        {"claude", "waiting", Agent::claude, ThreadState::waiting},
        {"opencode", "completed", Agent::opencode, ThreadState::completed},
        {"Claude", "Working", Agent::codex, ThreadState::unknown},
        {std::nullopt, "paused", Agent::codex, ThreadState::unknown},
    };
    for (const auto& c : cases) {
        // The edit runs before this statement ends, so it may hold c by reference.
        const auto snapshot = Snapshot::decode(edited(inThread([&c](QJsonObject& t) {
            if (c.agent)
                t[QLatin1StringView("agent")] = QString::fromLatin1(*c.agent);
            else
                t.remove(QLatin1StringView("agent"));
            t[QLatin1StringView("status")] = QString::fromLatin1(c.status);
        })));
        ASSERT_TRUE(snapshot.has_value()) << c.status;
        EXPECT_EQ(snapshot->codex.threads[0].kind(), c.kind) << c.status;
        EXPECT_EQ(snapshot->codex.threads[0].state(), c.state) << c.status;
    }
    EXPECT_EQ(threadStateLabel(ThreadState::unknown), QStringLiteral("Unconfirmed"));
    EXPECT_EQ(threadStateLabel(ThreadState::waiting), QStringLiteral("Needs you"));
    // The two lookups differ on the same text: agentFromRaw() gives nothing for "Codex", while
    // agentFromReported() still arrives at an agent.
    EXPECT_EQ(agentFromRaw(u"Codex"), std::nullopt);
    EXPECT_EQ(agentFromReported(QStringLiteral("Codex")), Agent::codex);
    EXPECT_EQ(agentConversation(Agent::claude), QStringLiteral("Claude session"));
}

TEST(CodexThread, TasksAndAgentsAreTolerant) {
    // [2, 5] counts as progress, but [5, 5] gives none, and neither do [0, 0], a negative number,
    // a list of one or three, or text. The agent count falls back to 0 for null, text and the
    // fraction 1.5. None of this fails the line, unlike text in tool_running.
    const struct {
        const char* tasks;  // JSON text, or nullptr for no key
        const char* agents;
        std::optional<TaskCount> progress;
        qint64 agentCount;
    } cases[] = {
        {"[2, 5]", "2", TaskCount{2, 5}, 2},
        {"[5, 5]", "null", std::nullopt, 0},
        {"[0, 0]", "\"two\"", std::nullopt, 0},
        {"[-1, 5]", nullptr, std::nullopt, 0},
        {"[3]", "1.5", std::nullopt, 0},
        {"[1, 2, 3]", "3", std::nullopt, 3},
        {"\"two\"", "0", std::nullopt, 0},
        {"[1, \"x\"]", nullptr, std::nullopt, 0},
        {nullptr, nullptr, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto snapshot = Snapshot::decode(edited(inThread([&c](QJsonObject& t) {
            // The JSON parser expects an array or object at the top, so the text is wrapped in
            // brackets and the first element taken out: "2" is parsed as [2]. That way a row can
            // hold a bare number, a string or null.
            if (c.tasks)
                t[QLatin1StringView("tasks")] = QJsonDocument::fromJson(QByteArray("[") + c.tasks + "]").array()[0];
            if (c.agents)
                t[QLatin1StringView("agents")] = QJsonDocument::fromJson(QByteArray("[") + c.agents + "]").array()[0];
        })));
        ASSERT_TRUE(snapshot.has_value()) << (c.tasks ? c.tasks : "none");
        EXPECT_EQ(snapshot->codex.threads[0].taskProgress(), c.progress) << (c.tasks ? c.tasks : "none");
        EXPECT_EQ(snapshot->codex.threads[0].agents, c.agentCount) << (c.agents ? c.agents : "none");
    }
}

TEST(CodexThread, ContextPercentIsClamped) {
    // 50000 of 200000 is 25 %. A count above the window is cut to 100 and a negative one raised to
    // 0. A window of zero, or either number missing, gives no percentage, so nothing is divided by
    // zero.
    const struct {
        std::optional<qint64> tokens;
        std::optional<qint64> window;
        std::optional<double> percent;
    } cases[] = {
        {50000, 200000, 25.0}, {250000, 200000, 100.0}, {-5, 200000, 0.0},
        {50000, 0, std::nullopt}, {50000, std::nullopt, std::nullopt}, {std::nullopt, 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        CodexThread thread;
        thread.contextTokens = c.tokens;
        thread.contextWindow = c.window;
        EXPECT_EQ(thread.contextPercent(), c.percent);
    }
}

TEST(SystemTelemetry, MemoryPercentIsClampedOrAbsent) {
    constexpr double GiB = 1024.0 * 1024 * 1024;
    // Results stay within 0 to 100: 20 of 16 GiB reads as 100, and -1 byte as 0. A total that is
    // absent, zero, negative or NaN gives no value. NaN as the used amount is treated differently
    // and reads as 0, so a NaN never comes out.
    const struct {
        std::optional<double> used;
        std::optional<double> total;
        std::optional<double> percent;
    } cases[] = {
        {8 * GiB, 16 * GiB, 50.0},  {20 * GiB, 16 * GiB, 100.0}, {-1, 16 * GiB, 0.0},
        {8 * GiB, 0, std::nullopt}, {std::nullopt, 16 * GiB, std::nullopt}, {8 * GiB, -4, std::nullopt},
        {std::nan(""), 16 * GiB, 0.0}, {8 * GiB, std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        SystemTelemetry system;
        system.memoryUsedBytes = c.used;
        system.memoryTotalBytes = c.total;
        EXPECT_EQ(system.memoryPercent(), c.percent);
    }
}

TEST(SystemTelemetry, RowIdentitiesFallBackToNames) {
    // Without a sensorId the id joins the second text and the first, "a" and then "b". Once set,
    // the sensorId replaces the joined form entirely.
    Temperature t{QStringLiteral("b"), QStringLiteral("a"), 40, std::nullopt};
    EXPECT_EQ(t.id(), QStringLiteral("ab"));
    t.sensorId = QStringLiteral("s1");
    EXPECT_EQ(t.id(), QStringLiteral("s1"));
    GPU gpu;
    gpu.name = QStringLiteral("gpu0");
    EXPECT_EQ(gpu.id(), QStringLiteral("gpu0"));
    // Here the id comes from the fourth value, "p0", although the name "cpu" is there as well.
    PowerSource power{QStringLiteral("cpu"), 4, QStringLiteral("rapl"), QStringLiteral("p0")};
    EXPECT_EQ(power.id(), QStringLiteral("p0"));
}

TEST(SnapshotEncode, WritesCamelCaseAndLeavesAbsentOut) {
    // The dereference relies on the unedited fixture decoding, which ReadsACollectorLine checks.
    Snapshot empty = *Snapshot::decode(edited([](QJsonObject&) {}));
    // A list that is present but empty must be written as [], so that a reader can tell it from an
    // absent one, whose key is left out. The reset() further down covers that second case.
    empty.system.processes = QList<ProcessTelemetry>{};
    QJsonObject encoded = empty.toJson().toObject();
    EXPECT_TRUE(encoded.contains(QLatin1StringView("schemaVersion")));
    EXPECT_FALSE(encoded.contains(QLatin1StringView("limits")));
    EXPECT_FALSE(encoded.contains(QLatin1StringView("approvals")));
    const QJsonObject system = encoded[QLatin1StringView("system")].toObject();
    EXPECT_EQ(system[QLatin1StringView("processes")], QJsonArray());
    EXPECT_FALSE(system.contains(QLatin1StringView("cpuPercent")));
    // Within a list an absent value is written as null. Leaving it out, as is done with object
    // members, would shift the values after it.
    EXPECT_TRUE(system[QLatin1StringView("loadAverage")].toArray()[1].isNull());
    const QJsonObject thread = firstThread(encoded);
    // False and 0 are written out like other values; an absent optional such as tasks loses its
    // key.
    EXPECT_EQ(thread[QLatin1StringView("toolRunning")], false);
    EXPECT_EQ(thread[QLatin1StringView("agents")], 0);
    EXPECT_FALSE(thread.contains(QLatin1StringView("tasks")));

    empty.system.processes.reset();
    EXPECT_FALSE(empty.toJson()[QLatin1StringView("system")].toObject().contains(QLatin1StringView("processes")));
}

TEST(SnapshotEncode, RoundTripsThroughTheLineReader) {
    // encode() writes camel-case names and decode() reads them back, which works because field
    // names are accepted beside the collector's snake-case keys.
    const Snapshot demo = Snapshot::demo();
    ASSERT_FALSE(demo.codex.threads.isEmpty());
    const auto again = Snapshot::decode(demo.encode());
    ASSERT_TRUE(again.has_value()) << describe(again.error()).toStdString();
    EXPECT_EQ(*again, demo);

    // Adds a question with one option and some unset optional texts, so the nested lists have to
    // come back equal too, and absent texts must not return as empty ones.
    Snapshot withApprovals = demo;
    PendingApproval request;
    request.id = approvalId(7);
    request.kind = PendingApproval::Kind::question;
    request.sessionId = QStringLiteral("s");
    request.createdAt = 1;
    request.expiresAt = 2;
    request.questions = QList<ApprovalQuestion>{{QStringLiteral("Which?"), std::nullopt, {{QStringLiteral("A"), std::nullopt}}, true}};
    withApprovals.approvals = PendingApprovals{{request}};
    const auto withApprovalsAgain = Snapshot::decode(withApprovals.encode());
    ASSERT_TRUE(withApprovalsAgain.has_value());
    EXPECT_EQ(*withApprovalsAgain, withApprovals);
}

TEST(SnapshotDemo, ShowsAllThreeAgentsAndUsage) {
    const Snapshot demo = Snapshot::demo();
    EXPECT_EQ(demo.machine.hostname, QStringLiteral("demo-workstation"));
    // Sets drop repeats, so their sizes count the different agents and states instead of the
    // sessions.
    std::set<Agent> agents;
    std::set<ThreadState> states;
    for (const CodexThread& thread : demo.codex.threads) {
        agents.insert(thread.kind());
        states.insert(thread.state());
    }
    EXPECT_EQ(agents.size(), 3);
    EXPECT_GE(states.size(), 4);
    ASSERT_TRUE(demo.limits.has_value());
    EXPECT_TRUE(demo.limits->claude.has_value());
    EXPECT_TRUE(demo.limits->codex.has_value());
}

TEST(SnapshotDemo, FallsBackToThePlaceholder) {
    // The directory is deleted with its contents when dir goes out of scope, so both paths serve
    // this test alone.
    QTemporaryDir dir;
    const QString versionTwo = dir.filePath(QStringLiteral("demo.json"));
    QFile file(versionTwo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(edited([](QJsonObject& l) { l[QLatin1StringView("schema_version")] = 2; }));
    // Closing writes out what QFile still buffers. Without it, demo() could read an empty file,
    // and the fallback would come from that and not from the version.
    file.close();

    // One path doesn't exist, and the other holds a readable line of schema version 2. Both lead
    // to the placeholder, stamped with the time passed in; demo() returns a plain Snapshot, so the
    // caller sees no error.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.json")), versionTwo}) {
        const Snapshot demo = Snapshot::demo(path, 1234.5);
        EXPECT_EQ(demo.machine.hostname, QStringLiteral("Demo"));
        EXPECT_EQ(demo.machine.os, QString());
        EXPECT_TRUE(demo.codex.threads.isEmpty());
        EXPECT_EQ(demo.codex.tokensScope, QStringLiteral("shown_threads"));
        EXPECT_EQ(demo.system.energyScope, QStringLiteral("measured_components"));
        EXPECT_EQ(demo.sampledAt, 1234.5);
        EXPECT_FALSE(demo.limits.has_value());
    }
}

TEST(TelemetryError, DescribesItselfInFixedEnglish) {
    // disconnected() passes its own message through to description(), while the other three take
    // no argument and have a set text. FailuresComeInTheirOrder expects the same
    // unsupportedSchema() text from describe().
    EXPECT_EQ(TelemetryError::disconnected(QStringLiteral("Invalid telemetry stream.")).description(),
              QStringLiteral("Invalid telemetry stream."));
    EXPECT_EQ(TelemetryError::unsupportedSchema().description(),
              QStringLiteral("Update Quillmoor to read this collector version."));
    EXPECT_EQ(TelemetryError::invalidDestination().description(), QStringLiteral("Use an SSH host alias, or user@hostname."));
    EXPECT_EQ(TelemetryError::missingCollector().description(),
              QStringLiteral("The bundled collector is missing. Rebuild Quillmoor."));
}

}  // namespace
}  // namespace quillmoor
