/*
 * Draws one shelf item as a fixed-height tile and turns pointer, menu and accessibility input into
 * calls on the shelf controller. The item and its selected flag are set by the constructor and
 * stay as they are for the tile's life. The first paint queues a thumbnail request, and the
 * thumbnails' change signal repaints the tile, so the picture shows up in a later paint. A left
 * press is kept in m_press until it is used up by a drag or by a release that counts as a click.
 * The controller is held weakly, so the handlers check it before use.
 */
#include "app/views/shelf/shelf_tile.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QMenu>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_thumbnails.h"
#include "app/views/shelf/shelf_drag_source.h"
#include "app/views/shelf/shelf_menu.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace {

namespace ST = QuillmoorTheme;

constexpr int kShelfTileSidePadding = 8;
constexpr int kShelfTileVerticalPadding = 12;
constexpr int kShelfTileStackSpacing = 8;
constexpr int kShelfTileTextSpacing = 4;

// A tile reads as one element whose actions act on its item.
class ShelfTileAccessible final : public QAccessibleWidget {
public:
    explicit ShelfTileAccessible(ShelfTile* tile) : QAccessibleWidget(tile, QAccessible::ListItem) {}

    int childCount() const override { return 0; }
    QAccessible::State state() const override {
        // Starts from the widget's own state so that focus, visibility and the like stay reported;
        // selection is added on top.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tile()->selected();
        return s;
    }
    QStringList actionNames() const override { return tile()->accessibleActionNames(); }
    // The result is dropped here: a name the tile does not offer does nothing.
    void doAction(const QString& name) override { tile()->runAccessibleAction(name); }

private:
    // The cast holds because the constructor accepts nothing but a ShelfTile.
    ShelfTile* tile() const { return static_cast<ShelfTile*>(widget()); }
};

QAccessibleInterface* shelfTileAccessibleFactory(const QString&, QObject* object) {
    // Qt asks installed factories about objects of other classes too; null lets it go on to the
    // next factory.
    if (auto* tile = qobject_cast<ShelfTile*>(object))
        return new ShelfTileAccessible(tile);
    return nullptr;
}

QString shelfTileActionText(const char* text) {
    //: Named accessibility actions of a shelf tile.
    return QCoreApplication::translate("Quillmoor", text, "Accessibility action of a shelf tile.");
}

}  // namespace

ShelfTile::ShelfTile(ShelfController& shelf, const ShelfItem& item, bool selected, QWidget* parent)
    : QWidget(parent), m_shelf(&shelf), m_item(item), m_selected(selected) {
    setObjectName(QStringLiteral("shelfTile"));
    setAttribute(Qt::WA_Hover);
    // With tracking on, moves also arrive while no button is down, so mouseMoveEvent has to check
    // for a press first.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // A layout may widen the tile, but its height stays at what sizeHint gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A name is outside text: a direction control in it must not turn it around.
    const QString shownName = HiddenCharacters::revealLine(item.name);
    setToolTip(shownName);
    setAccessibleName(shownName + QStringLiteral(", ") + item.sizeDescription());
    //: Accessibility hint of a shelf tile.
    setAccessibleDescription(QCoreApplication::translate("Quillmoor", "Shows a preview"));
    // The static local installs the factory once, with the first tile, and not again for later
    // ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(shelfTileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    watchViewContext(this);
    // The signal is not filtered by item, so a change to another item's picture repaints this tile
    // too.
    connect(&shelf.thumbnails(), &ShelfThumbnails::changed, this, qOverload<>(&QWidget::update));
}

QString ShelfTile::kindSymbol(ShelfItemKind kind) {
    switch (kind) {
    case ShelfItemKind::file:
        return QStringLiteral("doc");
    case ShelfItemKind::folder:
        return QStringLiteral("folder.fill");
    case ShelfItemKind::image:
        return QStringLiteral("photo");
    case ShelfItemKind::link:
        return QStringLiteral("link");
    case ShelfItemKind::text:
        return QStringLiteral("text.alignleft");
    }
    // The switch has no default label, so a compiler can warn about a kind left out; this return
    // covers values outside the enum.
    return QStringLiteral("doc");
}

double ShelfTile::backgroundOpacity(bool selected, bool hovered) {
    if (selected)
        return 0.12;
    return hovered ? 0.06 : 0.0;
}

void ShelfTile::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

// The sum mirrors the vertical steps of paintEvent and must change with them: 12 + 64 + 8 + name +
// 4 + size + 12. With text heights of 17 and 14 that is 131.
int ShelfTile::tileHeight() {
    const QFontMetrics name(ST::font(ST::Font::callout));
    const QFontMetrics size(ST::font(ST::Font::caption));
    return kShelfTileVerticalPadding * 2 + previewSide + kShelfTileStackSpacing + name.height() +
           kShelfTileTextSpacing + size.height();
}

QSize ShelfTile::sizeHint() const {
    return {previewSide + kShelfTileSidePadding * 2, tileHeight()};
}

// The small width lets a layout squeeze the tile below its 80 pixel hint; the texts are elided to
// fit.
QSize ShelfTile::minimumSizeHint() const {
    return {10, sizeHint().height()};
}

void ShelfTile::requestThumbnail() {
    // Once per tile; the cache itself makes each item's picture at most once.
    if (m_thumbnailAsked || !m_shelf)
        return;
    // Set before the checks below, so a link, an absent store or an item without a URL also counts
    // as asked and is not tried again at each paint.
    m_thumbnailAsked = true;
    if (!m_shelf->store() || m_item.kind == ShelfItemKind::link)
        return;
    const std::optional<QUrl> url = m_shelf->url(m_item);
    if (!url)
        return;
    m_shelf->thumbnails().request(m_item.id, *url, devicePixelRatioF());
}

// The thumbnail request is queued so that it runs after this paint has returned. Several paints
// may queue it before it runs; the flag lets the first call through, and a tile destroyed
// meanwhile drops it.
void ShelfTile::paintEvent(QPaintEvent*) {
    // Painting means the tile came into view.
    if (!m_thumbnailAsked)
        QMetaObject::invokeMethod(this, [this] { requestThumbnail(); }, Qt::QueuedConnection);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (const double opacity = backgroundOpacity(m_selected, m_hovered); opacity > 0)
        painter.fillPath(continuousRoundedRect(bounds, radius), ST::white(1.0, opacity));
    if (m_selected) {
        // High contrast swaps the thin translucent ring for a 2 pixel one in the full text color.
        const bool contrast = ViewContext::of(this).environment().highContrast();
        const double line = contrast ? 2 : 1;
        painter.fillPath(insideStroke(bounds, radius, line), contrast ? ST::text() : ST::white(1.0, 0.35));
    }

    // Centers the picture box across the tile: at a width of 100 it starts at (100 - 64) / 2 = 18.
    const QRectF box((width() - previewSide) / 2.0, kShelfTileVerticalPadding, previewSide, previewSide);
    const QImage* picture = nullptr;
    if (m_shelf) {
        // The picture pointer refers into the thumbnails' own map, so it must not be kept beyond
        // this paint.
        const auto& images = m_shelf->thumbnails().images();
        if (const auto found = images.constFind(m_item.id); found != images.cend())
            picture = &*found;
    }
    if (picture) {
        // Fits the picture into the box with its proportions kept: 200 by 100 becomes 64 by 32,
        // centered. A picture smaller than the box is enlarged.
        QSizeF fitted = picture->deviceIndependentSize();
        fitted.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
        // Save and restore keep the rounded clip from cutting off the texts drawn below.
        painter.save();
        painter.setClipPath(continuousRoundedRect(target, 6));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *picture);
        painter.restore();
    } else {
        painter.fillPath(continuousRoundedRect(box.adjusted(4, 4, -4, -4), radius), ST::elevated());
        QuillmoorSymbols::paint(painter, box, kindSymbol(m_item.kind), ST::secondary(), 22);
    }

    const QFont nameFont = [] {
        QFont font = ST::font(ST::Font::callout);
        font.setWeight(QFont::Medium);
        return font;
    }();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics sizeMetrics(ST::font(ST::Font::caption));
    // At the minimum width of 10 the subtraction gives -6, so the text width is held at zero.
    const int textWidth = qMax(0, width() - kShelfTileSidePadding * 2);
    // For a QRectF the bottom is the true edge, 12 + 64 = 76, so the name starts at 84.
    double y = box.bottom() + kShelfTileStackSpacing;
    painter.setFont(nameFont);
    painter.setPen(ST::text());
    // m_item.name is the raw name, so hidden characters are revealed here as well as in the
    // tooltip. Eliding in the middle keeps the ending, such as a file extension, readable.
    painter.drawText(QRectF(kShelfTileSidePadding, y, textWidth, nameMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     nameMetrics.elidedText(HiddenCharacters::revealLine(m_item.name), Qt::ElideMiddle, textWidth));
    y += nameMetrics.height() + kShelfTileTextSpacing;
    painter.setFont(ST::font(ST::Font::caption));
    painter.setPen(ST::secondary());
    painter.drawText(QRectF(kShelfTileSidePadding, y, textWidth, sizeMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     sizeMetrics.elidedText(m_item.sizeDescription(), Qt::ElideRight, textWidth));
}

void ShelfTile::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void ShelfTile::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ShelfTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_press = event->position();
    event->accept();
}

void ShelfTile::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press || !m_shelf || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is a straight line: a move of (3, 0) is exactly 3 and does not drag yet, while
    // (2, 3) is about 3.6 and does.
    const QPointF moved = event->position() - *m_press;
    if (std::hypot(moved.x(), moved.y()) <= dragDistance)
        return;
    // The press is used up: the release that follows is no click.
    const QPointF press = *m_press;
    m_press.reset();
    // The drag leaves the selection as it is; it carries the selection when this item is
    // part of it.
    const QList<ShelfItem> targets = m_shelf->targets(m_item.id);
    ShelfDragSource::shared().start(*m_shelf, targets, this, press);
    // The drag ran its own event loop: this tile may be on its way out; touch nothing.
}

void ShelfTile::mouseReleaseEvent(QMouseEvent* event) {
    // A release after a drag finds no press and goes to the base class, so dragging never clicks
    // the item as well.
    if (event->button() != Qt::LeftButton || !m_press) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_press.reset();
    if (!m_shelf)
        return;
    const bool extending = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!extending)
        setFocus(Qt::MouseFocusReason);
    // This call comes last, so nothing here touches the tile after the controller has acted on the
    // click.
    m_shelf->click(m_item.id, extending);
}

QMenu* ShelfTile::menu() {
    // The tile holds its own copy of the item, which may outlast the entry on the shelf, so the
    // shelf is asked again.
    if (!m_shelf || !m_shelf->shelf().item(m_item.id))
        return nullptr;
    return ShelfMenu::make(m_shelf->targets(m_item.id), *m_shelf, this);
}

// The order is a contract with the table in runAccessibleAction: each name's position picks the
// method that runs.
QStringList ShelfTile::accessibleActionNames() const {
    return {QAccessibleActionInterface::pressAction(), shelfTileActionText("Open"),
            shelfTileActionText("Show in Folder"), shelfTileActionText("Copy"), shelfTileActionText("Remove from shelf")};
}

bool ShelfTile::runAccessibleAction(const QString& name) {
    if (!m_shelf)
        return false;
    const QList<ShelfItem> items{m_item};
    const QStringList names = accessibleActionNames();
    // Entries line up with accessibleActionNames: the press action is index 0 and runs quickLook,
    // "Copy" is index 3 and runs copy. Add or move an entry in both places.
    void (ShelfController::*actions[])(const QList<ShelfItem>&) = {
        &ShelfController::quickLook, &ShelfController::open, &ShelfController::reveal, &ShelfController::copy,
        &ShelfController::remove};
    const qsizetype index = names.indexOf(name);
    if (index < 0)
        return false;
    (m_shelf.data()->*actions[index])(items);
    return true;
}

void ShelfTile::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* shown = menu();
    if (!shown) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

}  // namespace quillmoor

#include "moc_shelf_tile.cpp"
