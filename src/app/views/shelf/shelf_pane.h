#pragma once

// The Shelf module's pane: a header with the count and the two controls (send with KDE
// Connect, Clear Shelf), then the empty state, the curtained notice or a grid of tiles,
// four to a row. The pane keeps no shelf state; it follows the controller.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

#include "core/shelf/shelf.h"

class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

class ModuleEmptyState;
class PaneHeader;
class QuillmoorButton;
class QuillmoorTextButton;
class ShelfController;
class ShelfTile;

class ShelfPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 4;
    static constexpr int spacing = 8;

    explicit ShelfPane(ShelfController& shelf, QWidget* parent = nullptr);

    // The header's detail line for `count` items with `selected` picked.
    static QString status(qint64 count, qint64 selected, bool loaded);
    // The send button's tooltip for `selected` picked items.
    static QString sendToolTip(qint64 selected);
    // What the send button sends: the picked items, else all, in shelf order.
    static QList<ShelfItem> sendTargets(const Shelf& shelf, const QSet<QUuid>& selection);

    PaneHeader* header() const { return m_header; }
    QuillmoorButton* sendButton() const { return m_send; }
    QuillmoorTextButton* clearButton() const { return m_clear; }
    ModuleEmptyState* emptyState() const { return m_empty; }
    QList<ShelfTile*> tiles() const;

    // Follows the controller and the curtain now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // Builds the grid's rows down to a view's height below what is shown; the space of
    // the rest stands in for them.
    void buildNearView();

    ShelfController& m_shelf;
    PaneHeader* m_header = nullptr;
    QWidget* m_accessory = nullptr;
    QuillmoorButton* m_send = nullptr;
    QuillmoorTextButton* m_clear = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_contentArea = nullptr;
    ModuleEmptyState* m_empty = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<QPointer<QWidget>> m_built;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rest = nullptr;
    QList<ShelfItem> m_shown;
    QSet<QUuid> m_shownSelection;
    qsizetype m_nextItem = 0;
    bool m_refreshQueued = false;
};

}  // namespace quillmoor
