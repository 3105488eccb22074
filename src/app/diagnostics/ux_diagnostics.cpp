/*
 * Turns a list of session states into a complete snapshot and loads it, with sample machines and
 * metric cards, into a store. The snapshot is edited as JSON and sent through the ordinary
 * decoder, so a sample the decoder refuses ends the check before it reaches a view. Session times
 * are offsets from the clock at the moment of the call, so their ages come out alike on each run.
 * Loading also empties the notices, so a caller that wants some makes them from the loaded
 * sessions and sets them afterwards.
 */
#include "app/diagnostics/ux_diagnostics.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"

using namespace Qt::StringLiterals;

namespace quillmoor::QuillmoorUXDiagnostics {

namespace {

// Seconds since the Unix epoch, with the milliseconds kept as the fraction; session and notice
// times are both counted back from it.
double uxFixtureNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

const QStringList& uxFixtureTitles() {
    static const QStringList titles{u"Quillmoor notification center"_s, u"Supplier checkout"_s, u"Terrain lighting"_s,
                                    u"Release checks"_s, u"Usage attribution"_s, u"Billing alerts"_s};
    return titles;
}

// The two wordings go with the agent: snapshotFrom() makes even positions claude and odd ones
// codex. A state other than working or waiting gets the finished sentence, whatever the position.
QString uxFixtureActivity(ThreadState state, bool even) {
    switch (state) {
    case ThreadState::working:
        return even ? u"Running a command"_s : u"Editing files"_s;
    case ThreadState::waiting:
        return even ? u"Asked you a question: ship the redesign behind a flag, or replace the panel outright?"_s
                    : u"Waiting for your approval to run the database migration"_s;
    default:
        return u"Done. The release is live and the smoke checks passed."_s;
    }
}

}  // namespace

Snapshot snapshot(const QList<ThreadState>& states, bool longNames) {
    return snapshotFrom(Snapshot::demo(), states, longNames);
}

Snapshot snapshotFrom(const Snapshot& demo, const QList<ThreadState>& states, bool longNames) {
    // Editing the JSON keeps the demo's other fields as they are; only the keys inserted below
    // change.
    QJsonObject document = demo.toJson().toObject();
    QJsonObject codex = document.value("codex"_L1).toObject();
    const QJsonArray templates = codex.value("threads"_L1).toArray();
    // Every session is a copy of a demo one; without any there is nothing to copy.
    if (templates.isEmpty())
        ModuleDiagnostics::fail(u"The demo snapshot has no sample sessions."_s);

    // Read once, so the sessions share one reference time and their spacing is exact.
    const double now = uxFixtureNow();
    QJsonArray threads;
    qint64 working = 0;
    qint64 waiting = 0;
    for (qsizetype i = 0; i < states.size(); ++i) {
        const ThreadState state = states.at(i);
        const bool even = i % 2 == 0;
        // Templates are reused in turn: with two of them, the third session copies the first
        // again. The copy is then given its own values, and the template array stays untouched.
        QJsonObject thread = templates.at(i % templates.size()).toObject();
        // The index is padded to the twelve digits of a UUID's last group, so position 3 ends in
        // 000000000003. Copies of one template would otherwise share an id.
        thread.insert("id"_L1, u"10000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0')));
        thread.insert("agent"_L1, even ? u"claude"_s : u"codex"_s);
        // Only claude sessions carry a link. One copied from the template has to be removed from a
        // codex session, or it would point to a session of the other agent.
        if (even)
            thread.insert("link"_L1, u"claude://code/cse_fixture%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        else
            thread.remove("link"_L1);
        // Titles repeat after six sessions and projects after three, so identify a session by its
        // id, not by its title.
        QString title = uxFixtureTitles().at(i % uxFixtureTitles().size());
        if (longNames)
            title += u" — checking every native control, long source name, and return path"_s;
        thread.insert("title"_L1, title);
        static const QStringList projects{u"website"_s, u"mobile-app"_s, u"api"_s};
        thread.insert("project"_L1, projects.at(i % projects.size()));
        thread.insert("status"_L1, toRaw(state));
        thread.insert("activity"_L1, uxFixtureActivity(state, even));
        // Position 0 is 45 seconds old, position 1 is 185 and position 2 is 325, so the list runs
        // from newest to oldest.
        thread.insert("updatedAt"_L1, now - double(140 * i + 45));
        // The template's last output is a fixed moment of the demo file: kept, a working
        // session would read as silent once that moment is ten minutes old.
        thread.insert("lastOutputAt"_L1, now - double(140 * i + 45));
        threads.append(thread);
        working += state == ThreadState::working ? 1 : 0;
        waiting += state == ThreadState::waiting ? 1 : 0;
    }
    // toArray() and toObject() handed out copies, so the edited parts go back from the inside out:
    // the list and its counts into codex, then codex into the document.
    codex.insert("threads"_L1, threads);
    codex.insert("working"_L1, working);
    codex.insert("waiting"_L1, waiting);
    document.insert("codex"_L1, codex);

    auto decoded = Snapshot::decode(QJsonDocument(document).toJson(QJsonDocument::Compact));
    // fail() throws, so the dereference below is reached only with a decoded snapshot.
    if (!decoded)
        ModuleDiagnostics::fail(describe(decoded.error()));
    return std::move(*decoded);
}

QList<ListedMachine> sampleMachines(bool longNames) {
    ListedMachine mac;
    mac.id = u"mac"_s;
    mac.name = longNames ? u"Nora’s MacBook Pro with a very long descriptive name"_s : u"This computer"_s;
    mac.os = u"macos"_s;
    mac.isLocal = true;
    mac.online = true;
    mac.cpuPercent = 12;
    mac.memoryPercent = 58;
    mac.detail = u"Local readings on this computer"_s;

    ListedMachine studio;
    // This id is also the destination prepare() selects; change the two together.
    studio.id = u"fixture-host"_s;
    studio.name = u"Studio"_s;
    studio.os = u"linux"_s;
    studio.address = u"100.64.0.2"_s;
    studio.online = true;
    studio.cpuPercent = 42;
    studio.memoryPercent = 65;
    studio.temperature = 61;
    studio.detail = u"Sample SSH source"_s;
    studio.sshDestination = u"fixture-host"_s;

    ListedMachine offline;
    offline.id = u"offline"_s;
    offline.name = u"Workstation"_s;
    offline.os = u"linux"_s;
    offline.address = u"100.64.0.3"_s;
    offline.detail = u"Offline in Tailscale"_s;
    offline.sshDestination = u"workstation"_s;

    ListedMachine phone;
    phone.id = u"phone"_s;
    phone.name = u"iPhone"_s;
    phone.os = u"ios"_s;
    phone.address = u"100.64.0.4"_s;
    phone.online = true;
    phone.detail = u"Tailscale reachability; no SSH readings"_s;

    return {mac, studio, offline, phone};
}

// One card not connected, one with a value and one that failed. The two without a reading have no
// time and lead to the settings page. The numbers in the ids match the projects of
// signalsConfiguration().
QList<SignalCard> sampleCards() {
    const auto card = [](QString id, QString title, QString value, QString detail, QUrl url, QString severity,
                         std::optional<double> updatedAt) {
        SignalCard made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.value = std::move(value);
        made.detail = std::move(detail);
        made.symbol = u"person.2"_s;
        made.url = std::move(url);
        made.severity = std::move(severity);
        made.updatedAt = updatedAt;
        made.kind = u"mixpanel"_s;
        return made;
    };
    return {
        card(u"mixpanel-1001"_s, u"Website"_s, u"Connect"_s, u"Add your Mixpanel service account."_s,
             SignalsMonitor::settingsURL(), u"unknown"_s, std::nullopt),
        card(u"mixpanel-1002"_s, u"Mobile app"_s, u"28"_s, u"Unique users · past 24 hours"_s,
             QUrl(u"https://eu.mixpanel.com/project/1002/app/insights"_s), u"calm"_s, 1'790'000'000.0),
        card(u"mixpanel-1003"_s, u"API"_s, u"Unavailable"_s, u"Mixpanel could not be reached."_s,
             SignalsMonitor::settingsURL(), u"unknown"_s, std::nullopt),
    };
}

void prepare(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames) {
    store.setDemoMode(true);
    store.setDestination(u"fixture-host"_s);
    // Received as a sample (the store's own clock marks it); a self-check store sends
    // nothing on, writes no file and raises no notice for it.
    store.receive(snapshot(states, longNames), std::nullopt);
    // The self-check setters below change nothing on a store that is not a self-check's.
    store.setDiagnosticMusic(std::nullopt);
    store.setDiagnosticVoiceError(std::nullopt);
    // Drops the notices of an earlier call, which would refer to sessions that have just been
    // replaced.
    store.setDiagnosticEvents(QList<QuillmoorEvent>{});
    store.setExpanded(true);
    store.resetNavigation();
    // The recorder is changed directly and not through a setter of the store, so the self-check
    // condition has to be tested here.
    if (store.diagnosticsOnly()) {
        store.screenRecording().setState(ScreenRecordingState::idle());
        store.screenRecording().setTimelapse(std::nullopt);
    }
    store.setDiagnosticMachines(sampleMachines(longNames));
    store.setDiagnosticSignals(sampleCards());
}

// The age follows the position in the list passed in, not in the snapshot: the first notice is 240
// seconds old, the second 840. A session's state is not looked at, so callers pass only those that
// should read as finished. Ids restart at 0 on each call, so two results joined together would
// repeat them.
QList<QuillmoorEvent> finishedEvents(const QList<CodexThread>& sessions) {
    const double now = uxFixtureNow();
    QList<QuillmoorEvent> events;
    events.reserve(sessions.size());
    for (qsizetype k = 0; k < sessions.size(); ++k) {
        const CodexThread& session = sessions.at(k);
        const Agent agent = session.kind();
        QuillmoorEvent event;
        event.id = u"fixture-finished-%1"_s.arg(k);
        event.kind = QuillmoorEventKind::completed;
        event.threadID = session.id;
        event.title = agentName(agent) + u" finished"_s;
        event.occurredAt = now - double(600 * k + 240);
        event.agent = agent;
        events.append(event);
    }
    return events;
}

}  // namespace quillmoor::QuillmoorUXDiagnostics
