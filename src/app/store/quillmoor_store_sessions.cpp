// The store's actions on one agent session: bringing it forward in its terminal or its
// agent's app, naming its agent, acting on a clicked notice, and the voice-prompt
// composer's dictation and sending; and the inbox the sessions make, with what the user
// decided about them (cleared rows, alert modes) and the weekly recap.

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/background_pool.h"
#include "app/platform/own_pasteboard.h"
#include "app/platform/workspace.h"
#include "app/controllers/sources/codex_bridge.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_preferences.h"
#include "core/foundation/json.h"
#include "core/crown/notice_destination.h"
#include "core/sources/source_freshness.h"

namespace quillmoor {

namespace Keys = StorePreferences;

namespace {

using namespace Qt::StringLiterals;

// Limits handed to terminalRunner by runFirstPass: the first for plain tool runs, the second,
// longer one for AppleScript steps.
constexpr double kRunTimeout = 5;
constexpr double kScriptTimeout = 25;

QString sessionsText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// Only ids of this shape go into the command put on the clipboard for pasting into a
// remote shell; anything else could carry shell syntax.
bool isSafeOpenCodeID(const QString& id) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return shape.match(id).hasMatch();
}

}  // namespace

// The pointer reaches into m_snapshot and is good only until the snapshot is replaced. Copy what
// is needed before any asynchronous step, as openThread does with the folder. Null means no
// snapshot or no such session.
const CodexThread* QuillmoorStore::snapshotThread(const QString& id) const {
    if (!m_snapshot)
        return nullptr;
    for (const CodexThread& thread : m_snapshot->codex.threads) {
        if (thread.id == id)
            return &thread;
    }
    return nullptr;
}

Agent QuillmoorStore::agent(const QString& threadID) const {
    // A session in the snapshot settles the question here: a missing or unknown agent name gives
    // codex, without asking the links or the history.
    if (const CodexThread* thread = snapshotThread(threadID))
        return thread->agent ? agentFromRaw(*thread->agent).value_or(Agent::codex) : Agent::codex;
    if (m_claudeLinks.contains(threadID))
        return Agent::claude;
    const QList<QuillmoorEvent>& events = m_activityHistory.events();
    // Walked from the back, so the last listed event that names an agent for this session wins.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->threadID == threadID && it->agent)
            return *it->agent;
    }
    return Agent::codex;
}

// A local session, or any session while the remote side is off, gets a link without a destination;
// the others are tied to m_destination.
std::optional<CodexThreadLink> QuillmoorStore::codexLink(const QString& id) const {
    if (m_live->remotePhase() == LiveSources::Phase::off || m_live->isLocalThread(id))
        return CodexThreadLink::make(id, std::nullopt);
    return CodexThreadLink::make(id, m_destination);
}

std::optional<QUrl> QuillmoorStore::threadURL(const QString& id) const {
    switch (agent(id)) {
    case Agent::codex: {
        const auto link = codexLink(id);
        return link ? link->url() : std::nullopt;
    }
    case Agent::claude: {
        const CodexThread* thread = snapshotThread(id);
        if (const auto url = claudeURL(thread ? thread->link : std::nullopt))
            return url;
        // Remembered links serve sessions that have left the snapshot or whose current link
        // claudeURL refuses. If there is none, the general address below is used, so a Claude
        // session always has something to open.
        if (const auto it = m_claudeLinks.constFind(id); it != m_claudeLinks.constEnd())
            return *it;
        return QUrl(QStringLiteral("claude://code/needs-input"));
    }
    case Agent::opencode: {
        const CodexThread* thread = snapshotThread(id);
        // An OpenCode address names a folder on this computer, so a remote session, or one whose
        // folder is unknown, has none.
        if (!m_live->isLocalThread(id) || !thread || !thread->cwd)
            return std::nullopt;
        QUrl url;
        url.setScheme(QStringLiteral("opencode"));
        url.setHost(QStringLiteral("open-project"));
        QUrlQuery query;
        // Fully encoded, so that '&', '=', '+' and '#' in a folder name stay in the value.
        query.addQueryItem(QStringLiteral("directory"), QString::fromUtf8(QUrl::toPercentEncoding(*thread->cwd)));
        url.setQuery(query);
        return url;
    }
    }
    return std::nullopt;
}

// Takes one of three routes: a Codex link with a resume command puts that command on the
// clipboard, a session with an address is opened, and a remote OpenCode session leaves a command
// to paste. Where nothing can be offered it returns without collapsing.
void QuillmoorStore::openLink(const QString& id) {
    const Agent kind = agent(id);
    if (kind == Agent::codex) {
        if (const auto link = codexLink(id); link && link->resume()) {
            OwnPasteboard::writeText(link->resume()->command);
            collapse();
            return;
        }
    }
    if (kind != Agent::opencode || m_live->isLocalThread(id)) {
        const auto url = threadURL(id);
        if (!url)
            return;
        // When the address cannot be opened, the session id is left on the clipboard instead.
        if (!m_workspace->open(*url))
            OwnPasteboard::writeText(id);
        collapse();
        return;
    }
    if (!isSafeOpenCodeID(id))
        return;
    OwnPasteboard::writeText(QStringLiteral("opencode -s ") + id);
    collapse();
}

// A handoff may go on only while its task object lives, is still the store's current one, and the
// navigation intent is the one it started with. Each asynchronous continuation asks this again, so
// an older handoff stops once the user goes elsewhere.
bool QuillmoorStore::handoffCurrent(const QPointer<QObject>& task, const QUuid& intent) const {
    return !task.isNull() && m_terminalHandoff == task && m_navigationIntent == intent;
}

// Looks up the steps that bring a session's terminal forward and runs them in two passes. The task
// object does no work itself: it is a token whose life and identity show whether the handoff still
// counts.
void QuillmoorStore::startTerminalHandoff(const QString& id, const std::optional<QString>& folder,
                                          std::function<void()> noSteps) {
    // Comes before the intent is read, so that the captured value belongs to this handoff and not
    // to the navigation before it.
    navigationStep();
    const QUuid intent = m_navigationIntent;
    auto* task = new QObject(this);
    setTerminalHandoff(task);
    const QPointer<QObject> guard(task);
    auto arrived = [this, guard, intent, noSteps](const TerminalSteps& steps) {
        if (!handoffCurrent(guard, intent))
            return;
        if (!steps) {
            if (noSteps)
                noSteps();
            // Checked again because noSteps runs arbitrary code that may have deleted the task.
            if (guard)
                guard->deleteLater();
            return;
        }
        runFirstPass(guard, intent, *steps, 0);
    };
    // The search walks the process table: off the main thread, its answer back on it.
    BackgroundPools::sessions().start([prepare = terminalPreparation, id, folder, guard, arrived] {
        // Works on copies only, so the worker never reads the store.
        TerminalSteps steps = prepare ? prepare(id, folder) : std::nullopt;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, arrived, steps = std::move(steps)] {
                // The answer is posted to the application, since the store may be gone by then.
                // The task is the store's child, so a live guard on the main thread means that the
                // store, which arrived uses, is alive too.
                if (guard)
                    arrived(steps);
            },
            Qt::QueuedConnection);
    });
}

// Runs tool and script steps one at a time, each callback resuming at the next index; other steps
// are passed over for the second pass. With Run, Activate, AppleScript, index 0 runs, its callback
// skips 1 and starts 2, and the callback after that finds the end and lets runSecondPass do the
// Activate.
void QuillmoorStore::runFirstPass(QPointer<QObject> task, QUuid intent, QList<TerminalStep> steps, qsizetype index) {
    for (; index < steps.size(); ++index) {
        if (!handoffCurrent(task, intent))
            return;
        // Takes no result, so the sequence goes on whether or not the step succeeded.
        const auto next = [this, task, intent, steps, index] {
            if (task)
                runFirstPass(task, intent, steps, index + 1);
        };
        if (const auto* run = std::get_if<TerminalStep::Run>(&steps[index].value)) {
            terminalRunner(run->tool, run->arguments, kRunTimeout, next);
            return;
        }
        if (const auto* script = std::get_if<TerminalStep::AppleScript>(&steps[index].value)) {
            terminalRunner(QStringLiteral("/usr/bin/osascript"), {QStringLiteral("-e"), script->script}, kScriptTimeout,
                           next);
            return;
        }
    }
    runSecondPass(task, intent, steps);
}

void QuillmoorStore::runSecondPass(QPointer<QObject> task, QUuid intent, const QList<TerminalStep>& steps) {
    if (!handoffCurrent(task, intent))
        return;
    // Tool and script steps match neither branch, having had their turn in the first pass. The
    // handoff is checked before each step because opening something may itself change the
    // navigation.
    for (const TerminalStep& step : steps) {
        if (!handoffCurrent(task, intent))
            break;
        if (const auto* folder = std::get_if<TerminalStep::OpenFolder>(&step.value))
            m_workspace->openFolder(folder->bundleID, folder->path);
        else if (const auto* activate = std::get_if<TerminalStep::Activate>(&step.value))
            m_workspace->activate(activate->bundleID);
    }
    collapse();
}

void QuillmoorStore::openThread(const QString& id) {
    const CodexThread* thread = snapshotThread(id);
    if (m_live->isLocalThread(id) && thread) {
        // openLink is only the fallback for a search that yields no steps. The folder is passed by
        // value, so the snapshot may change meanwhile.
        startTerminalHandoff(id, thread->cwd, [this, id] { openLink(id); });
        return;
    }
    // startTerminalHandoff does this for itself; on the direct route it has to be done here, so
    // that a handoff still under way does not act afterwards.
    navigationStep();
    openLink(id);
}

void QuillmoorStore::jumpToTerminal(const QString& sessionID) {
    const CodexThread* thread = snapshotThread(sessionID);
    // The empty function means no fallback: if no steps are found, nothing opens.
    startTerminalHandoff(sessionID, thread ? thread->cwd : std::nullopt, {});
}

std::optional<QString> QuillmoorStore::eventThreadTitle(const QuillmoorEvent& event) const {
    if (!event.threadID)
        return std::nullopt;
    if (const CodexThread* thread = snapshotThread(*event.threadID))
        return thread->title;
    return std::nullopt;
}

void QuillmoorStore::openEvent(const QuillmoorEvent& event) {
    if (event.threadID) {
        // Opening a session's notice counts as handling it, so its row is cleared before the
        // session is brought forward.
        clearThread(*event.threadID);
        openThread(*event.threadID);
    } else {
        const NoticeDestination destination = NoticeDestination::fromEventID(event.id);
        if (const auto module = destination.moduleID())
            openPanel(*module, false, false);
        else if (const auto url = destination.url())
            m_workspace->open(*url);
        else
            openPanel(std::nullopt, false, false);
    }
    arbitrate(NoticeArbiter::Input::dismiss(), uptime());
}

// ---------------------------------------------------------------- prompts

void QuillmoorStore::showVoicePrompt() {
    if (m_detail == QuillmoorDetail::voice()) {
        setPaletteVisible(false);
    } else {
        // The session on screen is read before the composer replaces it.
        std::optional<QString> chosen;
        // The selected session is preferred, then the first in the snapshot. With neither, the
        // composer keeps the target it had.
        if (const auto selected = selectedThread())
            chosen = selected->id;
        else if (m_snapshot && !m_snapshot->codex.threads.isEmpty())
            chosen = m_snapshot->codex.threads.first().id;
        setPromptStatus(std::nullopt);
        showDetail(QuillmoorDetail::voice(), m_detail);
        if (chosen)
            setPromptThreadID(*chosen);
    }
    openPanel(std::nullopt, false, true);
}

void QuillmoorStore::toggleDictation() {
    if (m_voice->isListening()) {
        // Stopped before the transcript is read, and the text replaces the draft.
        m_voice->stop();
        setPromptDraft(m_voice->transcript());
        return;
    }
    QPointer<VoicePromptController> voice(m_voice.get());
    // Starts on the next turn of the event loop; the QPointer covers a controller destroyed before
    // then.
    QTimer::singleShot(0, this, [voice] {
        if (voice)
            voice->start();
    });
}

void QuillmoorStore::sendPrompt() {
    const QString text = m_promptDraft.trimmed();
    const double at = now();
    const bool sourceLive = !m_live->freshness().notLive(at).contains(sourceKey());
    // Every failed precondition gives the same status line and leaves the draft untouched. The
    // sending flag is among them, so a second call cannot send while a reply is outstanding.
    if (m_sendingPrompt || m_voice->isListening() || m_demoMode || !online(at) || !sourceLive || text.isEmpty() ||
        !snapshotThread(m_promptThreadID)) {
        //: Status line of the voice-prompt composer.
        setPromptStatus(sessionsText("Connect, select a chat and review your prompt before sending."));
        return;
    }
    if (m_live->isLocalThread(m_promptThreadID)) {
        setPromptStatus(sessionsText("Replies go to chats on SSH machines. Open this chat in Codex on this computer."));
        return;
    }
    setSendingPrompt(true);
    const QPointer<QuillmoorStore> self(this);
    // The reply may come after the store is gone, hence the weak pointer. Success and error both
    // end up in the status line, and both release the sending flag.
    const auto finished = [self](const PromptReply& reply) {
        if (!self)
            return;
        self->setPromptStatus(reply ? *reply : reply.error());
        self->setSendingPrompt(false);
    };
    // A promptSender, when set, takes the place of the bridge and must call finished, or sending
    // stays blocked.
    if (promptSender)
        promptSender(m_destination, m_promptThreadID, text, finished);
    else
        CodexBridge::send(m_destination, m_promptThreadID, text, this, finished);
}

// ---------------------------------------------------------------- inbox and decisions

QList<QuillmoorEvent> QuillmoorStore::events() const {
    // Diagnostic events replace the recorded history while they are set; the two are not merged.
    return m_diagnosticEvents ? *m_diagnosticEvents : m_activityHistory.events();
}

QList<CodexThread> QuillmoorStore::threads() const {
    return m_snapshot ? m_snapshot->codex.threads : QList<CodexThread>();
}

// Built anew on each call from the snapshot, events and clearances, so callers needing several
// parts should keep one result.
Inbox QuillmoorStore::inbox(double at) const {
    return Inbox::build(threads(), events(), m_clearances.values, at, m_live->lastSeen(at));
}

void QuillmoorStore::clearThread(const QString& id) {
    const double at = now();
    // Must come before dismissHandledNotice, which rebuilds the inbox and would otherwise still
    // find this session waiting.
    m_clearances.clear({id}, at);
    saveClearances();
    dismissHandledNotice(at);
    Q_EMIT changed();
}

void QuillmoorStore::clearFinished() {
    const double at = now();
    m_clearances.clear(Inbox::finishedIDs(events(), threads(), at), at);
    saveClearances();
    Q_EMIT changed();
}

void QuillmoorStore::markInboxSeen() {
    const double at = now();
    // Limits writes to about one a second: after 100, a call at 100.8 is ignored and one at 101.5
    // is stored.
    if (at - m_inboxSeenAt > 1)
        setInboxSeenAt(at);
}

void QuillmoorStore::setAlertMode(SessionAlertMode mode, const QString& id) {
    const SessionAlertModes before = m_alertModes;
    m_alertModes.set(mode, id, now());
    saveAlertModes();
    // The modes are saved either way, but listeners hear only of a real difference.
    if (!(before == m_alertModes))
        Q_EMIT changed();
}

void QuillmoorStore::saveClearances() {
    // When writesDefaults() is false, the decision lasts only in memory.
    if (writesDefaults())
        Keys::write(m_defaults, Keys::inboxClearances, json::toBytes(m_clearances.toJson()));
}

void QuillmoorStore::saveAlertModes() {
    if (writesDefaults())
        Keys::write(m_defaults, Keys::sessionAlertModes, json::toBytes(m_alertModes.toJson()));
}

void QuillmoorStore::refreshRecap(bool force) {
    // Unforced calls recompute at most once per clock minute: 60 to 119 give 1 and 120 gives 2, so
    // a change at 90 may wait for a call from 120 on.
    const double minute = std::floor(now() / 60.0);
    if (!force && minute == m_recapMinute)
        return;
    m_recapMinute = minute;
    WeeklyRecap recap = m_activityHistory.recap(currentHistoryKey(), now());
    if (!(recap == m_recap)) {
        m_recap = std::move(recap);
        Q_EMIT changed();
    }
}

std::optional<QUrl> QuillmoorStore::claudeURL(const std::optional<QString>& link) {
    if (!link)
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    static const QRegularExpression path(u"^/cse_[A-Za-z0-9_-]{1,128}$"_s);
    if (!url.isValid() || url.scheme() != u"claude"_s || url.host() != u"code"_s || url.hasQuery() ||
        url.hasFragment() || !path.match(url.path(QUrl::FullyEncoded)).hasMatch())
        return std::nullopt;
    return url;
}

void QuillmoorStore::rememberClaudeLinks() {
    if (!m_snapshot)
        return;
    for (const CodexThread& thread : m_snapshot->codex.threads) {
        // A session without an agent also compares unequal and is skipped.
        if (thread.agent != u"claude"_s)
            continue;
        if (const auto url = claudeURL(thread.link))
            m_claudeLinks.insert(thread.id, *url);
    }
    // The limit starts a clean-up and is no hard cap: links of sessions in the snapshot stay,
    // however many there are.
    if (m_claudeLinks.size() <= kMaxClaudeLinks)
        return;
    QSet<QString> current;
    for (const CodexThread& thread : m_snapshot->codex.threads)
        current.insert(thread.id);
    m_claudeLinks.removeIf([&current](const auto& it) { return !current.contains(it.key()); });
}

void QuillmoorStore::setTerminalHandoff(QObject* task) {
    // deleteLater lets a task be replaced from within its own callback; handoffCurrent already
    // rejects it once the member changes.
    if (m_terminalHandoff && m_terminalHandoff != task)
        m_terminalHandoff->deleteLater();
    m_terminalHandoff = task;
}

}  // namespace quillmoor
