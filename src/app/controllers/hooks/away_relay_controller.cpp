/*
 * Keeps an empty presence file on disk while the controller runs, the relay is on and the screen
 * is unlocked, and raises reminders for sessions that wait for the user. Lock changes arrive
 * through `screen`, which updates the file and the reminder state and then calls `evaluate`.
 * `evaluate` reads the sessions, sends what is due and lets `schedule` arm a check that calls it
 * again. Reminders need the `start` that takes a watch; the plain one serves the file alone.
 */
#include "app/controllers/hooks/away_relay_controller.h"

#include <cmath>

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <QtCore/QDateTime>

#include <QtCore/QCoreApplication>

#include "app/platform/session_presence.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/hooks/away_relay.h"

namespace quillmoor {

namespace {
Q_LOGGING_CATEGORY(lcAwayRelay, "app.quillmoor.Presence")
}

// Created on the first call and never deleted, so the reference stays valid until the process ends
// and no destructor runs at exit.
AwayRelayController& AwayRelayController::shared() {
    static AwayRelayController* controller =
        new AwayRelayController(Preferences(), [] { return SessionPresence::system(); });
    return *controller;
}

AwayRelayController::AwayRelayController(Preferences defaults, PresenceSource source, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_source(std::move(source)) {}

AwayRelayController::~AwayRelayController() = default;

QString AwayRelayController::file() const {
    return AwayRelay::path(paths::home());
}

// A setting that was never stored counts as off here, while `reminderOn` counts it as on.
bool AwayRelayController::relayOn() const {
    return m_defaults.boolean(QString::fromLatin1(kRelayKey)).value_or(false);
}

bool AwayRelayController::reminderOn() const {
    return m_defaults.boolean(QString::fromLatin1(kReminderKey)).value_or(true);
}

void AwayRelayController::setReminderOn(bool on) {
    m_defaults.setValue(kReminderKey, on);
    evaluate();
}

// The choice is stored even while stopped; the file then waits for `start`, which reads the
// setting again.
void AwayRelayController::setRelay(bool on) {
    m_defaults.setValue(kRelayKey, on);
    if (m_running)
        setFile(on && !m_locked);
}

double AwayRelayController::reminderNow() const {
    return m_watch && m_watch->now ? m_watch->now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void AwayRelayController::start(ReminderWatch watch) {
    // Checked before the watch is assigned, so a second start does not replace the watch of a
    // running controller.
    if (m_running)
        return;
    m_watch = std::move(watch);
    start();
}

void AwayRelayController::start() {
    if (m_running)
        return;
    m_running = true;
    // `stop` raises the counter, so a lock report from an earlier run is dropped: a handler
    // connected at 0 finds 1 and does nothing. `m_running` alone would let it through after a
    // restart.
    const quint64 generation = m_generation;
    // The desktop reports a lock as it happens; at launch the user has just started the
    // app in their session, so it counts as unlocked until told otherwise.
    m_locked = false;
    if (m_source) {
        m_presence = m_source();
        if (m_presence)
            connect(m_presence.get(), &SessionPresence::awayChanged, this, [this, generation](bool away) {
                if (generation == m_generation)
                    screen(away);
            });
    }
    m_reminder.setPresent(!m_locked, reminderNow());
    setFile(relayOn() && !m_locked);
    evaluate();
}

// Removes the file whatever the relay setting says, and replaces the reminder state, so a later
// start begins without the waiting times of this run.
void AwayRelayController::stop() {
    m_running = false;
    ++m_generation;
    m_presence.reset();
    schedule(std::nullopt);
    m_watch.reset();
    m_reminder = WaitingReminder(std::nullopt);
    setFile(false);
}

void AwayRelayController::screen(bool locked) {
    if (!m_running)
        return;
    m_locked = locked;
    if (relayOn())
        setFile(!locked);
    m_reminder.setPresent(!locked, reminderNow());
    evaluate();
}

void AwayRelayController::setFile(bool present) {
    const QString path = file();
    if (present) {
        // `exists` follows links, so a link to a missing file counts as absent and goes on to the
        // write below, where a failure gets its own message.
        if (QFileInfo::exists(path))
            return;
        PrivateFiles::sweepLeftovers(path);
        if (!PrivateFiles::makePrivateFolder(QFileInfo(path).path()) || !PrivateFiles::write(QByteArray(), path)) {
            // A link (say into a dotfiles folder) that leads nowhere is not replaced: what it
            // names stays the user's. Say so, rather than a bare failure.
            if (QFileInfo(path).isSymLink())
                qCWarning(lcAwayRelay, "Presence file not updated: %s is a link that leads to no file; it is left "
                                      "as it is. Remove the link so the app can keep the file.",
                          qPrintable(path));
            else
                qCWarning(lcAwayRelay, "Presence file not updated: %s", qPrintable(u"could not write " + path));
        }
        return;
    }
    if (!PrivateFiles::remove(path))
        qCWarning(lcAwayRelay, "Presence file not updated: %s", qPrintable(u"could not remove " + path));
}

void AwayRelayController::evaluate() {
    if (!m_running)
        return;
    if (m_watch) {
        const double now = reminderNow();
        // Stays empty when reminders are off or no session source is set; the update below then
        // gets an empty map, so sessions known before no longer count as waiting.
        std::optional<QList<CodexThread>> sessions;
        if (reminderOn() && m_watch->sessions)
            sessions = m_watch->sessions();
        // A session listed twice keeps its earlier waiting time.
        QHash<QString, double> waiting;
        for (const CodexThread& thread : sessions.value_or(QList<CodexThread>{})) {
            if (thread.status != u"waiting")
                continue;
            const auto known = waiting.constFind(thread.id);
            if (known == waiting.constEnd() || thread.updatedAt < *known)
                waiting.insert(thread.id, thread.updatedAt);
        }
        m_reminder.update(waiting);
        // A watch without a `quiet` function counts as always quiet. Quiet also leaves no check
        // armed, so when it ends, the next evaluation has to come from another call.
        const bool quiet = !m_watch->quiet || m_watch->quiet(now);
        for (const QString& id : m_reminder.due(now, quiet)) {
            for (const CodexThread& thread : *sessions) {
                if (thread.id != id)
                    continue;
                // A missing or unknown agent name is treated as Codex, both in the title and in
                // the event.
                const std::optional<Agent> agent = agentFromRaw(thread.agent.value_or(QString()));
                const Agent named = agent.value_or(Agent::codex);
                const QString name = named == Agent::claude     ? QStringLiteral("Claude")
                                     : named == Agent::opencode ? QStringLiteral("OpenCode")
                                                                : QStringLiteral("Codex");
                QuillmoorEvent event;
                // The whole second keeps repeated reminders for one session apart: session `s1` at
                // 1700.8 gives `reminder:s1:1700`.
                event.id = u"reminder:" + id + u':' + QString::number(qint64(std::floor(now)));
                event.kind = QuillmoorEventKind::needsAttention;
                event.threadID = id;
                //: A reminder that an agent's session has waited for the user; %1 is the agent.
                event.title = QCoreApplication::translate("Quillmoor", "%1 still needs you").arg(name);
                event.detail = thread.title;
                event.occurredAt = now;
                event.agent = named;
                if (m_watch->remind)
                    m_watch->remind(event);
                // One event per due id, even if the session is listed twice; the first entry
                // supplies the title and agent.
                break;
            }
        }
        schedule(quiet ? std::nullopt : m_reminder.nextDue());
    }
    Q_EMIT evaluated();
}

// Keeps a pending check for the same moment; none while quiet or nothing is due.
void AwayRelayController::schedule(std::optional<double> at) {
    if (m_check && at == m_checkAt)
        return;
    m_check.reset();
    m_checkAt = at;
    if (!at || !m_watch || !m_watch->timers)
        return;
    // A moment already past gives a wait of zero: due at 50 with the clock at 53 is -3, raised to
    // 0.
    m_check = m_watch->timers->after(std::max(0.0, *at - reminderNow()), [this] {
        // Both are cleared before evaluating. Otherwise, if the next due moment were the same one,
        // `schedule` would take the check that has just fired for a pending one and arm nothing.
        m_check.reset();
        m_checkAt.reset();
        evaluate();
    });
}

}  // namespace quillmoor

#include "moc_away_relay_controller.cpp"
