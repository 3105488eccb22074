/*
 * Chooses and builds the widget for the panel's detail area from the store's current state. make
 * looks at the command palette first, then visits the variant held in the store's detail and hands
 * the thread case to sessionPage. sessionPage gives ThreadDetail the selected thread and callbacks
 * that hold a guarded store pointer and the session's id. The terminal callback leads on to
 * openTerminal, which tries the desktop's link handler before the starter function passed in.
 * Nothing is kept here between calls.
 */
#include "app/panel/detail_page_content.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QProcess>

#include "app/store/approvals/approval_center.h"
#include "app/views/machines/metric_detail_view.h"
#include "app/views/inbox/voice_prompt_view.h"
#include "app/views/inbox/weekly_recap_view.h"
#include "app/views/signals/revenue_overview_view.h"
#include "app/views/machines/machines_pane.h"
#include "app/views/music/music_panel_view.h"
#include "app/views/palette/command_palette_view.h"
#include "app/panel/quillmoor_unavailable_pane.h"
#include "app/panel/session_detail_page.h"
#include "app/platform/workspace.h"
#include "app/views/signals/signals_pane.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

QString detailPageText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// The Signals page with the revenue overview in its slot.
QWidget* signalsDetailPage(QuillmoorStore& store, QWidget* parent) {
    auto* page = new SignalsPane(store, parent);
    page->setRevenueOverview(new RevenueOverviewView(store));
    return page;
}

}  // namespace

// Narrows QProcess::startDetached, which takes further defaulted parameters, to the two-argument
// signature. Callers of make and sessionPage can pass another function in its place.
DetailPageContent::StartDetached DetailPageContent::systemStart() {
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

QWidget* DetailPageContent::make(QuillmoorStore& store, QWidget* parent, StartDetached start) {
    // Tested before the detail, so a palette opened over a metric page wins while that page stays
    // set in the store.
    if (store.paletteVisible())
        return new CommandPaletteView(store, parent);
    const std::optional<QuillmoorDetail>& detail = store.detail();
    if (!detail)
        return nullptr;
    // The last branch is a catch-all: a page type added to the variant without its own branch
    // compiles and shows the music panel. The visitor runs once, so moving start in the thread
    // branch is fine.
    return std::visit(
        [&](const auto& page) -> QWidget* {
            using Page = std::decay_t<decltype(page)>;
            if constexpr (std::is_same_v<Page, QuillmoorDetail::Thread>)
                return sessionPage(store, parent, std::move(start));
            else if constexpr (std::is_same_v<Page, QuillmoorDetail::Metric>)
                return new MetricDetailView(store, page.metric, parent);
            else if constexpr (std::is_same_v<Page, QuillmoorDetail::Machines>)
                return new MachinesPane(store, parent);
            else if constexpr (std::is_same_v<Page, QuillmoorDetail::Signals>)
                return signalsDetailPage(store, parent);
            else if constexpr (std::is_same_v<Page, QuillmoorDetail::Recap>)
                return new WeeklyRecapView(store, parent);
            else if constexpr (std::is_same_v<Page, QuillmoorDetail::Voice>)
                return new VoicePromptView(store, parent);
            else
                return new MusicPanelView(store, parent);
        },
        detail->page);
}

QWidget* DetailPageContent::sessionPage(QuillmoorStore& store, QWidget* parent, StartDetached start) {
    const std::optional<CodexThread> thread = store.selectedThread();
    if (!thread) {
        //: Page of a session that has left the current snapshot.
        auto* gone = new QuillmoorUnavailablePane(detailPageText("Session no longer in this source"),
                                                  detailPageText("Use Search Quillmoor to find a current session."), parent);
        gone->setObjectName(QStringLiteral("sessionGone"));
        return gone;
    }
    // Claude Code and OpenCode sessions are opened by their own links, never as Codex.
    std::optional<CodexThreadLink> link;
    // For these two agents link stays empty, and ThreadDetail receives no Codex link.
    if (thread->agent != QStringLiteral("claude") && thread->agent != QStringLiteral("opencode"))
        link = store.codexLink(thread->id);
    // The QPointer turns null when the store is destroyed, so a button on a page that outlives it
    // does nothing. The id is copied because thread is local to this function.
    QPointer<QuillmoorStore> owner(&store);
    const QString id = thread->id;
    ThreadDetail::Actions actions;
    actions.onOpen = [owner, id] {
        if (owner)
            owner->openThread(id);
    };
    // Moves start into the closure, so it must not be used further down in this function.
    actions.onTerminal = [owner, id, start = std::move(start)] {
        if (owner)
            openTerminal(*owner, owner->codexLink(id), start);
    };
    actions.onVoice = [owner] {
        if (owner)
            owner->showVoicePrompt();
    };
    const QList<AutoApprovalLog::Entry> answered = ApprovalCenter::shared().autoLog().entries(id, thread->kind());
    return new ThreadDetail(*thread, link, std::move(actions), store.curtainPolicy(), answered, parent);
}

// A link that canOpen accepts but open refuses still falls through to the starter. For the alias
// "build" the starter receives -e, ssh, -- and build as four separate arguments.
void DetailPageContent::openTerminal(QuillmoorStore& store, const std::optional<CodexThreadLink>& link,
                                     const StartDetached& start) {
    const CodexThreadLink::Resume* resume = link ? link->resume() : nullptr;
    // Covers three cases: no link, a link without resume data, and resume data without a terminal
    // link.
    if (!resume || !resume->terminal)
        return;
    // The link's handler when the desktop names one; else the system's terminal with ssh
    // as an argument list, "--" keeping the alias from ever reading as an option.
    if (!(store.workspace().canOpen(*resume->terminal) && store.workspace().open(*resume->terminal)) && start)
        start(QStringLiteral("x-terminal-emulator"),
              {QStringLiteral("-e"), QStringLiteral("ssh"), QStringLiteral("--"), resume->alias});
    // Follows both routes but not the early return, so a session without a terminal link leaves
    // the panel open.
    store.collapse();
}

}  // namespace quillmoor
