#include "app/approvals/approval_center.h"

#include <cmath>

#include <QtCore/QCoreApplication>

#include "app/sources/live_sources.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

ApprovalCenter& ApprovalCenter::shared() {
    static ApprovalCenter center;
    return center;
}

void ApprovalCenter::start(QuillmoorStore& store) {
    m_store = &store;
}

void ApprovalCenter::stop() {
    m_store = nullptr;
}

void ApprovalCenter::autoApprove(QuillmoorStore&) {
    // Nothing is waiting until the request watcher exists.
}

void ApprovalCenter::setLocal(QList<PendingApproval> requests) {
    if (requests == m_local)
        return;
    m_local = std::move(requests);
    Q_EMIT changed();
}

void ApprovalCenter::setYolo(bool on) {
    if (on == m_yolo)
        return;
    m_yolo = on;
    Q_EMIT changed();
}

QList<PendingApproval> ApprovalCenter::waiting(const QuillmoorStore& store, double at) const {
    QList<PendingApproval> remote;
    double remoteNow = at;
    const std::optional<Snapshot>& snapshot = store.snapshot();
    const LiveSources& live = store.live();
    if (!store.demoMode() && store.hasRemoteApprovals() && snapshot && snapshot->approvals && store.online(at) &&
        live.remote() && live.freshness().isLive(*live.remote(), at)) {
        remote = snapshot->approvals->items;
        // The remote machine's clock: its sample time plus the time since it arrived.
        if (const std::optional<double> received = store.lastReceived())
            remoteNow = snapshot->sampledAt + (at - *received);
    }
    return m_queue.visible(remote, remoteNow, m_local, at);
}

std::optional<PendingApproval> ApprovalCenter::current(const QuillmoorStore& store) const {
    const QList<PendingApproval> requests = waiting(store, store.environment().now());
    if (requests.isEmpty())
        return std::nullopt;
    return requests.first();
}

void ApprovalCenter::panelOpened(const QuillmoorStore& store, const std::optional<PendingApproval>& arming) {
    m_uptime = store.environment().uptime;
    m_arming.disarm();
    m_arming.show(waiting(store, store.environment().now()), m_uptime());
    if (arming)
        m_arming.arm(arming->id);
    refreshArmed();
}

void ApprovalCenter::refreshArmed() {
    if (m_armingTimer)
        m_armingTimer->stop();
    const auto& armed = m_arming.armed();
    if (!armed || !m_uptime)
        return;
    const double left = armed->eligibleAt - m_uptime();
    if (!(left > 0))
        return;
    if (!m_armingTimer) {
        m_armingTimer = new QTimer(QCoreApplication::instance());
        m_armingTimer->setSingleShot(true);
        QObject::connect(m_armingTimer, &QTimer::timeout, this, [this] {
            if (armedReady)
                armedReady();
        });
    }
    m_armingTimer->start(int(std::ceil(left * 1000.0)));
}

}  // namespace quillmoor
