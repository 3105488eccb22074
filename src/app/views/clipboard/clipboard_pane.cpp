#include "app/views/clipboard/clipboard_pane.h"

#include <algorithm>
#include <utility>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/views/clipboard/clipboard_row.h"
#include "app/views/clipboard/paste_confirmation.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/count_text.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// How far a row's highlight reaches beyond the text column on each side.
constexpr int kPaneRowBleed = 8;
// How far below the visible rows the list is built: the tallest view the panel gives the
// pane before it is laid out, and again as much beyond it when it is.
constexpr int kPaneBuildReach = 480;

QString paneTr(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

// Removes every widget in `built` at the next turn, so a click that caused the rebuild
// finishes on a live widget.
void dropBuilt(QList<QPointer<QWidget>>& built) {
    for (const QPointer<QWidget>& widget : std::as_const(built)) {
        retireWidget(widget);
    }
    built.clear();
}

}  // namespace

QString ClipboardPane::status(const ClipboardHistory& history, bool paused, bool canPaste) {
    if (paused)
        //: Clipboard pane status while recording is paused.
        return paneTr("Paused · copies aren’t recorded");
    const qint64 count = history.items().size();
    if (count == 0)
        //: Clipboard pane status with an empty history.
        return paneTr("Recording what you copy");
    return canPaste ? countText("Quillmoor", "%n item(s) · click to paste", count, "Clipboard pane status.")
                    : countText("Quillmoor", "%n item(s) · click to copy", count, "Clipboard pane status.");
}

QString ClipboardPane::emptyMessage(const QString& committedQuery) {
    if (committedQuery.isEmpty())
        //: Empty state of the Clipboard pane.
        return paneTr("Text you copy appears here. Passwords from password managers are never recorded.");
    //: Empty state of the Clipboard pane's search; %1 is the search text.
    return paneTr("Nothing you copied matches “%1”.").arg(committedQuery);
}

QString ClipboardPane::useTitle(bool canPaste) {
    //: What a click on a clipboard item does.
    return canPaste ? paneTr("Paste") : paneTr("Copy");
}

ClipboardPane::ClipboardPane(ClipboardMonitor& clipboard, std::function<void()> onUse, std::function<double()> clock,
                             QWidget* parent)
    : QWidget(parent), m_clipboard(clipboard), m_onUse(std::move(onUse)), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("modulePane-clipboard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(8);
    m_pause = QuillmoorButton::icon(QStringLiteral("pause.fill"), 28, accessory);
    m_pause->setObjectName(QStringLiteral("clipboardPause"));
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_clipboard.setPaused(!m_clipboard.paused()); });
    accessoryLayout->addWidget(iconButtonSlot(m_pause, true));
    //: Button of the Clipboard pane's header.
    m_clear = new QuillmoorTextButton(paneTr("Clear"), accessory);
    m_clear->setObjectName(QStringLiteral("clipboardClear"));
    //: Tooltip of the Clipboard pane's Clear button.
    m_clear->setToolTip(paneTr("Clear recent items. Pins stay."));
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_clipboard.clear(); });
    accessoryLayout->addWidget(textButtonSlot(m_clear));
    //: Title of the Clipboard pane.
    m_header = new PaneHeader(PaneHeading{paneTr("Clipboard"), QString()}, accessory, this);
    layout->addWidget(m_header);

    m_confirmationArea = new QWidget(this);
    m_confirmationLayout = new QVBoxLayout(m_confirmationArea);
    m_confirmationLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_confirmationArea);

    m_listArea = new QWidget(this);
    auto* list = new QVBoxLayout(m_listArea);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto* searchBox = new QuillmoorSurface(10, m_listArea);
    searchBox->setObjectName(QStringLiteral("clipboardSearch"));
    searchBox->setFixedHeight(28);
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(8);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), T::pixelSize(T::Font::body), T::tertiary(), searchBox);
    hideFromAccessibility(glass);
    searchLayout->addWidget(glass, 0, Qt::AlignVCenter);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("clipboardSearchField"));
    m_search->setFrame(false);
    m_search->setFont(T::font(T::Font::body));
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::text());
    palette.setColor(QPalette::PlaceholderText, T::tertiary());
    palette.setColor(QPalette::Highlight, T::withOpacity(T::accent(), 0.5));
    m_search->setPalette(palette);
    //: Placeholder of the Clipboard pane's search field.
    m_search->setPlaceholderText(paneTr("Search copied text"));
    m_search->setAccessibleName(paneTr("Search copied text"));
    // Keys typed or pasted in a burst search the history once, not once per key.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_searchEdited = true;
        scheduleRefresh();
    });
    connect(m_search, &QLineEdit::returnPressed, this, &ClipboardPane::submit);
    searchLayout->addWidget(m_search, 1);
    list->addWidget(searchBox);
    list->addSpacing(20);
    m_curtain.addNotice(list);

    m_resultsArea = new QWidget(m_listArea);
    m_resultsLayout = new QVBoxLayout(m_resultsArea);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
    m_listContent = new QWidget();
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // Rows not built yet keep their place in the list's height.
    m_rest = new QWidget(m_listContent);
    m_rest->setFixedHeight(0);
    m_listLayout->addWidget(m_rest);
    auto* footer = new QWidget(m_listContent);
    footer->setObjectName(QStringLiteral("clipboardFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kPaneRowBleed, 8, kPaneRowBleed, 0);
    footerLayout->setSpacing(6);
    auto* lock = new SymbolView(QStringLiteral("lock"), T::pixelSize(T::Font::caption), T::tertiary(), footer);
    hideFromAccessibility(lock);
    footerLayout->addWidget(lock, 0, Qt::AlignVCenter);
    //: Footer of the Clipboard pane's list.
    footerLayout->addWidget(plainLabel(paneTr("Passwords from password managers are never recorded."),
                                       T::font(T::Font::caption), T::tertiary(), footer),
                            1);
    m_listLayout->addWidget(footer);
    auto* scroll = new ModuleScroll(m_listContent, m_resultsArea);
    m_scroll = scroll;
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildNearView(); });
    scroll->viewport()->installEventFilter(this);
    // Twice the scroll's padding: the list reaches 8 beyond the pane's edges, where a
    // row's highlight goes while its text lines up with the header.
    m_frame = new BleedFrame(scroll, ModuleScroll::sidePadding * 2, m_resultsArea);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setMinimumHeight(1);
    m_resultsLayout->addWidget(m_frame, 1);
    list->addWidget(m_resultsArea, 1);
    layout->addWidget(m_listArea, 1);

    // The list's new height reaches the pane's measure through the frame that holds it.
    m_listContent->installEventFilter(this);
    connect(&m_clipboard, &ClipboardMonitor::changed, this, &ClipboardPane::scheduleRefresh);
    m_curtain.follow([this] { scheduleRefresh(); });
    refresh();
}

bool ClipboardPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listContent && event->type() == QEvent::LayoutRequest)
        m_frame->updateGeometry();
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildNearView();
    return QWidget::eventFilter(watched, event);
}

double ClipboardPane::now() const {
    return m_clock ? m_clock() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void ClipboardPane::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A refresh that ran meanwhile (the constructor's, a keystroke's) already read it all.
    QMetaObject::invokeMethod(this, [this] {
        if (m_refreshQueued)
            refresh();
    }, Qt::QueuedConnection);
}

QList<ClipboardRow*> ClipboardPane::rows() const {
    return m_listContent->findChildren<ClipboardRow*>();
}

QStringList ClipboardPane::sections() const {
    QStringList titles;
    for (const ModuleSectionLabel* label : m_listContent->findChildren<ModuleSectionLabel*>())
        titles << label->title();
    return titles;
}

void ClipboardPane::refresh() {
    m_refreshQueued = false;
    const bool searchEdited = std::exchange(m_searchEdited, false);
    const ClipboardHistory& history = m_clipboard.history();
    const bool canPaste = m_clipboard.canPaste();
    m_header->setHeading(PaneHeading{paneTr("Clipboard"), status(history, m_clipboard.paused(), canPaste)});
    const bool paused = m_clipboard.paused();
    m_pause->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    //: Tooltip of the Clipboard pane's pause button.
    m_pause->setToolTip(paused ? paneTr("Resume recording copies") : paneTr("Pause recording copies"));
    m_pause->setAccessibleName(paused ? paneTr("Resume clipboard history") : paneTr("Pause clipboard history"));
    m_clear->setEnabled(!history.recent().isEmpty());

    // The confirmation stands in for the list while a paste waits.
    const std::optional<PendingPaste>& pending = m_clipboard.pendingPaste();
    if (m_confirmation && !pending) {
        m_confirmation->hide();
        m_confirmation->deleteLater();
        m_confirmation = nullptr;
    }
    if (pending && !m_confirmation) {
        const PendingPaste waiting = *pending;
        m_confirmation = new PasteConfirmation(
            waiting,
            [clipboard = &m_clipboard, onUse = m_onUse, waiting] {
                // Closing the panel may take this pane with it.
                if (onUse)
                    onUse();
                clipboard->use(waiting.item, true);
            },
            [this] { m_clipboard.setPendingPaste(std::nullopt); }, m_confirmationArea);
        m_confirmationLayout->addWidget(m_confirmation);
    }
    m_confirmationArea->setVisible(pending.has_value());
    m_listArea->setVisible(!pending.has_value());
    if (pending)
        return;

    // Qt keeps an input method's preedit out of the field's text, so the text is the
    // committed query.
    const QString committed = m_search->text();
    const QList<ClipboardItem> results = m_finder.find(history, committed);
    // A longer query that still finds the same items leaves the rows as they are.
    if (searchEdited && !results.isEmpty() && !m_empty && useTitle(canPaste) == m_rowTitle &&
        sameItems(results, m_shown))
        return;
    rebuildList(results, committed, useTitle(canPaste));
}

bool ClipboardPane::sameItems(const QList<ClipboardItem>& results, const QList<ClipboardItem>& shown) {
    if (results.size() != shown.size())
        return false;
    // The shown list holds the pinned first, then the rest, each in the results' order.
    qsizetype at = 0;
    for (const bool pinned : {true, false}) {
        for (const ClipboardItem& item : results) {
            if (item.pinned() != pinned)
                continue;
            const ClipboardItem& other = shown.at(at++);
            if (item.id() != other.id() || item.pinned() != other.pinned() || item.copiedAt() != other.copiedAt() ||
                item.text().constData() != other.text().constData())
                return false;
        }
    }
    return true;
}

void ClipboardPane::rebuildList(const QList<ClipboardItem>& results, const QString& committed, const QString& title) {
    dropBuilt(m_built);
    m_entries.clear();
    m_shown.clear();
    m_nextEntry = 0;
    m_builtHeight = 0;
    m_lastRow = nullptr;
    m_rest->setFixedHeight(0);
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (results.isEmpty()) {
        m_empty = new ModuleEmptyState(QStringLiteral("doc.on.clipboard"), emptyMessage(committed), std::nullopt, {},
                                       m_resultsArea);
        m_resultsLayout->insertWidget(0, m_empty, 1);
        m_frame->hide();
        return;
    }
    m_frame->show();
    for (const bool pinned : {true, false}) {
        for (const ClipboardItem& item : results) {
            if (item.pinned() == pinned)
                m_shown << item;
        }
    }
    const qsizetype pinnedCount = std::count_if(results.begin(), results.end(),
                                                [](const ClipboardItem& item) { return item.pinned(); });
    m_rowTitle = title;
    m_rowsAt = now();
    for (qsizetype index = 0; index < m_shown.size(); ++index) {
        if (index == 0 && pinnedCount > 0)
            //: Section of the Clipboard pane.
            m_entries << ListEntry{-1, paneTr("Pinned"), pinnedCount, 0};
        if (index == pinnedCount)
            //: Section of the Clipboard pane.
            m_entries << ListEntry{-1, paneTr("Recent"), m_shown.size() - pinnedCount, pinnedCount > 0 ? 20 : 0};
        m_entries << ListEntry{index, {}, 0, 0};
    }
    buildNearView();
}

int ClipboardPane::entryHeight(const ListEntry& entry) const {
    if (entry.item >= 0)
        return ClipboardRow::heightFor(m_shown.at(entry.item));
    // A section's caption and the gap below it; the first section is always built first.
    return entry.above + m_sectionHeight + 4;
}

void ClipboardPane::buildNearView() {
    if (m_nextEntry >= m_entries.size())
        return;
    const int view = m_scroll->viewport()->height();
    const int reach = m_scroll->verticalScrollBar()->value() + std::max(view, kPaneBuildReach) + view;
    if (m_builtHeight >= reach)
        return;
    const bool first = m_nextEntry == 0;
    while (m_nextEntry < m_entries.size() && m_builtHeight < reach) {
        const ListEntry& entry = m_entries.at(m_nextEntry++);
        buildEntry(entry);
        m_builtHeight += entryHeight(entry);
    }
    int rest = 0;
    for (qsizetype index = m_nextEntry; index < m_entries.size(); ++index)
        rest += entryHeight(m_entries.at(index));
    m_rest->setFixedHeight(rest);
    if (first)
        m_frame->updateGeometry();
}

void ClipboardPane::buildEntry(const ListEntry& entry) {
    const int at = m_listLayout->indexOf(m_rest);
    if (entry.item < 0) {
        int position = at;
        if (entry.above > 0) {
            auto* gap = new QWidget(m_listContent);
            gap->setFixedHeight(entry.above);
            m_listLayout->insertWidget(position++, gap);
            m_built << gap;
        }
        auto* inset = new QWidget(m_listContent);
        auto* insetLayout = new QHBoxLayout(inset);
        insetLayout->setContentsMargins(kPaneRowBleed, 0, kPaneRowBleed, 0);
        insetLayout->addWidget(new ModuleSectionLabel(entry.caption, entry.count, nullptr, inset));
        m_listLayout->insertWidget(position++, inset);
        m_built << inset;
        if (m_sectionHeight == 0)
            m_sectionHeight = inset->sizeHint().height();
        auto* gap = new QWidget(m_listContent);
        gap->setFixedHeight(4);
        m_listLayout->insertWidget(position, gap);
        m_built << gap;
        return;
    }
    const ClipboardItem& item = m_shown.at(entry.item);
    auto* row = new ClipboardRow(
        item, m_rowTitle, [this, item] { use(item); }, [this, item] { m_clipboard.togglePin(item); },
        [this, item] { m_clipboard.remove(item); }, m_rowsAt, m_listContent);
    m_listLayout->insertWidget(at, row);
    m_built << row;
    // A row built as the list scrolls follows the one above it when Tab moves on.
    if (m_lastRow)
        QWidget::setTabOrder(m_lastRow, row);
    m_lastRow = row;
}

void ClipboardPane::use(const ClipboardItem& item) {
    if (const std::optional<PasteRisk> risk = m_clipboard.pasteRisk(item)) {
        // Nothing is written until the user confirms; the panel stays open.
        m_clipboard.setPendingPaste(PendingPaste{item, *risk});
        return;
    }
    // Closing the panel may take this pane with it.
    ClipboardMonitor& clipboard = m_clipboard;
    const std::function<void()> onUse = m_onUse;
    if (onUse)
        onUse();
    clipboard.use(item, true);
}

void ClipboardPane::submit() {
    // This Return only committed an input method's composition.
    if (m_clipboard.returnCommitsComposition)
        return;
    const QList<ClipboardItem> results = m_finder.find(m_clipboard.history(), m_search->text());
    for (const bool pinned : {true, false}) {
        for (const ClipboardItem& item : results) {
            if (item.pinned() == pinned) {
                use(item);
                return;
            }
        }
    }
}

}  // namespace quillmoor

#include "moc_clipboard_pane.cpp"
