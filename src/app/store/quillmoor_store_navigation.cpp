// The store's side of the panel's navigation: opening and closing, detail pages and
// their back stack, the closed crown's height, and the two actions that leave the panel
// (the disk clean-up hand-off and the screen recording); and the panel's own state.

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "app/store/approvals/approval_center.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/platform/workspace.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "core/machines/cleanup_link.h"
#include "core/modules/module_navigation.h"

namespace quillmoor {

namespace {

// Every text here is looked up under this one context; with another context the lookup finds no
// translation and returns the source text.
QString storeText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// An empty page is not a voice page, so callers can pass m_detail unchecked.
bool isVoice(const std::optional<QuillmoorDetail>& page) {
    return page && std::holds_alternative<QuillmoorDetail::Voice>(page->page);
}

}  // namespace

void QuillmoorStore::openPanel(std::optional<QuillmoorModuleID> module, bool armsOldestRequest,
                               bool preservingNavigation) {
    if (curtainPolicy().hidesEverything())
        return;
    setPeeking(false);
    // Read before setExpanded, because both the choice of module and the callback depend on
    // whether the panel was already open.
    const bool wasOpen = m_expanded;
    ApprovalCenter& approvals = ApprovalCenter::shared();
    std::optional<PendingApproval> arming;
    // A module asked for by name wins: no request is armed then, even if one is waiting.
    if (armsOldestRequest && !module)
        arming = approvals.current(*this);
    // A request being armed takes the user to the Inbox, where its card is.
    const std::optional<QuillmoorModuleID> destination =
        module ? module : arming ? std::optional(QuillmoorModuleID::inbox) : std::nullopt;
    // No answer means the selection stays as it is. That matters because selectModule also closes
    // a detail page or the palette.
    if (const auto shown = ModuleNavigation::openingModule(wasOpen, destination, preservingNavigation))
        selectModule(*shown);
    setExpanded(true);
    approvals.panelOpened(*this, arming);
    // Receives true when this call opened the panel and false when it was already open.
    if (onPanelOpen)
        onPanelOpen(!wasOpen);
}

void QuillmoorStore::openFromCrown() {
    // Checked here as well as in openPanel, so that the pointer flag is not left set for a panel
    // that never opened.
    if (curtainPolicy().hidesEverything())
        return;
    setPeeking(false);
    // Set before openPanel, so that its callback already sees how the panel was opened.
    pointerOpenedPanel = true;
    openPanel(std::nullopt, false, false);
}

void QuillmoorStore::beginPeek() {
    if (curtainPolicy().hidesEverything())
        return;
    // An open panel or an inbox with nothing to peek at leaves the peek closed.
    if (!m_expanded && inbox(now()).peekCount() > 0)
        setPeeking(true);
}

// Closes the panel but keeps the detail page and its history, so they are still there at the next
// opening.
void QuillmoorStore::collapse() {
    navigationStep();
    setPinned(false);
    setExpanded(false);
    setPeeking(false);
    m_voice->stop();
    // The first-shown records stay: a card that comes back keeps its guard.
    ApprovalCenter& approvals = ApprovalCenter::shared();
    // Disarmed first, so that the refresh works from a state with no armed request.
    approvals.arming().disarm();
    approvals.refreshArmed();
}

void QuillmoorStore::selectModule(QuillmoorModuleID module) {
    navigationStep();
    // Only an open detail page or palette needs the full reset, which also stops the voice prompt.
    if (m_detail || m_paletteVisible)
        resetNavigation();
    setCatalogueVisible(false);
    // Leaving the teleprompter stops it and the camera mirror there.
    const QuillmoorModuleID before = m_modules->selected();
    m_modules->discover(module);
    // The signal depends on the selection having really moved, not on which module was asked for.
    if (m_modules->selected() != before)
        Q_EMIT changed();
}

QuillmoorModuleID QuillmoorStore::selectedModule() const {
    return m_modules->selected();
}

void QuillmoorStore::showPalette() {
    navigationStep();
    setCatalogueVisible(false);
    setSearchQuery(QString());
    setPaletteVisible(true);
    // Asks to preserve navigation: choosing a module at this point would run selectModule, which
    // closes the palette just made visible.
    openPanel(std::nullopt, false, true);
}

void QuillmoorStore::showCatalogue() {
    navigationStep();
    setCatalogueVisible(true);
}

void QuillmoorStore::requestSettings(QuillmoorSettingsPage page) {
    navigationStep();
    // Stored before the callback, so that the settings find the requested page when they open.
    setSettingsPageRequest(page);
    if (onSettings)
        onSettings();
}

std::optional<PendingApproval> QuillmoorStore::peekApproval() const {
    const double at = now();
    const QList<InboxItem> rows = inbox(at).peekRows(2);
    const QList<PendingApproval> waiting = ApprovalCenter::shared().waiting(*this, at);
    // Row order decides first, then the order of the waiting requests: if both rows have one, the
    // first row's is returned. Session id and agent must both match, as in crownPresentation.
    for (const InboxItem& row : rows) {
        for (const PendingApproval& request : waiting) {
            if (request.sessionId == row.id && request.agentKind() == row.agent)
                return request;
        }
    }
    // A request of a session the peek does not show is never answered from it.
    return std::nullopt;
}

QString QuillmoorStore::backTitle() const {
    // Names the page goBack would return to, the last one in the history.
    if (!m_detailHistory.isEmpty())
        return m_detailHistory.last().title();
    //: Back button of a detail page that returns to the module pane.
    return storeText("Inbox");
}

// Evaluates the whole crown, including its status hold, so it is not a plain getter. For a notch
// of 200, wings of 14 and 30 give 200 + 2 * 30 = 260, and a recording gives 424. A drop gives 456,
// but with a notch of 150 the lower limit of 440 applies instead of 406.
double QuillmoorStore::collapsedWidth() {
    using W = CrownPresentation::Width;
    const double at = now();
    const CrownPresentation presentation = crownPresentation(at);
    switch (presentation.width()) {
    case W::bare:
        return m_notchWidth;
    case W::compact: {
        // The wings are drawn symmetric: the wider one sets both sides.
        const CrownWings wings = crownWings(presentation, at);
        return m_notchWidth + 2 * std::max(wings.leading.width, wings.trailing.width);
    }
    case W::recording:
        return m_notchWidth + 224;
    case W::full:
        return 768;
    case W::drop:
        return std::max(m_notchWidth + 256, 440.0);
    }
    return m_notchWidth;
}

void QuillmoorStore::showDetail(const QuillmoorDetail& page, const std::optional<QuillmoorDetail>& parent) {
    navigationStep();
    // Showing the current page again keeps its history, whatever parent is passed, so repeated
    // calls do not grow the back stack.
    if (m_detail == page) {
        setPaletteVisible(false);
        return;
    }
    if (isVoice(m_detail))
        m_voice->stop();
    // Without a parent, back leads to the module pane. If the parent is the page now showing, it
    // is added to the history: opening B from A leaves [A]. Any other parent becomes the whole
    // history, because the pages before it were not the way there.
    if (!parent)
        setDetailHistory({});
    else if (parent == m_detail)
        setDetailHistory(m_detailHistory + QList<QuillmoorDetail>{*parent});
    else
        setDetailHistory({*parent});
    // Set after the history, which is decided by comparing the parent with the page still showing.
    setDetail(page);
    setCatalogueVisible(false);
    setPaletteVisible(false);
}

// Closes one layer per call: the catalogue, then the palette, then the detail page. False means
// there was nothing to close, which leaves the caller free to do something else.
bool QuillmoorStore::goBack() {
    navigationStep();
    if (m_catalogueVisible) {
        setCatalogueVisible(false);
        return true;
    }
    if (m_paletteVisible) {
        setPaletteVisible(false);
        return true;
    }
    if (!m_detail)
        return false;
    if (isVoice(m_detail))
        m_voice->stop();
    QList<QuillmoorDetail> history = m_detailHistory;
    // With history [A, B] behind C, the first call shows B and leaves [A], the second shows A and
    // leaves none, and the third finds no previous page and clears the detail.
    std::optional<QuillmoorDetail> previous;
    if (!history.isEmpty())
        previous = history.takeLast();
    setDetailHistory(std::move(history));
    setDetail(std::move(previous));
    return true;
}

std::optional<CodexThread> QuillmoorStore::selectedThread() const {
    if (!m_detail || !m_snapshot)
        return std::nullopt;
    const auto* thread = std::get_if<QuillmoorDetail::Thread>(&m_detail->page);
    if (!thread)
        return std::nullopt;
    // Looked up by id in the current snapshot on each call, so a thread that has left the snapshot
    // gives no result even while its page is open.
    for (const CodexThread& candidate : m_snapshot->codex.threads) {
        if (candidate.id == thread->id)
            return candidate;
    }
    return std::nullopt;
}

double QuillmoorStore::collapsedHeight() {
    // A drop takes precedence over a waiting approval and is answered without evaluating the
    // crown.
    if (m_modules->dropTargeted())
        return m_notchHeight + 80;
    if (crownPresentation(now()).surface() == CrownPresentation::Surface::approval)
        return m_notchHeight + 100;
    return m_notchHeight;
}

void QuillmoorStore::setWaitingApprovals(qint64 count) {
    // Used by crownPresentation only as a lower bound: a count below the number of listed requests
    // has no effect there.
    assign(m_waitingApprovals, count);
}

void QuillmoorStore::openMacDiskCleanup() {
    // Clears the message of an earlier try. Each failure below sets its own message and then opens
    // the panel to show it.
    setDiskCleanupError(std::nullopt);
    const QString home = QDir::homePath();
    const QFileInfo folder(home);
    // The link is built only when the home path is an existing folder; a missing folder and a link
    // that cannot be made end in the same message.
    const auto link = folder.isDir() ? DiskCleanupHandoff::url(QUrl::fromLocalFile(home)) : std::nullopt;
    if (!link) {
        //: Shown in the panel when the disk clean-up cannot be handed to Codex.
        setDiskCleanupError(storeText("Quillmoor could not find your local home folder. Copy the prompt and open a "
                                      "local chat in Codex on this computer."));
        openPanel(std::nullopt, false, false);
        return;
    }
    if (!m_workspace->canOpen(*link)) {
        setDiskCleanupError(storeText("Codex is not available to open this draft. Open or install Codex on this computer, "
                                      "or copy the prompt into a local Codex session."));
        openPanel(std::nullopt, false, false);
        return;
    }
    if (!m_workspace->open(*link)) {
        setDiskCleanupError(storeText("Codex could not open the cleanup draft. Try opening Codex on this computer, or copy "
                                      "the prompt into a local Codex session."));
        openPanel(std::nullopt, false, false);
        return;
    }
    // Reached only once the link has opened, so a failed hand-off never closes the panel.
    setPinned(false);
    setExpanded(false);
    setPaletteVisible(false);
    m_voice->stop();
}

void QuillmoorStore::toggleScreenRecording() {
    // Starting a recording closes the panel first. While the controller is busy, the panel stays
    // as it is.
    if (!showsCrownRecordingControl())
        collapse();
    m_screenRecording->toggle();
}

bool QuillmoorStore::showsCrownRecordingControl() const {
    return m_screenRecording->busy();
}

bool QuillmoorStore::sectionOnScreen(QuillmoorModuleID module) const {
    // The catalogue, the palette and a detail page each take the section's place, so being
    // selected in an open panel is not enough.
    return m_expanded && !m_detail && !m_paletteVisible && !m_catalogueVisible && selectedModule() == module;
}

// ---------------------------------------------------------------- panel state

void QuillmoorStore::navigationStep() {
    // Each step gets a new id, so one remembered from before the step no longer matches.
    m_navigationIntent = QUuid::createUuid();
    if (m_terminalHandoff)
        m_terminalHandoff->deleteLater();
    m_terminalHandoff = nullptr;
}

// Returns to the bare module pane. The selected module, the search query and whether the panel is
// open stay as they are.
void QuillmoorStore::resetNavigation() {
    navigationStep();
    m_voice->stop();
    setDetail(std::nullopt);
    setCatalogueVisible(false);
    setDetailHistory({});
    setPaletteVisible(false);
}

void QuillmoorStore::fitPanel(double height) {
    // Measured on a copy, so that the change goes through setPanelFit like the other panel state
    // instead of altering m_panelFit in place.
    PanelFit fit = m_panelFit;
    fit.measured(height, uptime());
    setPanelFit(fit);
}

// Changes the page alone; stopping the voice prompt and keeping the history in step are left to
// callers such as showDetail and goBack.
void QuillmoorStore::setDetail(std::optional<QuillmoorDetail> detail) {
    assign(m_detail, std::move(detail));
}

void QuillmoorStore::setDetailHistory(QList<QuillmoorDetail> history) {
    assign(m_detailHistory, std::move(history));
}

void QuillmoorStore::setPeeking(bool value) {
    assign(m_peeking, value);
}

void QuillmoorStore::setPinned(bool value) {
    assign(m_pinned, value);
}

// The base that collapsedWidth adds the wings to; only the full width does not depend on it.
void QuillmoorStore::setNotchWidth(double value) {
    assign(m_notchWidth, value);
}

void QuillmoorStore::setNotchHeight(double value) {
    assign(m_notchHeight, value);
}

void QuillmoorStore::setSettingsVisible(bool value) {
    assign(m_settingsVisible, value);
}

void QuillmoorStore::setSignalsSettingsRequested(bool value) {
    assign(m_signalsSettingsRequested, value);
}

void QuillmoorStore::setDiskCleanupError(std::optional<QString> value) {
    assign(m_diskCleanupError, std::move(value));
}

// Changes only this flag: the palette and the detail page keep their state, and goBack closes the
// catalogue before either of them.
void QuillmoorStore::setCatalogueVisible(bool value) {
    assign(m_catalogueVisible, value);
}

void QuillmoorStore::setPaletteVisible(bool value) {
    assign(m_paletteVisible, value);
}

void QuillmoorStore::setSearchQuery(const QString& value) {
    assign(m_searchQuery, value);
}

void QuillmoorStore::setPromptDraft(const QString& value) {
    assign(m_promptDraft, value);
}

void QuillmoorStore::setPromptThreadID(const QString& value) {
    assign(m_promptThreadID, value);
}

void QuillmoorStore::setSendingPrompt(bool value) {
    assign(m_sendingPrompt, value);
}

void QuillmoorStore::setPromptStatus(std::optional<QString> value) {
    assign(m_promptStatus, std::move(value));
}

void QuillmoorStore::setSettingsPageRequest(std::optional<QuillmoorSettingsPage> value) {
    assign(m_settingsPageRequest, value);
}

void QuillmoorStore::setPanelFit(PanelFit value) {
    assign(m_panelFit, std::move(value));
}

}  // namespace quillmoor
