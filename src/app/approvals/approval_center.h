#pragma once

// The app-wide approval center: watches the approval hand-off folder while started
// and answers eligible requests. The store starts it, stops it and asks it to answer
// automatically after every live snapshot.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include "core/approvals/approval_queue.h"
#include "core/approvals/card_arming.h"
#include "core/approvals/pending_approval.h"

namespace quillmoor {

class QuillmoorStore;

class ApprovalCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApprovalCenter)

public:
    static ApprovalCenter& shared();

    void start(QuillmoorStore& store);
    // Stops watching and forgets the store.
    void stop();
    // Answers eligible waiting requests automatically when automatic approval is on.
    void autoApprove(QuillmoorStore& store);

    bool running() const { return m_store != nullptr; }

    // The requests waiting for `store` at `at` (seconds since 1970), as the approval
    // queue shows them: this machine's, plus those of the store's latest snapshot while
    // the store is live on a remote source that reports approvals (not in demo mode).
    QList<PendingApproval> waiting(const QuillmoorStore& store, double at) const;

    // The first request waiting now, if any.
    std::optional<PendingApproval> current(const QuillmoorStore& store) const;
    // The panel opened: the requests now on screen count as shown from now, and
    // `arming`, when given, is armed.
    void panelOpened(const QuillmoorStore& store, const std::optional<PendingApproval>& arming);
    // Schedules the arming timer for the time left until the armed card may be answered.
    void refreshArmed();
    // Which request keyboard answers go to; times are on the uptime clock.
    ApprovalArming& arming() { return m_arming; }
    const ApprovalArming& arming() const { return m_arming; }
    // Called once the armed card may be answered by key.
    std::function<void()> armedReady;

    // This machine's requests, as the request folder holds them.
    const QList<PendingApproval>& local() const { return m_local; }
    void setLocal(QList<PendingApproval> requests);
    // Automatic answering is on.
    bool yolo() const { return m_yolo; }
    void setYolo(bool on);

Q_SIGNALS:
    // What `waiting` or `yolo` answer may have changed.
    void changed();

private:
    ApprovalCenter() = default;
    QuillmoorStore* m_store = nullptr;
    QList<PendingApproval> m_local;
    ApprovalQueue m_queue;
    bool m_yolo = false;
    ApprovalArming m_arming;
    // The uptime clock of the store that last opened the panel.
    std::function<double()> m_uptime;
    // Owned by the application, so it goes before the event loop's machinery does.
    QPointer<QTimer> m_armingTimer;
};

}  // namespace quillmoor
