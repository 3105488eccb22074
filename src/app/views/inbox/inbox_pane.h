#pragma once

// The open panel's Inbox: a header line that counts everything, the status strip, the
// banners and the run-health line, the agent filter, the waiting requests, and either
// the sections of sessions or the first-run, offline or quiet state. Everything shown is
// derived from the store at the time of the pane's current timeline entry; the pane keeps
// only the agent filter and whether "Earlier" is open.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include "app/views/inbox/attention_card.h"
#include "app/store/quillmoor_store.h"
#include "core/approvals/pending_approval.h"
#include "core/inbox/waiting_threads.h"

class QVBoxLayout;

namespace quillmoor {

class InboxStatusStrip;
class PaneHeader;
class RunMonitor;
class ScheduleDriver;
class QuillmoorTextButton;

class InboxPane : public QWidget {
    Q_OBJECT

public:
    static constexpr double tickInterval = 60;
    // Rows the pane shows at most, waiting requests included.
    static constexpr qsizetype rowBudget = 3;
    // Request cards the approval section shows before "more requests".
    static constexpr qsizetype requestCards = 3;

    // What the pane reads and does; fromStore() wires the central store and the
    // approval center, tests replace parts.
    struct Sources {
        std::function<double()> now;
        // The redraw waits; precise Qt timers when empty. A test's `now` follows them.
        std::shared_ptr<TimerSource> timers;
        std::function<Inbox(double at)> inbox;
        std::function<QList<PendingApproval>(double at)> waiting;
        std::function<bool(double at)> online;
        std::function<QList<double>()> onlineExpiry;
        std::function<QList<QuillmoorStore::LostLink>(double at)> lostLinks;
        std::function<QString()> sourceName;
        std::function<bool()> demoMode;
        std::function<bool()> offersDemo;
        std::function<bool(double at)> watchingFirstRun;
        std::function<SessionAlertModes()> alertModes;
        std::function<SessionAlertMode()> newSessionAlerts;
        std::function<bool()> recapHasActivity;
        std::function<Curtain()> curtain;
        InboxRowActions actions;
        std::function<void()> clearFinished;
        std::function<void()> showRecap;
        std::function<void()> showPalette;
        // The approval center: cards came on screen, or left it.
        std::function<void()> appeared;
        std::function<void()> disappeared;
        // Under a needs-you card: the card, then its session's waiting request, if any.
        std::function<QWidget*(QWidget* card, const InboxItem& item, double date, QWidget* parent)> approvalActions;
        // The first waiting-request cards: made once, then shown each render's inbox.
        std::function<QWidget*(QWidget* parent)> makeApprovalCards;
        std::function<void(QWidget* cards, const Inbox& inbox, double date)> showApprovalCards;
        // One request's card, for the requests listed beyond those.
        std::function<QWidget*(const PendingApproval& request, double date, QWidget* parent)> requestCard;
        RunMonitor* monitor = nullptr;
        QuillmoorStore* store = nullptr;

        static Sources fromStore(QuillmoorStore& store);
    };

    // Inputs of the header's status line besides the counts.
    struct SubheadContext {
        bool watchingFirstRun = false;
        QList<QuillmoorStore::LostLink> lostLinks;
        Curtain curtain;
        bool demoMode = false;
        QString sourceName;
        QLocale locale;
    };

    // Which of the exclusive states shows below the banners.
    enum class State : quint8 { firstRun, offline, quiet, lists };

    explicit InboxPane(QuillmoorStore& store, QWidget* parent = nullptr);
    explicit InboxPane(Sources sources, QWidget* parent = nullptr);
    ~InboxPane() override;

    static QString subhead(const Inbox& filtered, bool showing, qint64 unmatchedApprovals,
                           const SubheadContext& context);
    // "Desk disconnected since 14:05" or "Desk not watching".
    static QString lostLink(const QString& name, const SourceFreshness::Link& link,
                            const QLocale& locale = QLocale());
    // The waiting requests that belong to no needs-you row (session id and agent).
    static QList<PendingApproval> unmatched(const QList<PendingApproval>& waiting, const QList<InboxItem>& needsYou);

    // The date of the current timeline entry.
    double date() const { return m_date; }
    InboxAgentFilter filter() const { return m_filter; }
    void setFilter(InboxAgentFilter filter);
    bool earlierOpen() const { return m_earlierOpen; }
    void setEarlierOpen(bool open);
    State state() const { return m_state; }
    PaneHeader* header() const { return m_header; }
    // Requests the pane leaves out (beyond the card limit, or on needs-you rows cut by the
    // row budget); the "more requests" button lists them.
    const QList<PendingApproval>& hiddenRequests() const { return m_hidden; }
    QuillmoorTextButton* moreRequestsButton() const { return m_moreRequests; }
    bool showsAllRequests() const { return m_showAllRequests; }

    // Rebuilds now for the entry at `date`.
    void refresh(double date);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void rebuild();
    void runSchedule();
    // The waiting requests above the sessions: the unmatched ones' cards, then the
    // "more requests" button or, once pressed, every hidden request.
    QWidget* approvalSection(const Inbox& inbox, const QList<PendingApproval>& unmatchedRequests, QWidget* parent);

    // What the body was last built from; an equal build keeps the widgets (and the
    // pointer's hover, an open menu, the scroll position) as they are.
    struct Built {
        double date = 0;
        InboxAgentFilter filter = InboxAgentFilter::all;
        bool earlierOpen = false;
        bool showAllRequests = false;
        State state = State::quiet;
        bool filterOffered = false;
        Curtain curtain;
        bool recapHasActivity = false;
        Inbox summary;
        QList<InboxItem> earlier;
        QList<PendingApproval> waiting;
        QList<PendingApproval> hidden;
        SessionAlertModes modes;
        SessionAlertMode fallback = SessionAlertMode::interrupt;
        bool operator==(const Built&) const = default;
    };

    Sources m_sources;
    std::optional<Built> m_built;
    double m_date = 0;
    InboxAgentFilter m_filter = InboxAgentFilter::all;
    bool m_earlierOpen = false;
    bool m_showAllRequests = false;
    bool m_refreshPending = false;
    State m_state = State::quiet;
    QList<PendingApproval> m_hidden;
    QList<double> m_boundaries;

    PaneHeader* m_header;
    InboxStatusStrip* m_strip = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QuillmoorTextButton* m_moreRequests = nullptr;
    QWidget* m_approvalCards = nullptr;
    ScheduleDriver* m_driver;
};

}  // namespace quillmoor
