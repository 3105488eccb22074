/*
 * Checks the JSON record kept for a run of the application, what the next run concludes from it,
 * and the rules for opening at login. Records come from AppRun::started(), are adjusted through
 * their public fields, then encoded and decoded again. findings() sets such a previous record
 * against the current boot, time and system version and returns a list of crashes and version
 * changes. The login tests are independent of that record: they pass pairs of stored choice and
 * system state to problem() and backfill().
 */
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

#include "core/sessions/app_run.h"

namespace quillmoor {

// GoogleTest finds this overload by argument-dependent lookup, so it has to live in the namespace
// that encloses AppRun and not in the tests' own one. The finding holds a variant; get_if returns
// null for the alternative that is not held, so the branches are tried in turn.
[[maybe_unused]] static void PrintTo(const AppRun::Finding& finding, std::ostream* os) {
    if (const auto* crashed = std::get_if<AppRun::Finding::Crashed>(&finding.value))
        *os << "crashed(" << crashed->unwatched << ")";
    else if (const auto* updated = std::get_if<AppRun::Finding::MacOSUpdated>(&finding.value))
        *os << "macOSUpdated(" << updated->from.toStdString() << " -> " << updated->to.toStdString() << ")";
}

}  // namespace quillmoor

namespace quillmoor::app_run_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a record that started 3600 seconds before its last heartbeat; a heartbeat of 1700000000
// gives a start of 1699996400. The heartbeat is assigned afterwards because started() sets it to
// the start time.
AppRun previousRun(std::optional<AppRun::Exit> exit, qint64 boot, double heartbeat, const char* osVersion) {
    AppRun run = AppRun::started(501, boot, heartbeat - 3600, QString::fromLatin1(osVersion), true);
    run.heartbeat = heartbeat;
    run.exit = exit;
    return run;
}

TEST(AppRunRecord, StartsWithTheHeartbeatAtTheStartAndNoExit) {
    const AppRun run = AppRun::started(77, 1700000000, 1700000123.25, QStringLiteral("14.5.0"), false);
    // The start doubles as the first heartbeat, so a run that ends before a later one still leaves
    // a time from which a gap can be measured.
    EXPECT_EQ(run.heartbeat, 1700000123.25);
    EXPECT_EQ(run.exit, std::nullopt);
    EXPECT_FALSE(run.hint);
}

TEST(AppRunRecord, EncodesCompactWithSortedKeys) {
    AppRun running = AppRun::started(4242, 1700000000, 1700000100.5, QStringLiteral("14.5.0"), true);
    // Copied from the running record, so the first two rows differ just in heartbeat and exit.
    AppRun quit = running;
    quit.heartbeat = 1700000160;
    quit.exit = AppRun::Exit::quit;
    // Edge values are written as they are: pid -1, boot 0, and a null QString as an empty JSON
    // string, not as null.
    AppRun system = AppRun::started(-1, 0, 0, QString(), false);
    system.exit = AppRun::Exit::system;

    // The expected text is compared byte for byte: keys in alphabetical order, no spaces, whole
    // seconds without a decimal point, and no exit key at all while the run has no exit.
    const struct {
        const char* name;
        AppRun run;
        const char* bytes;
    } cases[] = {
        {"running, no exit key",
         running,
         R"({"boot":1700000000,"heartbeat":1700000100.5,"hint":true,"osVersion":"14.5.0",)"
         R"("pid":4242,"startedAt":1700000100.5})"},
        {"quit",
         quit,
         R"({"boot":1700000000,"exit":"quit","heartbeat":1700000160,"hint":true,"osVersion":"14.5.0",)"
         R"("pid":4242,"startedAt":1700000100.5})"},
        {"system, zero boot, empty version",
         system,
         R"({"boot":0,"exit":"system","heartbeat":0,"hint":false,"osVersion":"","pid":-1,"startedAt":0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run.encoded().toStdString(), std::string(c.bytes));
        // Reading the same bytes back ties the decoder to the encoder, including a left-out exit
        // key coming back as nullopt.
        EXPECT_EQ(AppRun::decode(c.run.encoded()), c.run);
    }
}

TEST(AppRunRecord, KeepsLargeBootTimesAndFractionsExactThroughARoundTrip) {
    // The largest qint64 lies far beyond 2^53, up to which a double holds every integer. Passing
    // boot through a double would turn 9223372036854775807 into 9223372036854775808, so it has to
    // be written and read as an integer. The pid sits at the lower end of its 32-bit range.
    AppRun run = AppRun::started(std::numeric_limits<qint32>::min(), std::numeric_limits<qint64>::max(),
                                 1700000000.123456, QStringLiteral("6.1.0-18-amd64"), true);
    run.heartbeat = 1700000059.999;
    run.exit = AppRun::Exit::quit;
    EXPECT_EQ(AppRun::decode(run.encoded()), run);
}

TEST(AppRunRecord, TimesThatJsonCannotHoldGiveEmptyBytes) {
    // JSON has no notation for NaN or the infinities, so encoding gives empty bytes instead of a
    // record that decode() would have to reject.
    for (const double bad : {kNaN, kInf, -kInf}) {
        AppRun run = AppRun::started(1, 1, 10, QStringLiteral("1.0.0"), true);
        run.heartbeat = bad;
        EXPECT_TRUE(run.encoded().isEmpty());
        // started() copies the start into the heartbeat, so here both times are bad, while the
        // record above has a bad heartbeat alone.
        run = AppRun::started(1, 1, bad, QStringLiteral("1.0.0"), true);
        EXPECT_TRUE(run.encoded().isEmpty());
    }
}

TEST(AppRunRecord, DecodesOnlyValidRecords) {
    AppRun expected = AppRun::started(12, 1700000000, 1700000000.5, QStringLiteral("14.5.0"), true);
    expected.heartbeat = 1700000060;
    AppRun withExit = expected;
    withExit.exit = AppRun::Exit::system;

    // An absent exit and a null one both mean that no exit was recorded, but an unknown or
    // differently cased word rejects the whole record. The rows from the unknown exit word to the
    // numeric hint each break one field of an otherwise valid record. The two pid limits are one
    // step outside 32 bits: 2147483648 is 2^31, and -2147483649 is one below the minimum.
    const struct {
        const char* name;
        std::optional<QByteArray> bytes;
        std::optional<AppRun> result;
    } cases[] = {
        {"no exit key",
         QByteArray(R"({"pid":12,"boot":1700000000,"startedAt":1700000000.5,"heartbeat":1700000060,)"
                    R"("osVersion":"14.5.0","hint":true})"),
         expected},
        {"null exit",
         QByteArray(R"({"pid":12,"boot":1700000000,"startedAt":1700000000.5,"heartbeat":1700000060,)"
                    R"("osVersion":"14.5.0","hint":true,"exit":null})"),
         expected},
        {"unknown key ignored",
         QByteArray(R"({"pid":12,"boot":1700000000,"startedAt":1700000000.5,"heartbeat":1700000060,)"
                    R"("osVersion":"14.5.0","hint":true,"exit":"system","later":[1]})"),
         withExit},
        {"unknown exit word",
         QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true,"exit":"crash"})"),
         std::nullopt},
        {"exit in another case",
         QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true,"exit":"Quit"})"),
         std::nullopt},
        {"missing hint", QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":""})"), std::nullopt},
        {"null hint",
         QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":null})"),
         std::nullopt},
        {"snake-case key is not converted",
         QByteArray(R"({"pid":12,"boot":1,"started_at":1,"heartbeat":1,"osVersion":"","hint":true})"),
         std::nullopt},
        {"fraction in boot",
         QByteArray(R"({"pid":12,"boot":1.5,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true})"),
         std::nullopt},
        {"pid above 32 bits",
         QByteArray(R"({"pid":2147483648,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true})"),
         std::nullopt},
        {"pid below 32 bits",
         QByteArray(R"({"pid":-2147483649,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true})"),
         std::nullopt},
        {"pid as text",
         QByteArray(R"({"pid":"12","boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":true})"),
         std::nullopt},
        {"hint as number",
         QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartbeat":1,"osVersion":"","hint":1})"),
         std::nullopt},
        {"truncated", QByteArray(R"({"pid":12,"boot":1,"startedAt":1,"heartb)"), std::nullopt},
        {"array", QByteArray("[]"), std::nullopt},
        {"empty bytes", QByteArray(), std::nullopt},
        {"no bytes", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // decode() takes an optional, so absent bytes can be passed in directly and give nullopt
        // just as malformed ones do.
        EXPECT_EQ(AppRun::decode(c.bytes), c.result);
    }
}

TEST(AppRunRecord, PathPutsOneSlashAfterTheHome) {
    // A home that ends in a slash gets no further one, and doubled slashes are not collapsed, so
    // "/home/ada//" keeps both. An empty home gives the same path as the root.
    const struct {
        const char* home;
        const char* path;
    } cases[] = {
        {"/home/ada", "/home/ada/.quillmoor/run.json"},
        {"/home/ada/", "/home/ada/.quillmoor/run.json"},
        {"/", "/.quillmoor/run.json"},
        {"", "/.quillmoor/run.json"},
        {"/home/ada//", "/home/ada//.quillmoor/run.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppRun::path(QString::fromLatin1(c.home)), QString::fromLatin1(c.path)) << c.home;
}

TEST(AppRunFindings, ReportCrashesOnTheSameBootAndVersionChanges) {
    using Finding = AppRun::Finding;
    using Exit = AppRun::Exit;
    // A whole number of seconds keeps the sum with 60 exact in a double, so the row at the limit
    // really tests a gap of 60.
    constexpr double heartbeat = 1700000000;
    const QString v14 = QStringLiteral("14.5.0");
    const QString v15 = QStringLiteral("15.0.0");

    // A crash needs a previous record without an exit, equal and non-zero boot values, and a gap
    // from heartbeat to now of at least 60 seconds: 59.999 gives nothing, 60 gives crashed(60). A
    // clock set back gives a gap of -600 and no crash. An infinite now would pass a bare
    // comparison with 60, yet must report nothing. The version check is separate: it also fires
    // after a clean quit or on another boot, and an empty previous version silences it while an
    // empty current one does not.
    const struct {
        const char* name;
        std::optional<AppRun> previous;
        qint64 boot;
        double now;
        QString osVersion;
        QList<Finding> findings;
    } cases[] = {
        {"no previous record", std::nullopt, 9, heartbeat + 3600, v15, {}},
        {"clean quit an hour ago", previousRun(Exit::quit, 9, heartbeat, "14.5.0"), 9, heartbeat + 3600, v14, {}},
        {"system stop a day ago", previousRun(Exit::system, 9, heartbeat, "14.5.0"), 9, heartbeat + 86400, v14, {}},
        {"gap of exactly 60 s", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat + 60, v14,
         {Finding::crashed(60)}},
        {"gap just under 60 s", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat + 59.999, v14, {}},
        {"another boot, a day later", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 10, heartbeat + 86400, v14,
         {}},
        {"boot unreadable both times", previousRun(std::nullopt, 0, heartbeat, "14.5.0"), 0, heartbeat + 61, v14, {}},
        {"boot unreadable now", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 0, heartbeat + 61, v14, {}},
        {"boot unreadable before", previousRun(std::nullopt, 0, heartbeat, "14.5.0"), 9, heartbeat + 61, v14, {}},
        {"crash then update", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat + 120, v15,
         {Finding::crashed(120), Finding::macOSUpdated(v14, v15)}},
        {"update after a clean quit", previousRun(Exit::quit, 9, heartbeat, "14.5.0"), 10, heartbeat + 120, v15,
         {Finding::macOSUpdated(v14, v15)}},
        {"clock set back", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat - 600, v14, {}},
        {"previous version empty", previousRun(std::nullopt, 9, heartbeat, ""), 9, heartbeat + 10, v15, {}},
        {"current version empty", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat + 10, QString(),
         {Finding::macOSUpdated(v14, QString())}},
        {"version compared exactly", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, heartbeat + 10,
         QStringLiteral("14.5"), {Finding::macOSUpdated(v14, QStringLiteral("14.5"))}},
        {"now not a number", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, kNaN, v14, {}},
        {"now infinite", previousRun(std::nullopt, 9, heartbeat, "14.5.0"), 9, kInf, v14, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // List equality includes the order, so a crash has to come before a version change when
        // both are found.
        EXPECT_EQ(AppRun::findings(c.previous, c.boot, c.now, c.osVersion), c.findings);
    }
}

TEST(LoginItemWatchRules, OnlyAnUnhonouredChoiceToOpenAtLoginIsAProblem) {
    using namespace LoginItemWatch;
    // A problem needs a stored wish to open at login that is not in effect: requiresApproval gives
    // awaitingApproval, while notRegistered and notFound both give turnedOff. Without a stored
    // choice there is nothing to hold the state against. backfill() returns a stored choice
    // unchanged whatever the state, and fills in a missing one just when the state is enabled.
    const struct {
        std::optional<Choice> choice;
        State state;
        std::optional<Problem> problem;
        std::optional<Choice> backfilled;
    } cases[] = {
        {Choice::openAtLogin, State::enabled, std::nullopt, Choice::openAtLogin},
        {Choice::openAtLogin, State::requiresApproval, Problem::awaitingApproval, Choice::openAtLogin},
        {Choice::openAtLogin, State::notRegistered, Problem::turnedOff, Choice::openAtLogin},
        {Choice::openAtLogin, State::notFound, Problem::turnedOff, Choice::openAtLogin},
        {Choice::notNow, State::enabled, std::nullopt, Choice::notNow},
        {Choice::notNow, State::notRegistered, std::nullopt, Choice::notNow},
        {std::nullopt, State::enabled, std::nullopt, Choice::openAtLogin},
        {std::nullopt, State::requiresApproval, std::nullopt, std::nullopt},
        {std::nullopt, State::notRegistered, std::nullopt, std::nullopt},
        {std::nullopt, State::notFound, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Scoped enums have no stream output of their own, hence the casts to int; -1 marks a
        // missing choice in the trace.
        SCOPED_TRACE(testing::Message() << "choice " << (c.choice ? int(*c.choice) : -1) << ", state "
                                        << int(c.state));
        EXPECT_EQ(problem(c.choice, c.state), c.problem);
        EXPECT_EQ(backfill(c.choice, c.state), c.backfilled);
    }
}

TEST(LoginItemWatchRules, StoredChoiceReadsOnlyExactRawValues) {
    // Matching is case-sensitive, and unknown text gives nullopt and not a default, which the
    // rules above treat as no choice made.
    EXPECT_EQ(loginItemChoiceFromRaw(u"openAtLogin"), LoginItemWatch::Choice::openAtLogin);
    EXPECT_EQ(loginItemChoiceFromRaw(u"notNow"), LoginItemWatch::Choice::notNow);
    EXPECT_EQ(loginItemChoiceFromRaw(u"openatlogin"), std::nullopt);
    EXPECT_EQ(loginItemChoiceFromRaw(u""), std::nullopt);
    EXPECT_EQ(toRaw(LoginItemWatch::Choice::openAtLogin), QStringLiteral("openAtLogin"));
}

}  // namespace
}  // namespace quillmoor::app_run_test
