/*
 * Holds the record of one run of the app as JSON and judges from an earlier record what became of
 * that run. started fills a record, encoded and decode carry it to bytes and back, and findings
 * compares the previous record with the present boot, time and system version. LoginItemWatch
 * separately compares the user's choice about opening at login with the login item's state.
 */
#include "core/sessions/app_run.h"

#include <cmath>
#include <limits>

#include "core/foundation/raw_enum.h"

namespace quillmoor {

using json::ObjectReader;
using json::put;

namespace {

constexpr std::array<const char*, 2> kExitRaw{"quit", "system"};
constexpr std::array<const char*, 2> kAppRunChoiceRaw{"openAtLogin", "notNow"};

}  // namespace

QString toRaw(AppRun::Exit exit) {
    return raw_enum::toRaw(kExitRaw, exit);
}

std::optional<AppRun::Exit> appRunExitFromRaw(QStringView raw) {
    return raw_enum::fromRaw<AppRun::Exit>(kExitRaw, raw);
}

json::Result<AppRun::Exit> decodeJson(const json::Value& value, std::type_identity<AppRun::Exit>) {
    return raw_enum::decode<AppRun::Exit>(kExitRaw, value, "exit");
}

AppRun AppRun::started(qint32 pid, qint64 boot, double startedAt, QString osVersion, bool hint) {
    AppRun run;
    run.pid = pid;
    run.boot = boot;
    run.startedAt = startedAt;
    // The start counts as the first heartbeat, so findings can measure a gap even for a run that
    // recorded no later one.
    run.heartbeat = startedAt;
    run.osVersion = std::move(osVersion);
    run.hint = hint;
    return run;
}

QString AppRun::path(const QString& home) {
    if (home.endsWith(u'/'))
        return home + relativePath;
    return home + u'/' + relativePath;
}

json::Result<AppRun> AppRun::fromJson(const json::Value& value) {
    ObjectReader r(value);
    AppRun run;
    const qint64 pid = r.required<qint64>(u"pid");
    // The range is judged only if reading has succeeded so far. Without this check the cast below
    // would wrap: 4294967297 would become pid 1.
    if (!r.failed() && (pid < std::numeric_limits<qint32>::min() || pid > std::numeric_limits<qint32>::max())) {
        r.fail(value.error(json::DecodeError::Kind::dataCorrupted,
                           QStringLiteral("pid %1 does not fit 32 bits").arg(pid)));
    }
    run.pid = static_cast<qint32>(pid);
    run.boot = r.required<qint64>(u"boot");
    run.startedAt = r.required<double>(u"startedAt");
    run.heartbeat = r.required<double>(u"heartbeat");
    run.exit = r.optional<Exit>(u"exit");
    run.osVersion = r.required<QString>(u"osVersion");
    run.hint = r.required<bool>(u"hint");
    return r.finish(std::move(run));
}

QJsonValue AppRun::toJson() const {
    QJsonObject o;
    put(o, QLatin1StringView("pid"), qint64(pid));
    put(o, QLatin1StringView("boot"), boot);
    put(o, QLatin1StringView("startedAt"), startedAt);
    put(o, QLatin1StringView("heartbeat"), heartbeat);
    // The key is left out while no exit is recorded, and fromJson reads it as optional; findings
    // needs that absence to report a crash.
    if (exit)
        put(o, QLatin1StringView("exit"), toRaw(*exit));
    put(o, QLatin1StringView("osVersion"), osVersion);
    put(o, QLatin1StringView("hint"), hint);
    return o;
}

std::optional<AppRun> AppRun::decode(const std::optional<QByteArray>& bytes) {
    if (!bytes)
        return std::nullopt;
    auto run = json::decode<AppRun>(*bytes, json::KeyStyle::Exact);
    // Unreadable bytes count as no earlier run, for which findings reports nothing.
    if (!run)
        return std::nullopt;
    return std::move(*run);
}

QByteArray AppRun::encoded() const {
    // JSON has no form for infinities or not-a-number; a record holding one is not written.
    if (!std::isfinite(startedAt) || !std::isfinite(heartbeat))
        return {};
    return json::toBytes(toJson());
}

QList<AppRun::Finding> AppRun::findings(const std::optional<AppRun>& previous, qint64 boot, double now,
                                        const QString& osVersion) {
    QList<Finding> found;
    if (!previous)
        return found;
    // A different boot means the machine itself went down, which is no crash of ours.
    // A boot time of 0 is unknown: two unknowns are not the same boot.
    const double gap = now - previous->heartbeat;
    const bool sameBoot = boot != 0 && previous->boot == boot;
    // A heartbeat at 1000 and `now` at 1600 give a gap of 600. The finite check matters for an
    // infinite `now`, which would pass the comparison.
    if (!previous->exit && sameBoot && std::isfinite(gap) && gap >= shortestReportedGap)
        found.append(Finding::crashed(gap));
    // Tested apart from the crash, so one call can report both, crash first. Any difference in the
    // version text counts.
    if (!previous->osVersion.isEmpty() && previous->osVersion != osVersion)
        found.append(Finding::macOSUpdated(previous->osVersion, osVersion));
    return found;
}

// --- LoginItemWatch ---

std::optional<LoginItemWatch::Problem> LoginItemWatch::problem(std::optional<Choice> choice, State state) {
    // No choice and notNow both differ from openAtLogin, so an item that is off is a problem only
    // after the user asked for it.
    if (choice != Choice::openAtLogin)
        return std::nullopt;
    switch (state) {
    case State::enabled:
        return std::nullopt;
    case State::requiresApproval:
        return Problem::awaitingApproval;
    case State::notRegistered:
    case State::notFound:
        return Problem::turnedOff;
    }
    return std::nullopt;
}

std::optional<LoginItemWatch::Choice> LoginItemWatch::backfill(std::optional<Choice> choice, State state) {
    // A recorded choice stands even when the state disagrees, which leaves the disagreement for
    // problem() to report.
    if (choice)
        return choice;
    // Only an enabled item implies a choice; other states leave it open and are not taken as
    // notNow.
    if (state == State::enabled)
        return Choice::openAtLogin;
    return std::nullopt;
}

QString toRaw(LoginItemWatch::Choice choice) {
    return raw_enum::toRaw(kAppRunChoiceRaw, choice);
}

std::optional<LoginItemWatch::Choice> loginItemChoiceFromRaw(QStringView raw) {
    return raw_enum::fromRaw<LoginItemWatch::Choice>(kAppRunChoiceRaw, raw);
}

}  // namespace quillmoor
