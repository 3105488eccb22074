#pragma once

// The app-wide approval center: the one live owner of the hand-off with the approval
// hook. While started and the hook is installed it keeps the listener heartbeat, scans
// the pending folder off the main thread, merges this computer's requests with the SSH
// machine's, and answers by decision file here or through the approvals helper over
// SSH. The store starts it, stops it and asks it to answer automatically after every
// live snapshot.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/foundation/timer_source.h"
#include "app/controllers/approvals/approval_card_state.h"
#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/sources/process_exit_watcher.h"
#include "core/approvals/approval_decision.h"
#include "core/approvals/approval_key_map.h"
#include "core/approvals/approval_queue.h"
#include "core/approvals/auto_approval_log.h"
#include "core/approvals/card_arming.h"
#include "core/hooks/hook_integrity.h"
#include "core/hooks/hook_review.h"
#include "core/approvals/pending_approval.h"
#include "core/approvals/request_flag_memory.h"
#include "core/approvals/share_reveal.h"
#include "core/foundation/preferences.h"

class QFileSystemWatcher;

namespace quillmoor {

class QuillmoorStore;

class ApprovalCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApprovalCenter)

public:
    // Why a hand-off failed: the helper's exit status (4: the request no longer waits,
    // 7: the decision could not be written) and the sentence the user sees.
    using HandOffFailure = ApprovalHelper::Failure;
    using HandOff = std::expected<void, HandOffFailure>;

    // What the center takes from the system; tests replace parts.
    struct Environment {
        // Wall clock in seconds since 1970 for request times; empty: the store's clock.
        std::function<double()> now;
        // Steady clock in seconds for card arming; empty: the store's uptime clock.
        std::function<double()> clock;
        // Screen-reader announcement with a priority (90 high).
        std::function<void(const QString& text, int priority)> announce;
        // A bundled script's bytes by resource name; none when missing or too large.
        std::function<std::optional<QByteArray>(QStringView name)> resource;
        QString ssh = QStringLiteral("/usr/bin/ssh");
        double remoteTimeout = 15;
        int heartbeatMilliseconds = 5000;
        // The heartbeat's waits; empty: the store's timers, and coarse Qt timers when it
        // has none.
        std::shared_ptr<TimerSource> timers;

        static Environment system();
    };

    static ApprovalCenter& shared();
    // The shared center uses the standard defaults and the system; tests make their own.
    ApprovalCenter(Preferences defaults, Environment environment, QObject* parent = nullptr);
    ~ApprovalCenter() override;

    // --- lifecycle ---
    void start(QuillmoorStore& store);
    // Stops watching and empties the local requests; removes the listener when the hook
    // is installed.
    void stop();
    bool running() const { return m_started; }
    bool watching() const { return m_heartbeat != nullptr; }

    // The requests waiting at `at` (seconds since 1970), this computer's and the SSH
    // machine's merged, oldest first, at most 8.
    QList<PendingApproval> waiting(const QuillmoorStore& store, double at) const;
    std::optional<PendingApproval> current(const QuillmoorStore& store) const;
    std::optional<PendingApproval> approval(const QString& threadID, Agent agent, const QuillmoorStore& store,
                                            double at) const;
    bool isLocal(const PendingApproval& request) const;
    // Sample requests for self-checks: a command, an edit and a question.
    static QList<PendingApproval> fixtures(double now);
    static PendingApproval editFixture(double now);

    // --- hook install state ---
    bool showsHookWarning() const;
    void keepCurrentHook(const HookReviewSnapshot& snapshot);
    void hookWasReplaced();
    void refreshLocalInstall();
    void recordInstall(const QString& machine, bool installed);
    bool takesNote(const PendingApproval& request, const QuillmoorStore& store) const;
    // Sets this computer's hook state as a scan would, for self-checks and tests.
    void setHookStateForChecks(HookIntegrity::State integrity, std::optional<HookReviewDismissal> pair);

    // --- answering ---
    void decide(const PendingApproval& request, ApprovalDecision::Choice choice,
                const std::optional<QMap<QString, QString>>& answers, const std::optional<QString>& note,
                QuillmoorStore& store, bool automatic = false);
    void setYOLO(bool on, QuillmoorStore& store);
    // Answers eligible waiting requests automatically when automatic approval is on.
    void autoApprove(QuillmoorStore& store);
    bool cancelNote(const QuillmoorStore& store);
    void setNotingID(std::optional<QString> id);

    // --- arming, reveal and keys ---
    void panelOpened(const QuillmoorStore& store, const std::optional<PendingApproval>& arming);
    void arm(const PendingApproval& request, QuillmoorStore& store);
    std::optional<PendingApproval> armedRequest(const QuillmoorStore& store);
    void disarm();
    void cardsShown(const QuillmoorStore& store);
    void askToShowDetails(const PendingApproval& request);
    void cancelShowDetails();
    void showDetails(const PendingApproval& request, const QuillmoorStore& store);
    void refreshArmed();
    // Called when the arming timer fires: the armed card may now answer keys.
    std::function<void()> armedReady;
    ApprovalKeyCard keyCard(const PendingApproval& request, const QuillmoorStore& store) const;
    // Number keys: picks an option of the current question, answering once all are settled.
    void choose(qsizetype optionIndex, const PendingApproval& request, QuillmoorStore& store);
    // "Done" of a multi-select question.
    void confirm(const ApprovalQuestion& question, const PendingApproval& request, QuillmoorStore& store);
    ApprovalCardState& cards() { return *m_cards; }

    // --- observed state ---
    const QList<PendingApproval>& local() const { return m_local; }
    // Replaces this computer's requests, as a scan does.
    void setLocal(QList<PendingApproval> requests);
    const ApprovalQueue& queue() const { return m_queue; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QSet<QString>& sending() const { return m_sending; }
    bool localHookInstalled() const { return m_localHookInstalled; }
    HookIntegrity::State hookIntegrity() const { return m_hookIntegrity; }
    const std::optional<HookReviewDismissal>& hookContentPair() const { return m_hookContentPair; }
    const std::optional<HookReviewDismissal>& hookDismissal() const { return m_hookDismissal; }
    bool blockedHookWarningDismissed() const { return m_blockedHookWarningDismissed; }
    const QSet<QString>& installedMachines() const { return m_installedMachines; }
    const QHash<QString, qint64>& installedRevisions() const { return m_installedRevisions; }
    const std::optional<QString>& armedID() const { return m_armedID; }
    const std::optional<QString>& notingID() const { return m_notingID; }
    bool yolo() const { return m_yolo; }
    // Sets the switch alone, without storing it or answering anything.
    void setYolo(bool on);
    const AutoApprovalLog& autoLog() const { return m_autoLog; }
    // The hook processes of this computer's requests being watched for their exit.
    QList<qint64> watchedHooks() const { return m_hookExits.watched(); }
    const ApprovalReveal& reveal() const { return m_reveal; }
    ApprovalArming& arming() { return m_arming; }
    const ApprovalArming& arming() const { return m_arming; }
    // Self-checks collect answers here instead of handing them off.
    std::optional<QList<ApprovalDecision>> diagnosticDecisions;

    // --- local files (any thread) ---
    // Writes the listener body when its bytes differ and sets its time to now; nothing
    // when the approvals folder is not the user's own private folder.
    static void announce(const QByteArray& body, const QString& approvalsFolder);
    // This computer's acceptable requests, oldest first (time, then name), at most 8. With
    // a memory, the flags of a request whose text has not changed since the last read come
    // from it, and those of requests gone are forgotten.
    static QList<PendingApproval> readLocal(double now, RequestFlagMemory* flags = nullptr);
    // The installed hook script; empty bytes when larger than 256 KiB or unreadable.
    static std::optional<QByteArray> installedHook();
    // Writes a decision file for a request whose pending file still exists.
    static HandOff writeLocal(const QByteArray& data, const QString& id);
    // The app's own copy of the hook script, read once.
    std::optional<QByteArray> bundledHook() const;

Q_SIGNALS:
    void changed();

private:
    struct ScanResult;
    struct ListenerGuard;

    void startWatching();
    void stopWatching();
    void beat();
    // Scans off the main thread; with a body, writes the listener there first.
    void scan(std::optional<QByteArray> listenerBody = std::nullopt);
    void apply(quint64 generation, const ScanResult& result);
    void setLastError(std::optional<QString> text);
    void finishSending(const QString& id);
    void handOff(const PendingApproval& request, const std::optional<QString>& destination, const QByteArray& data,
                 ApprovalDecision::Choice choice, bool automatic, QPointer<QuillmoorStore> store);
    void handedOff(const PendingApproval& request, const std::optional<QString>& destination,
                   ApprovalDecision::Choice choice, bool automatic, QPointer<QuillmoorStore> store,
                   const HandOff& outcome);
    void runRemote(const QString& destination, const QByteArray& input, std::function<void(HandOff)> done);
    void confirm(ApprovalDecision::Choice choice, const PendingApproval& request, QuillmoorStore& store);
    void confirmAutomatic(const PendingApproval& request, QuillmoorStore& store);
    QList<PendingApproval> onScreen(const QuillmoorStore& store) const;
    std::optional<QString> machineOf(const PendingApproval& request, const QuillmoorStore& store) const;
    void saveInstallRecords();
    double armingNow(const QuillmoorStore* store = nullptr);
    // The timers the center waits on: its own, else the store's (the one it watches, or
    // the last one seen), else Qt timers of `type`.
    std::shared_ptr<TimerSource> timers(Qt::TimerType type);
    double wallNow(const QuillmoorStore* store) const;

    Preferences m_defaults;
    Environment m_environment;
    QPointer<QuillmoorStore> m_store;
    // A hook that exits (its agent answered in the terminal, or was stopped) leaves its
    // request behind until the next scan; exits trigger that scan at once.
    ProcessExitWatcher m_hookExits{[this] { scan(); }};
    // Orders the listener writes of scans with its removal: nothing a scan still running
    // writes may land after a stop.
    std::shared_ptr<ListenerGuard> m_listener;
    // The flags of the local requests, kept across scans while their texts stay the same.
    std::shared_ptr<RequestFlagMemory> m_localFlags = std::make_shared<RequestFlagMemory>();
    std::optional<QByteArray> m_listenerBody;  // a heartbeat's body waiting for the scan under way

    QList<PendingApproval> m_local;
    ApprovalQueue m_queue;
    std::optional<QString> m_lastError;
    QSet<QString> m_sending;
    bool m_localHookInstalled = false;
    HookIntegrity::State m_hookIntegrity = HookIntegrity::State::notInstalled;
    std::optional<HookReviewDismissal> m_hookContentPair;
    std::optional<HookReviewDismissal> m_hookDismissal;
    bool m_blockedHookWarningDismissed = false;
    QSet<QString> m_installedMachines;
    QHash<QString, qint64> m_installedRevisions;
    std::optional<QString> m_armedID;
    std::optional<QString> m_notingID;
    bool m_yolo = false;
    AutoApprovalLog m_autoLog;
    ApprovalReveal m_reveal;
    ApprovalArming m_arming;
    std::function<double()> m_uptime;             // the arming clock of the store last seen
    std::weak_ptr<TimerSource> m_storeTimers;     // the timers of the store last seen
    std::shared_ptr<TimerSource> m_coarseTimers;  // used without any of those
    std::shared_ptr<TimerSource> m_preciseTimers;
    std::shared_ptr<TimerSource> m_armingTimers;  // outlives the arming's wait
    std::unique_ptr<TimerSource::Pending> m_armingWait;
    ApprovalCardState* m_cards = nullptr;

    std::shared_ptr<TimerSource> m_heartbeatTimers;  // outlives the heartbeat's wait
    std::unique_ptr<TimerSource::Pending> m_heartbeat;
    QFileSystemWatcher* m_watcher = nullptr;
    bool m_started = false;
    bool m_scanning = false;
    bool m_rescan = false;
    quint64 m_generation = 0;  // a stop makes results of earlier scans stale
    QSet<QString> m_announced;
    // Every request this computer has listed: one of them is never sent over SSH.
    QSet<QString> m_seenLocal;
    // The SSH source each remote request came from, kept while it waits.
    mutable QHash<QString, QString> m_remoteSources;
    mutable std::optional<std::optional<QByteArray>> m_bundledHook;
};

}  // namespace quillmoor
