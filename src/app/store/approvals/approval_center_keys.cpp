// The approval center's arming of cards for keys, the reveal of hidden details, and
// the answers chosen with keys.

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QtCore/QDateTime>

#include "app/platform/qt_timer_source.h"
#include "app/store/approvals/approval_center.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {
namespace {

// Serves as the last resort for arming times. The steady clock does not jump when the system time
// is set, so a guard measured with it keeps its length.
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Gives the requests whose cards are in view. The list is empty when the store is collapsed,
// another module is selected, a detail is open or the palette is up, even if requests are still
// waiting.
QList<PendingApproval> ApprovalCenter::onScreen(const QuillmoorStore& store) const {
    if (!store.expanded() || store.selectedModule() != QuillmoorModuleID::inbox || store.detail() ||
        store.paletteVisible())
        return {};
    return waiting(store, wallNow(&store));
}

// Supplies the time for waiting(). Arming uses armingNow() instead, whose last fallback counts
// from a different start, so values from the two must not be compared.
double ApprovalCenter::wallNow(const QuillmoorStore* store) const {
    if (m_environment.now)
        return m_environment.now();
    if (store && store->environment().now)
        return store->environment().now();
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Remembers the store's uptime function and timers as it goes. refreshArmed() calls this without a
// store and must still measure on the clock that the earlier arming times came from.
double ApprovalCenter::armingNow(const QuillmoorStore* store) {
    if (m_environment.clock)
        return m_environment.clock();
    if (store && store->environment().uptime)
        m_uptime = store->environment().uptime;
    // Held weakly, so timers() can use them later only while something else keeps them alive.
    if (store && store->environment().timers)
        m_storeTimers = store->environment().timers;
    return m_uptime ? m_uptime() : steadySeconds();
}

// The type matters only in the last step, where a precise and a coarse source are each made once,
// on first use. A source from an environment is returned whatever type was asked for.
std::shared_ptr<TimerSource> ApprovalCenter::timers(Qt::TimerType type) {
    if (m_environment.timers)
        return m_environment.timers;
    if (m_store && m_store->environment().timers)
        return m_store->environment().timers;
    if (std::shared_ptr<TimerSource> last = m_storeTimers.lock())
        return last;
    std::shared_ptr<TimerSource>& own = type == Qt::PreciseTimer ? m_preciseTimers : m_coarseTimers;
    if (!own)
        own = std::make_shared<QtTimerSource>(type);
    return own;
}

// Brings m_armedID in line with m_arming, so it has to follow each change made there. While a card
// is armed but its guard has not passed, it also schedules its own next run.
void ApprovalCenter::refreshArmed() {
    const double now = armingNow();
    const std::optional<QString> id = m_arming.armedID(now);
    if (id != m_armedID) {
        m_armedID = id;
        m_cards->clearHint();
        Q_EMIT changed();
    }
    // This may run inside the wait's own callback, which may drop it.
    m_armingWait.reset();
    if (!id && m_arming.armed()) {
        // Rounded up to the millisecond so it never fires before the guard has passed.
        const double wait = std::ceil(std::max(m_arming.armed()->eligibleAt - now, 0.01) * 1000) / 1000;
        m_armingTimers = timers(Qt::PreciseTimer);
        m_armingWait = m_armingTimers->after(wait, [this] {
            // Called before the refresh, so m_armedID still has its old value here unless the
            // callback refreshes it, for example through armedRequest().
            if (armedReady)
                armedReady();
            refreshArmed();
        });
    }
}

// Disarms first so that a card armed earlier does not carry over into this opening; only the
// request passed in can end up armed.
void ApprovalCenter::panelOpened(const QuillmoorStore& store, const std::optional<PendingApproval>& arming) {
    m_arming.disarm();
    m_arming.show(onScreen(store), armingNow(&store));
    if (arming)
        m_arming.arm(arming->id);
    refreshArmed();
}

// When m_arming turns the id down, nothing is refreshed and onPanelOpen is not called.
void ApprovalCenter::arm(const PendingApproval& request, QuillmoorStore& store) {
    m_arming.observe(onScreen(store), armingNow(&store));
    if (!m_arming.arm(request.id))
        return;
    refreshArmed();
    if (store.onPanelOpen)
        store.onPanelOpen(false);
}

// Updates m_arming with the cards in view before reading m_armedID, so the answer fits this moment
// and not the last timer run. The result is empty if the armed request is no longer in view.
std::optional<PendingApproval> ApprovalCenter::armedRequest(const QuillmoorStore& store) {
    const QList<PendingApproval> visible = onScreen(store);
    m_arming.observe(visible, armingNow(&store));
    // Taken from the waiting requests and not from the visible ones, which are none while the
    // store is collapsed; otherwise collapsing would drop the reveal state of requests that still
    // wait.
    QSet<QString> ids;
    for (const PendingApproval& request : waiting(store, wallNow(&store)))
        ids.insert(request.id);
    m_reveal.keepOnly(ids);
    refreshArmed();
    if (!m_armedID)
        return std::nullopt;
    for (const PendingApproval& request : visible) {
        if (request.id == *m_armedID)
            return request;
    }
    return std::nullopt;
}

void ApprovalCenter::disarm() {
    m_arming.disarm();
    refreshArmed();
}

void ApprovalCenter::cardsShown(const QuillmoorStore& store) {
    m_arming.show(onScreen(store), armingNow(&store));
    refreshArmed();
}

void ApprovalCenter::askToShowDetails(const PendingApproval& request) {
    m_reveal.ask(request.id);
    Q_EMIT changed();
}

void ApprovalCenter::cancelShowDetails() {
    m_reveal.cancel();
    Q_EMIT changed();
}

void ApprovalCenter::showDetails(const PendingApproval& request, const QuillmoorStore& store) {
    m_reveal.confirm(request.id);
    m_arming.show(onScreen(store), armingNow(&store));
    m_cards->clearHint();
    m_arming.show(onScreen(store), armingNow(&store));
    refreshArmed();
    // Needed besides refreshArmed(), which emits nothing when the armed id stays the same,
    // although the details now show.
    Q_EMIT changed();
}

ApprovalKeyCard ApprovalCenter::keyCard(const PendingApproval& request, const QuillmoorStore& store) const {
    const ApprovalQuestionProgress progress = m_cards->answering().value(request.id);
    // Keys never open the other-answer entry of a question.
    return ApprovalKeyCard::make(request, takesNote(request, store), progress, false,
                                 m_reveal.disclosure(request.id, store.curtainPolicy()));
}

// Records one option for the current question. A single-choice question may complete the request
// at once, while a multi-select one waits for confirm(). An index outside the options changes
// nothing.
void ApprovalCenter::choose(qsizetype optionIndex, const PendingApproval& request, QuillmoorStore& store) {
    const QList<ApprovalQuestion> questions = request.questions.value_or(QList<ApprovalQuestion>{});
    const auto question = m_cards->answering().value(request.id).current(questions);
    if (!question || optionIndex < 0 || optionIndex >= question->options.size())
        return;
    const ApprovalOption option = question->options.at(optionIndex);
    const ApprovalQuestionProgress progress =
        m_cards->update(request.id, waiting(store, wallNow(&store)),
                        [&](ApprovalQuestionProgress& p) { p.choose(option, *question); });
    if (question->multiSelect)
        return;
    // Nothing is decided until encoded() yields answers, so the request stays open until then.
    if (const auto answers = progress.encoded(questions))
        decide(request, ApprovalDecision::Choice::answer, answers, std::nullopt, store);
}

// Completes a multi-select question, which choose() leaves open. The question comes from the
// caller and is not looked up in the progress.
void ApprovalCenter::confirm(const ApprovalQuestion& question, const PendingApproval& request,
                             QuillmoorStore& store) {
    const ApprovalQuestionProgress progress = m_cards->update(
        request.id, waiting(store, wallNow(&store)), [&](ApprovalQuestionProgress& p) { p.confirm(question); });
    if (const auto answers = progress.encoded(request.questions.value_or(QList<ApprovalQuestion>{})))
        decide(request, ApprovalDecision::Choice::answer, answers, std::nullopt, store);
}

}  // namespace quillmoor
