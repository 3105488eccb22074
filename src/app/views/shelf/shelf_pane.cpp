/*
 * Shows the shelf's items as a grid of tiles and keeps it in step with the controller. Controller
 * changes, view context changes and the end of a drag are queued by scheduleRefresh() and land in
 * one refresh(), which redoes the header and then either puts up a notice or takes a snapshot of
 * the items for buildNearView(). That method makes tiles only down to some distance below the
 * scroll position; scrolling and resizing call it again to go on from m_nextItem. The placeholder
 * m_rest takes up the height of the rows not built yet, so the scroll range is that of the full
 * grid.
 */
#include "app/views/shelf/shelf_pane.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/views/shelf/shelf_drag_source.h"
#include "app/views/shelf/shelf_tile.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "core/foundation/count_text.h"

namespace quillmoor {

namespace {

QString shelfPaneTr(const char* text, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", text, comment);
}

// How far below the visible tiles the grid is built: the tallest view the panel gives the
// pane before it is laid out, and again as much beyond it when it is.
constexpr int kShelfBuildReach = 480;

}  // namespace

// A single picked item still gets the count line: 5 items with 1 picked read as 5 items, with 2
// picked as "2 selected". With no items, `loaded` tells an empty shelf from one still being
// opened.
QString ShelfPane::status(qint64 count, qint64 selected, bool loaded) {
    if (count > 0 && selected >= 2)
        return QString::number(selected) + QStringLiteral(" selected · drag one to take them all");
    if (count > 0)
        return countText("Quillmoor", "%n item(s) · drag out to use, Ctrl-click to pick several", count,
                         "Shelf pane status.");
    //: Shelf pane status with an empty shelf.
    return loaded ? shelfPaneTr("Nothing kept yet") : shelfPaneTr("Opening the shelf…");
}

QString ShelfPane::sendToolTip(qint64 selected) {
    if (selected == 0)
        return QStringLiteral("Send everything on the shelf with KDE Connect");
    return selected == 1 ? QStringLiteral("Send selected item with KDE Connect")
                         : QStringLiteral("Send selected items with KDE Connect");
}

// Walks the shelf rather than the set, because a QSet has no order of its own. Ids in the
// selection that match no item add nothing.
QList<ShelfItem> ShelfPane::sendTargets(const Shelf& shelf, const QSet<QUuid>& selection) {
    if (selection.isEmpty())
        return shelf.items;
    QList<ShelfItem> targets;
    for (const ShelfItem& item : shelf.items) {
        if (selection.contains(item.id))
            targets << item;
    }
    return targets;
}

ShelfPane::ShelfPane(ShelfController& shelf, QWidget* parent) : QWidget(parent), m_shelf(shelf) {
    setObjectName(QStringLiteral("modulePane-shelf"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(m_accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    accessoryLayout->setSpacing(8);
    m_send = QuillmoorButton::icon(QStringLiteral("dot.radiowaves.up.forward"), 28, m_accessory);
    m_send->setObjectName(QStringLiteral("shelfSend"));
    // The targets are worked out at the click, from the controller's shelf and selection at that
    // moment, not from the snapshot the tiles were built from.
    connect(m_send, &QAbstractButton::clicked, this,
            [this] { m_shelf.sendWithAirDrop(sendTargets(m_shelf.shelf(), m_shelf.selection())); });
    accessoryLayout->addWidget(iconButtonSlot(m_send, false));
    //: Button of the Shelf pane's header.
    m_clear = new QuillmoorTextButton(shelfPaneTr("Clear Shelf"), m_accessory);
    m_clear->setObjectName(QStringLiteral("shelfClear"));
    //: Tooltip of the Shelf pane's Clear Shelf button.
    m_clear->setToolTip(shelfPaneTr("Take everything off the shelf. Your files stay where they are."));
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_shelf.clear(); });
    accessoryLayout->addWidget(textButtonSlot(m_clear));
    //: Title of the Shelf pane.
    m_header = new PaneHeader(PaneHeading{shelfPaneTr("Shelf"), QString()}, m_accessory, this);
    layout->addWidget(m_header);

    m_contentArea = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_contentArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_grid = new QWidget();
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(spacing);
    m_gridLayout->setVerticalSpacing(spacing);
    // Four equal columns whatever the width or the count.
    for (int column = 0; column < columns; ++column) {
        m_gridLayout->setColumnStretch(column, 1);
        m_gridLayout->setColumnMinimumWidth(column, 10);
    }
    m_rest = new QWidget(m_grid);
    m_rest->hide();
    auto* scroll = new ModuleScroll(m_grid, m_contentArea);
    m_scroll = scroll;
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildNearView(); });
    // The viewport's height is part of the reach in buildNearView(), so a taller view may need
    // more rows without any scrolling.
    scroll->viewport()->installEventFilter(this);
    m_frame = new BleedFrame(scroll, ModuleScroll::sidePadding * 2, m_contentArea);
    m_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_frame->setMinimumHeight(1);
    m_contentLayout->addWidget(m_frame, 1);
    layout->addWidget(m_contentArea, 1);

    m_grid->installEventFilter(this);
    connect(&m_shelf, &ShelfController::changed, this, &ShelfPane::scheduleRefresh);
    // A drag out holds the tile it started on; the grid is rebuilt once it ends.
    connect(&ShelfDragSource::shared(), &ShelfDragSource::activeChanged, this, [this](bool active) {
        if (!active)
            scheduleRefresh();
    });
    watchViewContext(this, [this] { scheduleRefresh(); });
    refresh();
}

// Only listens: the base class's result is returned, so the grid and the viewport still handle
// their events themselves.
bool ShelfPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::LayoutRequest)
        m_frame->updateGeometry();
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        buildNearView();
    return QWidget::eventFilter(watched, event);
}

// This is the controller's refresh, not the pane's own; the pane redraws when the controller emits
// changed.
void ShelfPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_shelf.refresh();
}

// Folds a burst of signals into one rebuild: the first sets the flag and queues the call, later
// ones return until refresh() clears it. With `this` as the context, Qt drops the queued call if
// the pane is destroyed first.
void ShelfPane::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A refresh that ran meanwhile (the constructor's) already read it all.
    QMetaObject::invokeMethod(this, [this] {
        if (m_refreshQueued)
            refresh();
    }, Qt::QueuedConnection);
}

// The layout may also hold m_rest, which is no ShelfTile, so the cast leaves it out.
QList<ShelfTile*> ShelfPane::tiles() const {
    QList<ShelfTile*> found;
    for (int index = 0; index < m_gridLayout->count(); ++index) {
        if (auto* tile = qobject_cast<ShelfTile*>(m_gridLayout->itemAt(index)->widget()))
            found << tile;
    }
    return found;
}

void ShelfPane::refresh() {
    // Cleared before the drag check, so that the signal at the end of the drag can queue a new
    // refresh.
    m_refreshQueued = false;
    // The tile a drag started on stays until the drag ends.
    if (ShelfDragSource::shared().active())
        return;
    const Shelf& shelf = m_shelf.shelf();
    const qint64 count = shelf.count();
    // Counts only picked ids that are still on the shelf, so the header never reports more picked
    // items than there are.
    qint64 selected = 0;
    for (const ShelfItem& item : shelf.items)
        selected += m_shelf.selection().contains(item.id) ? 1 : 0;
    m_header->setHeading(PaneHeading{shelfPaneTr("Shelf"), status(count, selected, m_shelf.loaded())});
    m_accessory->setVisible(count > 0);
    m_send->setToolTip(sendToolTip(selected));
    m_send->setAccessibleName(sendToolTip(selected));

    for (const QPointer<QWidget>& widget : std::as_const(m_built))
        retireWidget(widget);
    // m_nextItem is an index into m_shown, so both are reset together. While a notice is up they
    // stay empty and 0, which makes buildNearView() return at once: a resize cannot build tiles
    // behind the curtain.
    m_built.clear();
    m_shown.clear();
    m_nextItem = 0;
    m_gridLayout->removeWidget(m_rest);
    m_rest->hide();
    if (m_empty) {
        m_empty->hide();
        // Deleted later, not here, so that a handler of the notice still on the call stack does
        // not lose its widget.
        m_empty->deleteLater();
        m_empty = nullptr;
    }

    const ViewEnvironment environment = ViewContext::of(this).environment();
    // An empty shelf gets the drop hint even when the curtain is down, as there is nothing to
    // hide.
    if (count == 0 || environment.curtain.hides(CurtainPane::shelf)) {
        m_frame->hide();
        if (count == 0) {
            //: Empty state of the Shelf pane.
            m_empty = new ModuleEmptyState(
                QStringLiteral("tray.and.arrow.down"),
                shelfPaneTr("Drop files, folders, images, links or text on the notch to keep them here, then drag "
                            "them out into any app."),
                std::nullopt, {}, m_contentArea);
        } else {
            // Nothing of the items shows under the curtain: no names, sizes or pictures.
            const RevealCurtainPane reveal = environment.revealCurtainPane;
            m_empty = new ModuleEmptyState(QStringLiteral("eye.slash"),
                                           countText("Quillmoor", "%n item(s) hidden", count,
                                                     "Shelf pane while the privacy curtain hides it."),
                                           environment.curtain.revealTitle,
                                           [reveal] { reveal(CurtainPane::shelf); }, m_contentArea);
        }
        m_contentLayout->insertWidget(0, m_empty, 1);
        return;
    }
    m_frame->show();
    // Rows built later by scrolling come from this snapshot, so the indices hold even if the
    // controller's shelf changes before the next refresh.
    m_shown = shelf.items;
    m_shownSelection = m_shelf.selection();
    buildNearView();
    m_frame->updateGeometry();
}

void ShelfPane::buildNearView() {
    if (m_nextItem >= m_shown.size())
        return;
    const int view = m_scroll->viewport()->height();
    // Measured from the top of the grid. Scrolled to 300 in a view 600 high, it is 300 + 600 + 600
    // = 1500; at the top of a view only 30 high, it is 0 + 480 + 30 = 510.
    const int reach = m_scroll->verticalScrollBar()->value() + std::max(view, kShelfBuildReach) + view;
    // The last row has no gap below it: with tiles 100 high, 3 rows take 3 * 108 - 8 = 316.
    const auto heightOf = [](qsizetype rows) {
        return rows > 0 ? int(rows) * (ShelfTile::tileHeight() + spacing) - spacing : 0;
    };
    // Rounds up, so a part-filled row counts: 9 items give 12 / 4 = 3 rows, 8 items give 11 / 4 =
    // 2.
    const auto rowsOf = [](qsizetype items) { return (items + columns - 1) / columns; };
    if (heightOf(rowsOf(m_nextItem)) >= reach)
        return;
    // Whole rows at a time, so a row's tiles share its height.
    while (m_nextItem < m_shown.size() && (m_nextItem % columns != 0 || heightOf(rowsOf(m_nextItem)) < reach)) {
        const ShelfItem& item = m_shown.at(m_nextItem);
        auto* tile = new ShelfTile(m_shelf, item, m_shownSelection.contains(item.id), m_grid);
        // Item 6 lands in row 1, column 2.
        m_gridLayout->addWidget(tile, int(m_nextItem / columns), int(m_nextItem % columns), Qt::AlignTop);
        m_built << tile;
        ++m_nextItem;
    }
    // The placeholder's old row now holds tiles, so it moves to the row after the last one built.
    m_gridLayout->removeWidget(m_rest);
    // With 20 items and 8 built, 5 - 2 = 3 rows remain. For tiles 100 high the built rows take
    // 208, the layout's gap 8 and the placeholder 316, together 532, the height of all 5 rows.
    const qsizetype restRows = rowsOf(m_shown.size()) - rowsOf(m_nextItem);
    m_rest->setVisible(restRows > 0);
    if (restRows > 0) {
        m_rest->setFixedHeight(heightOf(restRows));
        m_gridLayout->addWidget(m_rest, int(rowsOf(m_nextItem)), 0, 1, columns);
    }
}

}  // namespace quillmoor

#include "moc_shelf_pane.cpp"
