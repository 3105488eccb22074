/*
 * Builds the inbox pane and keeps it current. The pane reads sessions, waiting approvals and
 * settings through a bundle of callbacks, derives the header text and one of four body states from
 * them, and replaces the body's widgets when the result differs from what was built last. Signals
 * from the store, the approval center and the view context, as well as clicks in the pane, go
 * through scheduleRefresh, which folds them into one rebuild on a later turn of the event loop.
 * Timer ticks call refresh with a new date. Showing the pane starts the timer and hiding it stops
 * it.
 */
#include "app/views/inbox/inbox_pane.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_inbox_section.h"
#include "app/views/approvals/approval_request_card.h"
#include "app/views/approvals/yolo_views.h"
#include "app/views/hooks/hook_review_controls.h"
#include "app/views/inbox/inbox_sections.h"
#include "app/views/inbox/quiet_offline_states.h"
#include "app/controllers/modules/module_center.h"
#include "app/views/sources/first_run_state.h"
#include "app/views/sources/inbox_status_strip.h"
#include "app/store/sources/run_monitor.h"
#include "app/views/sources/run_notice_line.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/gated_schedule.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/foundation/count_text.h"
#include "core/foundation/time_of_day.h"

namespace quillmoor {

namespace {

// Looks strings up in the one translation context "Quillmoor", so free functions and methods here
// find the same entries.
QString inboxPaneText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

// The English text must hold "%1", which takes the number written with the locale's digits and
// separators.
QString count(const char* english, qint64 n, const QLocale& locale) {
    //: Inbox status count.
    return inboxPaneText(english, "Inbox status count.").arg(locale.toString(n));
}

// Seconds since the Unix epoch with the milliseconds as a fraction, so 1500 ms becomes 1.5. It
// stands in when no clock was given or the store is gone.
double inboxWallSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Like the two functions below, it picks the constructor without a store when there is none, so a
// pane made from plain callbacks can still show this state.
QWidget* firstRunState(QuillmoorStore* store, QWidget* parent) {
    return store ? new FirstRunState(*store, parent) : new FirstRunState(parent);
}

QWidget* offlineState(QuillmoorStore* store, QWidget* parent) {
    return store ? new OfflineState(*store, parent) : new OfflineState(parent);
}

QWidget* quietState(QuillmoorStore* store, QWidget* parent) {
    return store ? new QuietState(*store, parent) : new QuietState(parent);
}

// Adding the content to the layout moves it under the holder, whatever parent it was made with, so
// it is destroyed together with the holder.
QWidget* withBottomPadding(QWidget* content, int padding, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, padding);
    layout->addWidget(content);
    return holder;
}

}  // namespace

// --- sources ---

InboxPane::Sources InboxPane::Sources::fromStore(QuillmoorStore& store) {
    Sources s;
    // The callbacks can be called after the store is destroyed. The pointer they capture turns
    // null then, and those that hold it answer with an empty value, false or no action instead of
    // reaching into a dead object.
    QPointer<QuillmoorStore> held(&store);
    s.store = &store;
    // Both the store and its clock are tested, because a store's environment may carry no clock of
    // its own.
    s.now = [held] { return held && held->environment().now ? held->environment().now() : inboxWallSeconds(); };
    s.timers = store.environment().timers;
    s.inbox = [held](double at) { return held ? held->inbox(at) : Inbox(); };
    s.waiting = [held](double at) {
        return held ? ApprovalCenter::shared().waiting(*held, at) : QList<PendingApproval>();
    };
    s.online = [held](double at) { return held && held->online(at); };
    s.onlineExpiry = [held] { return held ? held->onlineExpiry() : QList<double>(); };
    s.lostLinks = [held](double at) { return held ? held->lostLinks(at) : QList<QuillmoorStore::LostLink>(); };
    s.sourceName = [held] { return held ? held->sourceName() : QString(); };
    s.demoMode = [held] { return held && held->demoMode(); };
    s.offersDemo = [held] { return held && held->offersDemo(); };
    s.watchingFirstRun = [held](double at) { return held && held->watchingFirstRun(at); };
    s.alertModes = [held] { return held ? held->alertModes() : SessionAlertModes(); };
    // Without a store this gives the same mode that rebuild falls back to when the callback itself
    // is missing.
    s.newSessionAlerts = [held] {
        return held ? held->modules().settings().newSessionAlerts() : SessionAlertMode::interrupt;
    };
    s.recapHasActivity = [held] { return held && held->recap().hasActivity(); };
    s.actions = InboxRowActions::fromStore(store);
    s.clearFinished = [held] {
        if (held)
            held->clearFinished();
    };
    s.showRecap = [held] {
        if (held)
            held->showDetail(QuillmoorDetail::recap());
    };
    s.showPalette = [held] {
        if (held)
            held->showPalette();
    };
    s.appeared = [held] {
        if (held)
            ApprovalCenter::shared().cardsShown(*held);
    };
    // Captures no store, so leaving the pane disarms the shared center even when the store is
    // already gone.
    s.disappeared = [] { ApprovalCenter::shared().disarm(); };
    // Without a store the card comes back unchanged, so the caller still has a widget to place in
    // the row.
    s.approvalActions = [held](QWidget* card, const InboxItem& item, double date, QWidget* parent) -> QWidget* {
        if (!held)
            return card;
        return quillmoor::approvalActions(card, item, ApprovalCenter::shared(), *held, date, parent);
    };
    s.makeApprovalCards = [held](QWidget* parent) -> QWidget* {
        return held ? new ApprovalInboxSection(ApprovalCenter::shared(), *held, parent) : nullptr;
    };
    // The pane holds the cards as a plain QWidget. The cast gives null for a null pointer or
    // another type of widget, and the update is skipped then.
    s.showApprovalCards = [](QWidget* cards, const Inbox& inbox, double date) {
        if (auto* section = qobject_cast<ApprovalInboxSection*>(cards))
            section->setInbox(inbox, date);
    };
    s.requestCard = [held](const PendingApproval& request, double date, QWidget* parent) -> QWidget* {
        return held ? new ApprovalRequestCard(request, ApprovalCenter::shared(), *held, date, parent) : nullptr;
    };
    s.monitor = &RunMonitor::shared();
    return s;
}

// --- texts ---

QString InboxPane::lostLink(const QString& name, const SourceFreshness::Link& link, const QLocale& locale) {
    // The time is named only for a disconnected link with a known start. A disconnected link
    // without one reads "not watching", like the other kinds. The start is in seconds and Qt wants
    // milliseconds, so it is multiplied by 1000 before it is turned into local time.
    if (link.kind() == SourceFreshness::Link::Kind::disconnected && link.since()) {
        const QTime time = QDateTime::fromMSecsSinceEpoch(qint64(*link.since() * 1000)).time();
        return inboxPaneText("%1 disconnected since %2").arg(name, timeOfDayText(time, locale));
    }
    return inboxPaneText("%1 not watching").arg(name);
}

// Counts are joined with commas and the parts after them with a middle dot. Two needs-you rows,
// one working row and a source called "studio" give "2 need you, 1 working · studio" when the
// curtain lets the name through.
QString InboxPane::subhead(const Inbox& filtered, bool showing, qint64 unmatchedApprovals,
                           const SubheadContext& context) {
    // This sentence says there are no sessions, so an approval request without a row rules it out.
    // It also returns early, leaving out lost links and the source name.
    if (unmatchedApprovals == 0 && context.watchingFirstRun)
        return inboxPaneText("Watching this computer · no sessions yet");
    QStringList phrases;
    if (showing) {
        if (!filtered.needsYou.isEmpty())
            //: Inbox status, joined with the other counts as a list.
            phrases << inboxPaneText("%1 need you", "Inbox status, joined with the other counts as a list.")
                           .arg(context.locale.toString(filtered.needsYou.size()));
        if (!filtered.failed.isEmpty())
            phrases << count("%1 failed", filtered.failed.size(), context.locale);
        if (!filtered.finished.isEmpty())
            phrases << count("%1 finished", filtered.finished.size(), context.locale);
        if (!filtered.working.isEmpty())
            phrases << count("%1 working", filtered.working.size(), context.locale);
    } else {
        phrases << inboxPaneText("Readings unavailable");
    }
    // "No notifications" needs an empty list of phrases, so it appears only when readings are
    // shown, the four groups are empty and no request is unmatched. When readings are not shown,
    // the list already holds "Readings unavailable".
    if (unmatchedApprovals > 0)
        //: Inbox status count.
        phrases << countText("Quillmoor", "%1 approval request(s)", unmatchedApprovals, "Inbox status count.")
                       .arg(context.locale.toString(unmatchedApprovals));
    else if (phrases.isEmpty())
        phrases << inboxPaneText("No notifications");

    QStringList parts{phrases.join(QStringLiteral(", "))};
    // The name goes through the curtain first. When that leaves nothing to speak, the whole link
    // is left out, since its text would otherwise start without a name.
    for (const QuillmoorStore::LostLink& lost : context.lostLinks) {
        const auto name = context.curtain.text(lost.name, CurtainField::place).spoken();
        if (name && !name->isEmpty())
            parts << lostLink(*name, lost.link, context.locale);
    }
    if (!context.demoMode) {
        const auto name = context.curtain.text(context.sourceName, CurtainField::place).spoken();
        if (name && !name->isEmpty())
            parts << *name;
    }
    return parts.join(QStringLiteral(" · "));
}

// Returns the requests that have no needs-you row of their own, in the order they came. Both the
// session id and the agent must agree: a Codex request for session "a" stays unmatched when the
// only row "a" belongs to Claude.
QList<PendingApproval> InboxPane::unmatched(const QList<PendingApproval>& waiting, const QList<InboxItem>& needsYou) {
    QList<PendingApproval> result;
    for (const PendingApproval& request : waiting) {
        const bool matched = std::any_of(needsYou.cbegin(), needsYou.cend(), [&](const InboxItem& row) {
            return row.id == request.sessionId && row.agent == request.agentKind();
        });
        if (!matched)
            result << request;
    }
    return result;
}

// --- the pane ---

InboxPane::InboxPane(QuillmoorStore& store, QWidget* parent) : InboxPane(Sources::fromStore(store), parent) {
    // The other constructor has already built the pane once by now, so these connections only
    // bring in later changes.
    connect(&store, &QuillmoorStore::changed, this, &InboxPane::scheduleRefresh);
    connect(&ApprovalCenter::shared(), &ApprovalCenter::changed, this, &InboxPane::scheduleRefresh);
    // The default alert mode of sessions without their own.
    connect(&store.modules(), &ModuleCenter::settingsChanged, this, &InboxPane::scheduleRefresh);
}

InboxPane::InboxPane(Sources sources, QWidget* parent) : QWidget(parent), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("modulePane-inbox"));
    // showEvent and runSchedule call the clock without testing it, so an empty one has to be
    // replaced before anything else happens.
    if (!m_sources.now)
        m_sources.now = inboxWallSeconds;
    m_date = m_sources.now();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PaneHeader(PaneHeading{inboxPaneText("Inbox"), QString()}, nullptr, this);
    layout->addWidget(m_header);
    // The rows between the header and the body are made once and stay. A rebuild replaces only the
    // children of m_body, so whatever must outlive one belongs here.
    if (QuillmoorStore* store = m_sources.store) {
        m_strip = new InboxStatusStrip(this);
        connect(m_strip, &InboxStatusStrip::leaveDemoRequested, store, &QuillmoorStore::leaveDemo);
        layout->addWidget(m_strip);
        layout->addWidget(new ApprovalHookAlert(this));
    }
    if (m_sources.monitor)
        layout->addWidget(new RunNoticeLine(*m_sources.monitor, this));
    if (QuillmoorStore* store = m_sources.store)
        layout->addWidget(new YOLOBanner(ApprovalCenter::shared(), *store, this));
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // The stretch gives the body the height the fixed rows above it leave over.
    layout->addWidget(m_body, 1);

    // The curtain comes from the context the panel gives its views.
    watchViewContext(this, [this] { scheduleRefresh(); });
    m_driver = new ScheduleDriver(m_sources.now, m_sources.timers, this);
    connect(m_driver, &ScheduleDriver::tick, this, [this](double at) { refresh(at); });
    // Comes last because it writes to the header, the strip and the body layout made above. The
    // pane is not visible yet, so no schedule starts here; showEvent does that.
    rebuild();
}

InboxPane::~InboxPane() = default;

void InboxPane::setFilter(InboxAgentFilter filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    scheduleRefresh();
}

void InboxPane::setEarlierOpen(bool open) {
    if (m_earlierOpen == open)
        return;
    m_earlierOpen = open;
    scheduleRefresh();
}

// Rebuilds at once with a new date. Clearing the pending flag turns a deferred rebuild that is
// still queued into a no-op, so the same work is not done twice.
void InboxPane::refresh(double date) {
    m_date = date;
    m_refreshPending = false;
    rebuild();
}

void InboxPane::scheduleRefresh() {
    // Coalesced, and never inside the click or store call that asked for it: the rows
    // that started it are replaced.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The pane is the timer's context object, so the call is dropped when the pane is destroyed
    // first. The rebuild keeps m_date and so reads the sources at the date of the last refresh.
    QTimer::singleShot(0, this, [this] {
        if (!m_refreshPending)
            return;
        m_refreshPending = false;
        rebuild();
    });
}

// Collects the moments at which the content changes without a signal, the expiry of each waiting
// request and those of the online state, and hands them to the driver along with the regular
// interval.
void InboxPane::runSchedule() {
    QList<double> boundaries;
    const double now = m_sources.now();
    if (m_sources.waiting)
        for (const PendingApproval& request : m_sources.waiting(now))
            boundaries << request.expiresAt;
    if (m_sources.onlineExpiry)
        boundaries << m_sources.onlineExpiry();
    // A rebuild of the visible pane ends here each time. With the same boundaries and an armed
    // driver, the running schedule is left alone instead of being started over from now. The
    // comparison depends on order, so the same times in another order start a new one.
    if (boundaries == m_boundaries && m_driver->armedFor())
        return;
    m_boundaries = boundaries;
    GatedSchedule schedule{tickInterval, boundaries};
    // The first entry is now itself; the pane was just built for it.
    m_driver->run(schedule, now);
}

void InboxPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No ticks arrive while the pane is hidden, so the date is brought up to now before the
    // schedule starts. The call to runSchedule below is needed as well, because rebuild returns
    // before its own call when nothing changed.
    refresh(m_sources.now());
    runSchedule();
    if (m_sources.appeared)
        m_sources.appeared();
}

void InboxPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_driver->stop();
    // Forgetting the boundaries makes the next showing set up its schedule afresh. The expanded
    // request list is folded for the same reason: each showing starts from the short form.
    m_boundaries.clear();
    m_showAllRequests = false;
    if (m_sources.disappeared)
        m_sources.disappeared();
}

// Builds the requests above the rows: the first cards, then either the hidden ones or a button
// that counts them. It reads m_hidden and sets m_moreRequests, so rebuild must have filled the one
// and cleared the other. Returns null when there is nothing to show.
QWidget* InboxPane::approvalSection(const Inbox& inbox, const QList<PendingApproval>& unmatchedRequests,
                                    QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("approvalSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto card = [&](const PendingApproval& request) {
        // The callback may be missing or return null, as it does once the store is gone. No card
        // is added then.
        if (QWidget* made = m_sources.requestCard ? m_sources.requestCard(request, m_date, section) : nullptr)
            layout->addWidget(made);
    };
    // The first cards live as long as the pane, so a note being typed survives a render.
    if (!m_approvalCards && m_sources.makeApprovalCards)
        m_approvalCards = m_sources.makeApprovalCards(this);
    // The lasting cards get the new inbox even when no request is unmatched, but they are placed
    // and shown only when one is. Otherwise they stay hidden under the pane.
    if (m_approvalCards) {
        if (m_sources.showApprovalCards)
            m_sources.showApprovalCards(m_approvalCards, inbox, m_date);
        if (!unmatchedRequests.isEmpty()) {
            layout->addWidget(m_approvalCards);
            m_approvalCards->show();
        }
    } else {
        // Without lasting cards, new ones are made up to the limit. Were the limit 3, five
        // unmatched requests would give three cards here and leave two in m_hidden.
        for (const PendingApproval& request : unmatchedRequests.mid(0, requestCards))
            card(request);
    }
    if (m_showAllRequests)
        for (const PendingApproval& request : m_hidden)
            card(request);
    // The button only unfolds. The list folds again when m_hidden runs empty or the pane is
    // hidden.
    if (!m_hidden.isEmpty() && !m_showAllRequests) {
        const qint64 more = m_hidden.size();
        const QString title = more == 1 ? inboxPaneText("1 more request")
                                        : inboxPaneText("%1 more requests").arg(QLocale().toString(more));
        m_moreRequests = new QuillmoorTextButton(title, section);
        m_moreRequests->setObjectName(QStringLiteral("moreRequests"));
        connect(m_moreRequests, &QAbstractButton::clicked, this, [this] {
            m_showAllRequests = true;
            scheduleRefresh();
        });
        layout->addWidget(textButtonSlot(m_moreRequests), 0, Qt::AlignLeft);
    }
    // An empty section would still take up the spacing or padding around it, so it is deleted and
    // the caller adds nothing. The lasting cards are not inside it in this case and survive.
    if (layout->count() == 0) {
        delete section;
        return nullptr;
    }
    return section;
}

// Works in three steps: read the sources, update the header and the strip, then replace the body
// if its inputs changed. The sources are read with the one date, so the parts agree with each
// other.
void InboxPane::rebuild() {
    const double date = m_date;
    const Curtain curtain = m_sources.curtain ? m_sources.curtain() : ViewContext::of(this).environment().curtain;
    const Inbox inbox = m_sources.inbox ? m_sources.inbox(date) : Inbox();
    const Inbox filtered = inbox.filtered(m_filter);
    const QList<PendingApproval> waiting = m_sources.waiting ? m_sources.waiting(date) : QList<PendingApproval>();
    // Matched against the unfiltered inbox, so choosing an agent does not make a request
    // unmatched. A request whose row the filter takes away ends up in the hidden list below
    // instead and can still be reached.
    const QList<PendingApproval> unmatchedRequests = unmatched(waiting, inbox.needsYou);
    const SessionAlertMode fallback =
        m_sources.newSessionAlerts ? m_sources.newSessionAlerts() : SessionAlertMode::interrupt;
    const InboxSplit split =
        filtered.splittingWatched(m_sources.alertModes ? m_sources.alertModes() : SessionAlertModes(), fallback);
    // Each unmatched request uses up one row of the budget. Were the budget 10, three requests
    // would leave 7 rows, and twelve would leave 0 rather than -2.
    const Inbox summary =
        split.inbox.summary(std::max<qsizetype>(0, rowBudget - qsizetype(unmatchedRequests.size())));
    const bool online = m_sources.online && m_sources.online(date);
    // Rows whose source is no longer live still count as something to show, so the lists can stay
    // up while nothing is online.
    const bool showing = online || inbox.hasUnwatchedRows();

    SubheadContext context;
    context.watchingFirstRun = m_sources.watchingFirstRun && m_sources.watchingFirstRun(date);
    context.lostLinks = m_sources.lostLinks ? m_sources.lostLinks(date) : QList<QuillmoorStore::LostLink>();
    context.curtain = curtain;
    context.demoMode = m_sources.demoMode && m_sources.demoMode();
    context.sourceName = m_sources.sourceName ? m_sources.sourceName() : QString();
    // Set before the comparison below, so the header is updated even when the body stays as it is.
    // The count covers all unmatched requests, not just those with a card.
    m_header->setHeading(PaneHeading{inboxPaneText("Inbox"), subhead(filtered, showing, unmatchedRequests.size(), context)});

    // A waiting request never vanishes: the ones beyond the card limit, and those whose
    // needs-you row the budget cut, are counted under the section and listed on demand.
    QList<PendingApproval> hidden = unmatchedRequests.mid(requestCards);
    for (const PendingApproval& request : waiting) {
        const bool isUnmatched =
            std::any_of(unmatchedRequests.cbegin(), unmatchedRequests.cend(),
                        [&](const PendingApproval& other) { return other.id == request.id; });
        // An unmatched request already has a card or sits in the tail taken above, so adding it
        // here would list it twice.
        if (isUnmatched)
            continue;
        const bool rowShown = std::any_of(summary.needsYou.cbegin(), summary.needsYou.cend(), [&](const InboxItem& r) {
            return r.id == request.sessionId && r.agent == request.agentKind();
        });
        if (!rowShown)
            hidden << request;
    }
    m_hidden = hidden;
    // With nothing left to unfold the flag is reset, so a later overflow starts behind the button
    // again.
    if (m_hidden.isEmpty())
        m_showAllRequests = false;

    // The order decides. An empty inbox that offers the demo is a first run even when offline, and
    // offline wins over quiet. Quiet means the filter left no rows and no earlier ones, so it can
    // appear while another agent has sessions. Approval requests are shown in all four states.
    State state = State::lists;
    if (m_sources.offersDemo && m_sources.offersDemo() && inbox.isEmpty())
        state = State::firstRun;
    else if (!showing)
        state = State::offline;
    else if (filtered.isEmpty() && split.earlier.isEmpty())
        state = State::quiet;
    m_state = state;
    if (m_strip && m_sources.store) {
        InboxStripState strip = InboxStripState::read(*m_sources.store, date);
        // The offline state names the machine and gives its problem itself.
        if (state == State::offline)
            strip.failingSource.reset();
        m_strip->setState(strip);
    }

    const SessionAlertModes modes = m_sources.alertModes ? m_sources.alertModes() : SessionAlertModes();
    const bool recapHasActivity = m_sources.recapHasActivity && m_sources.recapHasActivity();
    // Holds the inputs the body is compared by. A value that changes how the body looks must be
    // added here, or a change to it alone would not be drawn. The date is one of them, so a tick
    // with a new date rebuilds, while a deferred refresh that finds the same data stops at the
    // comparison.
    Built built{date,    m_filter,         m_earlierOpen, m_showAllRequests, state, showing && inbox.offersAgentFilter(),
                curtain, recapHasActivity, summary,       split.earlier,     waiting, m_hidden,
                modes,   fallback};
    if (m_built == built)
        return;
    m_built = built;

    // Keep the reading position across rebuilds.
    int scrolled = 0;
    // A scroll exists only when the last body showed the lists; after another state the position
    // starts at 0. It must be read before the old widgets go.
    if (auto* scroll = m_body->findChild<ModuleScroll*>())
        scrolled = scroll->verticalScrollBar()->value();
    // The lasting cards still sit inside the old section. They move back under the pane first, or
    // they would go away with it, along with a note being typed.
    if (m_approvalCards) {
        m_approvalCards->hide();
        m_approvalCards->setParent(this);
    }
    // takeAt hands over the layout item, which has to be deleted. That does not delete its widget,
    // which remains a child of m_body and is found by the search below.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0))
        delete item;
    // Everything in the body goes, also what lives beside a layout item (a bleeding scroll),
    // but only once the new rows stand in its place: no frame shows the body empty.
    const QList<QWidget*> previous = m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The old button leaves with the old body. approvalSection sets the pointer again if one is
    // still needed.
    m_moreRequests = nullptr;

    // The control works with QVariant values, so the filters travel as ints and are cast back for
    // the title and on selection.
    if (built.filterOffered) {
        QList<QVariant> options;
        for (const InboxAgentFilter option : kAllInboxAgentFilters)
            options << int(option);
        auto* control = new QuillmoorSegmented(inboxPaneText("Show sessions from"), options, int(m_filter),
                                               [](const QVariant& option) {
                                                   return inboxAgentFilterTitle(InboxAgentFilter(option.toInt()));
                                               },
                                               {}, m_body);
        control->setObjectName(QStringLiteral("agentFilter"));
        connect(control, &QuillmoorSegmented::selectionChanged, this,
                [this](const QVariant& option) { setFilter(InboxAgentFilter(option.toInt())); });
        auto* row = new QWidget(m_body);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 16);
        rowLayout->addWidget(control);
        rowLayout->addStretch(1);
        m_bodyLayout->addWidget(row);
    }

    const bool listsShown = state == State::lists;
    // Outside the lists the requests stand above the state's own widget. The padding of 20 matches
    // the spacing that the lists' column puts between its sections.
    if (!listsShown) {
        if (QWidget* section = approvalSection(inbox, unmatchedRequests, m_body))
            m_bodyLayout->addWidget(withBottomPadding(section, 20, m_body));
    }

    switch (state) {
    case State::firstRun:
        m_bodyLayout->addWidget(firstRunState(m_sources.store, m_body), 1);
        break;
    case State::offline:
        m_bodyLayout->addWidget(offlineState(m_sources.store, m_body), 1);
        break;
    case State::quiet:
        m_bodyLayout->addWidget(quietState(m_sources.store, m_body), 1);
        break;
    case State::lists: {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("inboxLists"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(20);
        if (QWidget* section = approvalSection(inbox, unmatchedRequests, content))
            column->addWidget(section);
        InboxSectionsInput input;
        input.summary = summary;
        input.earlier = split.earlier;
        input.earlierOpen = m_earlierOpen;
        input.date = date;
        input.curtain = curtain;
        input.actions = m_sources.actions;
        input.recapHasActivity = recapHasActivity;
        // Reads the flag when clicked, not when built, so it flips the current value.
        input.toggleEarlier = [this] { setEarlierOpen(!m_earlierOpen); };
        input.clearFinished = m_sources.clearFinished;
        input.showRecap = m_sources.showRecap;
        input.showPalette = m_sources.showPalette;
        if (m_sources.approvalActions) {
            // Binds this build's date and a copy of the callback, so the sections pass only the
            // card, the item and the parent.
            input.approvalActions = [actions = m_sources.approvalActions, date](QWidget* card, const InboxItem& item,
                                                                                QWidget* parent) {
                return actions(card, item, date, parent);
            };
        }
        for (InboxSection* section : buildInboxSections(input, content))
            column->addWidget(section);
        auto* scroll = new ModuleScroll(content, m_body);
        // The scroll reaches 8 beyond the pane's edges, so its content lines up with the header.
        auto* frame = new BleedFrame(scroll, ModuleScroll::sidePadding, m_body);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The frame's minimum would otherwise be the whole list: the pane could not shrink
        // to the panel's cap, and the rows below it would be cut off instead of scrolled to.
        // Across, it would be the widest text unelided (a long title or path), and a window
        // laying the pane out would grow that wide and repaint it all on every change.
        frame->setMinimumSize(1, 1);
        m_bodyLayout->addWidget(frame, 1);
        scroll->verticalScrollBar()->setValue(scrolled);
        break;
    }
    }
    // A layout shows the widgets added to a shown parent a turn later; these show now,
    // laid out, and the old ones leave in the same turn.
    for (QWidget* widget : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A new child of a shown parent counts as hidden until it is shown. The attribute tells
        // that apart from a widget hidden by an explicit call, which must stay hidden.
        if (!previous.contains(widget) && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            widget->show();
    }
    for (QWidget* widget : previous)
        retireWidget(widget);
    // Lays the new rows out now instead of waiting for a posted layout request.
    m_bodyLayout->activate();
    // The new data may carry other expiry times. A hidden pane is left without a schedule, since
    // hideEvent stopped it and showEvent will start one.
    if (isVisible())
        runSchedule();
}

}  // namespace quillmoor

#include "moc_inbox_pane.cpp"
