/*
 * Keeps the machine list fresh through a chain of asynchronous readings: this computer's metrics,
 * then the ssh aliases together with the tailnet inventory, then the list made from them, then one
 * remote reading per reachable machine. Polling and refresh() both enter through update(), which
 * lets one update run at a time, and endUpdate() closes it. Each run belongs to a generation that
 * stop() ends, and the steps check it before they change the list.
 */
#include "app/controllers/machines/machines_monitor.h"

#include <algorithm>

#include <QtCore/QDateTime>
#include <QtCore/QMetaObject>
#include <QtCore/QSysInfo>

#include "app/controllers/machines/machines_worker.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

MachinesMonitor::MachinesMonitor(MachinesMonitorEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    // A timer source from the environment is only borrowed and must outlive its use here;
    // otherwise m_ownTimers holds the default.
    if (m_environment.timers) {
        m_timers = m_environment.timers;
    } else {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_timers = m_ownTimers.get();
    }
    m_hostName = m_environment.hostName.isEmpty() ? QSysInfo::machineHostName() : m_environment.hostName;
    // One entry made from the host name stands in the list until the first update publishes.
    m_machines = {ListedMachine::seed(m_hostName)};
    if (m_environment.readings)
        m_readings = std::move(m_environment.readings);
    else
        m_readings = std::make_unique<MachinesWorker>();
}

MachinesMonitor::~MachinesMonitor() = default;

// In seconds, since kInterval is added to these times; a replacement clock must use the same unit.
double MachinesMonitor::now() const {
    if (m_environment.now)
        return m_environment.now();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Does nothing while polling already runs. A generation opened by an earlier refresh() is reused,
// so that refresh goes on undisturbed.
void MachinesMonitor::start() {
    if (m_polling)
        return;
    if (!m_generation)
        m_generation = ++m_lastGeneration;
    // Opening the panel again soon after a list does not read again at once.
    const double delay = m_updatedAt ? std::max(0.0, *m_updatedAt + kInterval - now()) : 0.0;
    // For a list published at 100 with the 15 s interval, a start at 106 waits 9 s and one at 120
    // reads at once.
    m_polling = true;
    // The run number tells this polling from earlier ones: after stop() and start(), a callback of
    // the old cycle carries a lower number and schedules nothing.
    const quint64 run = ++m_pollRun;
    m_pollWait = m_timers->after(delay, [this, run] { pollCycle(run); });
}

void MachinesMonitor::pollCycle(quint64 run) {
    if (!m_polling || run != m_pollRun || !m_generation)
        return;
    // 15 s from the end of one update to the start of the next, not a fixed rate.
    update(*m_generation, [this, run] {
        // Checked again because polling may have stopped, or been started anew, while the update
        // was under way.
        if (m_polling && run == m_pollRun)
            m_pollWait = m_timers->after(kInterval, [this, run] { pollCycle(run); });
    });
}

// Ignored while another refresh or any update is open. It works without polling too, opening a
// generation if none exists.
void MachinesMonitor::refresh() {
    if (m_refreshTask || m_refreshingGeneration)
        return;
    if (!m_generation)
        m_generation = ++m_lastGeneration;
    const quint64 generation = *m_generation;
    // Set before update(), which may call back before it returns.
    m_refreshTask = true;
    update(generation, [this, generation] {
        // After a stop() the flag is left alone: stop() has cleared it already, and a refresh of a
        // newer generation may have set it again.
        if (current(generation))
            m_refreshTask = false;
    });
}

// The list and m_updatedAt survive, so the next start() can still work out its delay. An open
// update is not closed here; its outstanding answers do that through endUpdate().
void MachinesMonitor::stop() {
    const std::optional<quint64> remembered = std::exchange(m_generation, std::nullopt);
    m_polling = false;
    ++m_pollRun;
    m_pollWait.reset();
    m_refreshTask = false;
    // Comes last, so that an answer failed as cancelled by this call already finds the generation
    // ended.
    if (remembered)
        m_readings->stop(*remembered);
}

void MachinesMonitor::publish(QList<ListedMachine> machines) {
    if (machines == m_machines)
        return;
    m_machines = std::move(machines);
    // This signal covers readings still waiting to be announced, and the call queued for them
    // finds the flag down and stays silent. When the list is unchanged the early return leaves the
    // flag, so that call still emits.
    m_readingsUnannounced = false;
    Q_EMIT machinesChanged();
}

void MachinesMonitor::announceReadings() {
    // A large tailnet's readings come in bursts: each is applied at once, but whoever
    // copies and compares the whole list does so once per turn, not once per reading.
    if (m_readingsUnannounced)
        return;
    m_readingsUnannounced = true;
    // Queued with this object as context, so Qt drops the call if the monitor is destroyed first.
    // Forty readings applied before it runs give one signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_readingsUnannounced)
                return;
            m_readingsUnannounced = false;
            Q_EMIT machinesChanged();
        },
        Qt::QueuedConnection);
}

// Every path of an update that was let in must end here, once. Otherwise m_refreshingGeneration
// stays set, later updates are turned away, and polling never schedules its next cycle.
void MachinesMonitor::endUpdate(quint64 generation, const std::function<void()>& finished) {
    // Cleared before finished() runs, so that the callback finds the way free for another update.
    if (m_refreshingGeneration == generation)
        m_refreshingGeneration.reset();
    if (finished)
        finished();
}

void MachinesMonitor::update(quint64 generation, std::function<void()> finished) {
    // An update turned away still calls finished(), without reading anything; a poll cycle then
    // waits out its interval and tries again.
    if (!current(generation) || m_refreshingGeneration) {
        finished();
        return;
    }
    m_refreshingGeneration = generation;
    m_readings->localMetrics([this, generation, finished = std::move(finished)](const MachineMetrics& local) {
        afterLocal(generation, local, finished);
    });
}

void MachinesMonitor::afterLocal(quint64 generation, const MachineMetrics& local, std::function<void()> finished) {
    if (!current(generation)) {
        endUpdate(generation, finished);
        return;
    }
    // The aliases and the status are asked for together; the update goes on once both came.
    struct Both {
        // Empty means "not answered yet", which differs from an answer holding no aliases or an
        // error.
        std::optional<QList<MachineSSHAlias>> aliases;
        std::optional<std::expected<TailnetInventory, MachinesError>> inventory;
    };
    auto both = std::make_shared<Both>();
    // Runs after each of the two answers, in whichever order they come; the first finds the other
    // missing and returns, the second carries the update on.
    auto proceed = [this, generation, local, both, finished = std::move(finished)] {
        if (both->aliases && both->inventory)
            afterInventory(generation, local, *both->inventory, *both->aliases, finished);
    };
    m_readings->sshAliases([both, proceed](QList<MachineSSHAlias> aliases) {
        both->aliases = std::move(aliases);
        proceed();
    });
    m_readings->inventory(generation, [both, proceed](const std::expected<TailnetInventory, MachinesError>& inventory) {
        both->inventory = inventory;
        proceed();
    });
}

void MachinesMonitor::afterInventory(quint64 generation, const MachineMetrics& local,
                                  const std::expected<TailnetInventory, MachinesError>& inventory,
                                  const QList<MachineSSHAlias>& aliases, std::function<void()> finished) {
    // A cancelled reading says nothing about the tailnet, so the list stays as it is.
    if (!inventory && inventory.error() == MachinesError::cancelled) {
        endUpdate(generation, finished);
        return;
    }
    if (!current(generation)) {
        endUpdate(generation, finished);
        return;
    }
    // Other errors still give a list, made from the present one and the new local metrics, and the
    // update goes on to the remote readings.
    if (!inventory) {
        afterList(generation, MachineList::withoutTailnet(m_machines, local, m_hostName), std::move(finished));
        return;
    }
    // The overrides are asked for at each update, so a change shows in the next list made.
    MachineListRequest request{*inventory, aliases,
                             m_environment.overrides ? m_environment.overrides() : QHash<QString, QString>(), local,
                             m_hostName};
    // A large tailnet takes a while to sort out: the worker makes the list off the GUI thread.
    m_readings->machineList(
        generation, std::move(request),
        [this, generation, finished = std::move(finished)](
            const std::expected<QList<ListedMachine>, MachinesError>& machines) {
            // Any failure to make the list keeps the old one and leaves m_updatedAt alone, not
            // just a cancelled run.
            if (!machines || !current(generation)) {
                endUpdate(generation, finished);
                return;
            }
            afterList(generation, *machines, finished);
        });
}

void MachinesMonitor::afterList(quint64 generation, QList<ListedMachine> machines, std::function<void()> finished) {
    // Readings of earlier updates are not carried over: a peer shows "fetching" until its
    // new reading arrives.
    publish(std::move(machines));
    // Set even if the list came out unchanged, and before the remote readings: start() counts from
    // here, while the polling interval counts from the end of the whole update.
    m_updatedAt = now();
    readRemotes(generation, std::move(finished));
}

// Read afresh for each update, up to kScriptLimit. Without a result no machine is asked, but the
// list is still shown.
std::optional<QByteArray> MachinesMonitor::loadScript() const {
    const QString path = m_environment.scriptPath.isEmpty()
                             ? paths::resourcesDirectory() + QStringLiteral("/quillmoor_machine_metrics.py")
                             : m_environment.scriptPath;
    const auto bytes = PrivateFiles::read(path, kScriptLimit);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}

void MachinesMonitor::readRemotes(quint64 generation, std::function<void()> finished) {
    const std::optional<QByteArray> script = loadScript();
    // A copy, since the answers change m_machines while the requests are being sent out.
    QList<ListedMachine> targets;
    if (script) {
        for (const ListedMachine& machine : std::as_const(m_machines)) {
            if (!machine.isLocal && machine.online && machine.sshDestination)
                targets.append(machine);
        }
    }
    if (targets.isEmpty()) {
        endUpdate(generation, finished);
        return;
    }
    struct Pending {
        qsizetype remaining = 0;
        bool over = false;
    };
    auto pending = std::make_shared<Pending>();
    // The full count is in place before the first request, so an answer given at once cannot bring
    // it to zero early. With three targets it goes 3, 2, 1, 0, and the third answer ends the
    // update.
    pending->remaining = targets.size();
    for (const ListedMachine& target : std::as_const(targets)) {
        m_readings->remoteMetrics(
            *target.sshDestination, *script, generation,
            [this, generation, finished, pending, id = target.id](const std::expected<MachineMetrics, MachinesError>& reading) {
                // Keeps the ending single: if a run of three is stopped after one answer, the
                // second ends the update and the third is dropped here.
                if (pending->over)
                    return;
                if (!current(generation)) {
                    // A stopped run: later readings are dropped, nothing changes.
                    pending->over = true;
                    endUpdate(generation, finished);
                    return;
                }
                // Found by id, as no position in the list is held between request and answer. A
                // failed reading is passed on as an empty one.
                const auto entry = std::ranges::find(m_machines, id, &ListedMachine::id);
                if (entry != m_machines.end()) {
                    *entry = MachineList::withReading(
                        *entry, reading ? std::optional<MachineMetrics>(*reading) : std::nullopt);
                    announceReadings();
                }
                // Counted even when the reading failed or its machine is no longer listed;
                // otherwise the update would never end.
                if (--pending->remaining == 0) {
                    pending->over = true;
                    endUpdate(generation, finished);
                }
            });
    }
}

}  // namespace quillmoor

#include "moc_machines_monitor.cpp"
