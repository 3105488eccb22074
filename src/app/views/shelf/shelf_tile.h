#pragma once

// One kept item in the shelf pane's grid: its picture (or its kind's symbol), name and
// size. The tile takes the pointer itself: a click picks and previews, Ctrl- or
// Shift-click adds or takes away, a press moved more than 3 pixels carries the item (or
// the whole selection it is part of) out, and a right-click opens the item menu. It
// keeps only whether the pointer is over it; everything else is the controller's.

#include <optional>

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "core/shelf/shelf_item.h"

class QMenu;

namespace quillmoor {

class ShelfController;

class ShelfTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewSide = 64;
    static constexpr double radius = 14;
    // A press has to move further than this before it drags.
    static constexpr double dragDistance = 3;

    ShelfTile(ShelfController& shelf, const ShelfItem& item, bool selected, QWidget* parent = nullptr);

    const ShelfItem& item() const { return m_item; }
    bool selected() const { return m_selected; }
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);

    // The symbol drawn while there is no picture; a folder is a filled folder here.
    static QString kindSymbol(ShelfItemKind kind);
    // The background's white: selected 0.12 (hovered or not), hovered 0.06, else none.
    static double backgroundOpacity(bool selected, bool hovered);
    // The item menu for a right-click now; none when the item left the shelf.
    QMenu* menu();
    // What assistive technology may do with the tile, each on this item alone: the
    // preview first (the default action), then the named ones.
    QStringList accessibleActionNames() const;
    // False for a name the tile does not offer, or when the controller is gone.
    bool runAccessibleAction(const QString& name);

    // Every tile's height, whatever its item.
    static int tileHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void requestThumbnail();

    QPointer<ShelfController> m_shelf;
    ShelfItem m_item;
    bool m_selected;
    bool m_hovered = false;
    bool m_thumbnailAsked = false;
    std::optional<QPointF> m_press;
};

}  // namespace quillmoor
