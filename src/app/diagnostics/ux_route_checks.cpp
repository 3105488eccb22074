// `--check-ux-routes`: the store's navigation model driven with sample data. Each
// assertion is checked right after its step; the first that fails ends the check.

#include <QtCore/QDateTime>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_preferences.h"
#include "core/foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace quillmoor::QuillmoorUXDiagnostics {

namespace {

// The user's own stored SSH destination, read fresh from the standard preferences
// (which a self-check store never writes).
std::optional<QString> uxRoutesStoredDestination() {
    // Built anew on each call, so the second reading in the check reflects what is stored by then,
    // not what an earlier object had loaded.
    const Preferences standard;
    return standard.string(StorePreferences::sshDestination.text());
}

// Walks the snapshot in its own order and returns the first match as a copy, so the result stays
// usable after the store takes in another snapshot. The answer is none both without a snapshot and
// without a session of that agent.
std::optional<CodexThread> uxRoutesFirstSession(const QuillmoorStore& store, Agent agent) {
    if (!store.snapshot())
        return std::nullopt;
    for (const CodexThread& thread : store.snapshot()->codex.threads)
        if (thread.kind() == agent)
            return thread;
    return std::nullopt;
}

}  // namespace

// One store is carried through all the steps, and most steps start from the route the previous one
// left behind. Moving, dropping or inserting a step therefore changes what the later assertions
// see.
QString checkRoutes() {
    using ModuleDiagnostics::require;
    using Detail = QuillmoorDetail;

    QuillmoorStore store(true);
    prepare(store, {ThreadState::working, ThreadState::working, ThreadState::working}, false);
    const std::optional<QString> storedDestination = uxRoutesStoredDestination();
    // Guards the lines below, which dereference the snapshot and call first() on its threads; both
    // need the failure to leave the function.
    require(store.snapshot() && !store.snapshot()->codex.threads.isEmpty(),
            u"The demo snapshot has no sample sessions."_s);
    // Copied rather than referenced, because the snapshot is replaced further down while first.id
    // is still being compared.
    const CodexThread first = store.snapshot()->codex.threads.first();
    const Detail tokens = Detail::metric(QuillmoorMetric::tokens);

    // 1-6: a chain of detail pages unwinds one parent at a time, then signals collapse.
    store.resetNavigation();
    // Builds the route Machines, tokens, chat. The second argument names the parent explicitly;
    // for the chat it is whatever detail is showing, which is the tokens page.
    store.showDetail(Detail::machines());
    store.showDetail(tokens, Detail::machines());
    store.showDetail(Detail::thread(first.id), store.detail());
    require(store.detail() == Detail::thread(first.id) && store.backTitle() == u"Tokens"_s,
            u"Chat detail must remember its parent."_s);
    bool went = store.goBack();
    require(went && store.detail() == tokens, u"Chat detail must return to its originating metric."_s);
    went = store.goBack();
    require(went && store.detail() == Detail::machines(), u"Metric detail must return to Machines."_s);
    // The palette lies over Machines, so this Back has to close the palette alone and leave the
    // detail where it is. Only the next Back leaves Machines.
    store.showPalette();
    went = store.goBack();
    require(went && store.detail() == Detail::machines() && !store.paletteVisible(),
            u"Search dismissal must restore Machines."_s);
    went = store.goBack();
    require(went && !store.detail() && store.backTitle() == u"Inbox"_s, u"Machines must return to the inbox."_s);
    // False means there was nothing left to unwind, which is how a caller learns that it should
    // collapse the panel.
    require(!store.goBack(), u"Back at root must signal collapse to the panel."_s);

    // 7
    store.showDetail(Detail::music());
    store.resetNavigation();
    require(!store.detail() && store.detailHistory().isEmpty(), u"Returning to the inbox must clear music detail."_s);

    // 8-12: the voice page targets the chat it was opened from and goes back to it.
    store.showDetail(Detail::machines());
    store.showDetail(tokens, Detail::machines());
    store.showDetail(Detail::thread(first.id), store.detail());
    store.showVoicePrompt();
    require(store.detail() == Detail::voice() && store.promptThreadID() == first.id,
            u"Voice must target the selected stable chat ID."_s);
    // Asked for a second time while the voice page is already showing. The history must stay at
    // the three pages below it, oldest first, and not gain the voice page as its own parent.
    store.showVoicePrompt();
    const QList<Detail> chain{Detail::machines(), tokens, Detail::thread(first.id)};
    require(store.detailHistory() == chain,
            u"Repeated Voice must preserve the actual route history without a self-parent."_s);
    // Three Backs take the chain apart from its end: chat, tokens, Machines. The route is left on
    // Machines for the next step.
    went = store.goBack();
    require(went && store.detail() == Detail::thread(first.id), u"Voice must return to its chat."_s);
    went = store.goBack();
    require(went && store.detail() == tokens, u"Voice-to-chat Back must preserve the metric parent."_s);
    went = store.goBack();
    require(went && store.detail() == Detail::machines(), u"Nested Back must preserve the Machines parent."_s);

    // 13-14: choosing a machine leaves the sample data without storing anything.
    store.showPalette();
    // The palette is now open over Machines, so the selection has both a route and a search to
    // clear. The size test protects at(1), the second machine listed.
    const QList<ListedMachine> machines = store.machines();
    require(machines.size() > 1, u"Source selection must clear stale route and search."_s);
    store.selectMachine(machines.at(1));
    require(!store.detail() && !store.paletteVisible() && !store.demoMode(),
            u"Source selection must clear stale route and search."_s);
    // Compares two optionals, so having no destination before and after also counts as preserved.
    require(uxRoutesStoredDestination() == storedDestination, u"Diagnostics must preserve the real SSH destination."_s);

    // 15-20: notices keep their destinations after the chat leaves the snapshot.
    store.showDetail(Detail::thread(first.id), store.detail());
    // Looked up after demo mode has ended, so the sample sessions must still be in the snapshot
    // here. Both results are dereferenced below, hence the failure if either is none.
    const std::optional<CodexThread> codex = uxRoutesFirstSession(store, Agent::codex);
    const std::optional<CodexThread> claude = uxRoutesFirstSession(store, Agent::claude);
    if (!codex || !claude)
        ModuleDiagnostics::fail(u"Fixtures must include Codex and Claude threads."_s);
    QuillmoorEvent finished;
    finished.id = u"route-check"_s;
    finished.kind = QuillmoorEventKind::completed;
    finished.threadID = codex->id;
    finished.title = u"Codex finished"_s;
    finished.detail = u"A Codex session finished"_s;
    // Milliseconds become seconds with a fraction: 1500 ms is stored as 1.5.
    finished.occurredAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    finished.agent = Agent::codex;
    // Both links are taken while the chats are still in the snapshot, to be compared with the
    // answers given once they are gone.
    const std::optional<CodexThreadLink> codexLink = store.codexLink(codex->id);
    const std::optional<QUrl> claudeLink = store.threadURL(claude->id);
    const std::optional<QString> title = store.eventThreadTitle(finished);
    require(title && *title == codex->title, u"Completion alerts must identify the current chat name."_s);
    // Covers both cases: a link from the store must match the thread's own text exactly, and no
    // link is accepted only when the thread carries none.
    require(claudeLink ? claude->link && claudeLink->toString() == *claude->link : !claude->link,
            u"Claude sessions must open their own desktop session link."_s);
    // One example for each refusal: a path that climbs with "..", a web scheme, and a query after
    // an otherwise plain link.
    require(!QuillmoorStore::claudeURL(u"claude://code/cse_a/../../x"_s)
                && !QuillmoorStore::claudeURL(u"https://claude.ai/code/cse_a"_s)
                && !QuillmoorStore::claudeURL(u"claude://code/cse_a?prompt=x"_s),
            u"Only bare claude://code/cse_… links may be followed."_s);
    // Takes the chats away while the route still points at first.id. The route must keep that ID
    // although selectedThread() no longer finds anything for it.
    store.receive(snapshot({}, false), std::nullopt);
    require(!store.selectedThread() && store.detail() == Detail::thread(first.id),
            u"Removed chat IDs must resolve to an unavailable detail rather than stale data."_s);
    const std::optional<CodexThreadLink> laterCodexLink =
        finished.threadID ? store.codexLink(*finished.threadID) : std::nullopt;
    // The has_value() test matters because two empty optionals compare equal, which would let a
    // link that never existed pass as kept.
    bool codexLinkKept = codexLink.has_value() && laterCodexLink == codexLink;
    if (codexLinkKept && codexLink->app()) {
        const QUrl& url = codexLink->app()->url;
        codexLinkKept = url.scheme() == u"codex"_s && url.host() == u"threads"_s && url.path() == u"/"_s + codex->id
                        && !url.hasQuery();
    }
    require(codexLinkKept,
            u"Completion alerts must retain their Codex destination after the chat leaves the snapshot, and never name a host."_s);
    require(store.threadURL(claude->id) == claudeLink,
            u"Claude alerts must retain their session link after it leaves the snapshot."_s);

    // 21-23
    store.showVoicePrompt();
    // Voice and palette are both opened first, so the source change has something to clear.
    store.showPalette();
    store.setDemoMode(!store.demoMode());
    require(!store.detail() && store.detailHistory().isEmpty() && !store.paletteVisible()
                && !store.voice().isListening(),
            u"Changing between sample and SSH source must clear focused routes and voice."_s);
    store.collapse();
    require(!store.expanded() && !store.detail() && !store.paletteVisible() && !store.voice().isListening(),
            u"Collapse must reset focused routes and stop voice."_s);
    // The first card is the one tested, so the order in which the store lists its signal cards
    // matters here.
    const QList<SignalCard> cards = store.signalCards();
    require(!cards.isEmpty() && cards.first().url == SignalsMonitor::settingsURL(),
            u"A Mixpanel project that needs setup must open connection settings."_s);

    // The 23 is typed in, not counted: 6 + 1 + 5 + 2 + 6 + 3 from the numbered groups. The guards
    // for sample sessions, a second machine and both agents are not included. Adding or removing
    // an assertion means changing this number and the group headings.
    return u"23 native QuillmoorStore route assertions passed. Diagnostics only; no monitoring, capture, permission request or preference writes."_s;
}

}  // namespace quillmoor::QuillmoorUXDiagnostics
