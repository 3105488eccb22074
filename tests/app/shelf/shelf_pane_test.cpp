/*
 * Drives the shelf pane and its tiles as a user would and checks what shows and what reaches the
 * recorded hooks. A test usually places items on the controller, builds the pane in a holder
 * widget, lets events settle, then clicks, drags or triggers menu and accessibility actions.
 * Results are read back from the controller's selection and count, from the fixture's lists, or
 * from rendered pixels. Because updates arrive through the event loop, a change to the shelf needs
 * `settle` before the pane's widgets are inspected.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QAccessible>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "app/views/shelf/shelf_drag_source.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/shelf/shelf_tile.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "shelf_fixture.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr int kShelfPaneWidth = 520;
// About what the open panel gives a pane below its bar.
constexpr int kShelfPaneHeight = 420;

// Adds a pane in its own view context to the shelf fixture. Only the newest pane is reachable
// through `shown()`, and only while the holder returned by `pane()` is alive.
class ShelfPaneTest : public ::testing::Test, protected testing::ShelfFixture {
protected:
    ~ShelfPaneTest() override {
        // A test may replace `exec` with a lambda that captures its own locals by reference. The
        // drag source is shared, so a real drag is put back before another test can call into a
        // finished stack frame.
        ShelfDragSource::shared().exec = [](QDrag& drag) {
            return drag.exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        };
    }

    // The pane inside a context of its own, settled.
    std::unique_ptr<QWidget> pane(const Curtain& curtain = {}, bool highContrast = false) {
        auto holder = std::make_unique<QWidget>();
        // The holder is the parent of the context and of the pane, so destroying the returned
        // pointer frees both.
        auto* context = new ViewContext(holder.get());
        context->setCurtain(curtain);
        context->setRevealCurtainPane(RevealCurtainPane{[this](CurtainPane revealedPane) { revealedPanes << revealedPane; }});
        if (highContrast)
            context->setPreview(QuillmoorAccessibilityPreview{.increasedContrast = true});
        // The context is configured and attached before the pane is constructed, so the pane never
        // starts out under a holder without its curtain or contrast setting.
        ViewContext::attach(holder.get(), context);
        auto* shown = new ShelfPane(shelf(), holder.get());
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shown);
        m_pane = shown;
        settle();
        return holder;
    }
    void settle() {
        // Work handled in one round can post more events, such as a layout following a rebuild, so
        // a single pass may stop too early.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
    }
    QImage render(QWidget& holder, const QString& name) {
        const QImage image = testing::savePictures(holder, name, kShelfPaneWidth, kShelfPaneHeight);
        settle();
        return image;
    }
    ShelfPane& shown() { return *m_pane; }

    QList<CurtainPane> revealedPanes;

private:
    ShelfPane* m_pane = nullptr;
};

// Sends a mouse event at fractional positions, as a precise pointer would.
void shelfMouse(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt reports a move with no changed button and lists the held ones in `buttons`. For a release
    // the caller passes `Qt::NoButton` as `buttons`, since the left one is already up.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target.mapToGlobal(at), button, buttons, modifiers);
    // `sendEvent` delivers synchronously, so the handler has finished on return and the event can
    // live on the stack.
    QApplication::sendEvent(&target, &event);
}

TEST(ShelfPaneStatus, ReadsTheCountTheSelectionAndTheLoad) {
    struct Case {
        qint64 count;
        qint64 selected;
        bool loaded;
        QString status;
    };
    // The loaded flag matters only for an empty shelf: four items read the same before loading has
    // finished. The wording changes to the selection from two picks on, so one selected of five
    // still gives the plain count.
    const QList<Case> cases{
        {0, 0, false, u"Opening the shelf…"_s},
        {0, 0, true, u"Nothing kept yet"_s},
        {1, 0, true, u"1 item · drag out to use, Ctrl-click to pick several"_s},
        {5, 1, true, u"5 items · drag out to use, Ctrl-click to pick several"_s},
        {5, 3, true, u"3 selected · drag one to take them all"_s},
        {4, 0, false, u"4 items · drag out to use, Ctrl-click to pick several"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShelfPane::status(c.count, c.selected, c.loaded), c.status) << c.count << ' ' << c.selected;
}

TEST_F(ShelfPaneTest, LoadingAndEmptyShowTheDropHintWithoutControls) {
    // The controller has not been started yet, which is what makes the pane report that it is
    // opening. Calling `start()` on the empty shelf below then moves it on to the second text.
    auto holder = pane();
    EXPECT_EQ(shown().header()->heading().status, u"Opening the shelf…"_s);
    // The holder is never shown, so `isVisible()` would be false for every child. `isVisibleTo`
    // asks instead whether the accessory would appear if the pane did.
    EXPECT_FALSE(shown().header()->accessory()->isVisibleTo(&shown()));
    ASSERT_NE(shown().emptyState(), nullptr);
    EXPECT_TRUE(shown().emptyState()->messageLabel()->text().contains(u"Drop files, folders"_s));
    render(*holder, u"shelf-pane-loading"_s);

    shelf().start();
    settle();
    EXPECT_EQ(shown().header()->heading().status, u"Nothing kept yet"_s);
    EXPECT_FALSE(shown().header()->accessory()->isVisibleTo(&shown()));
    shelf().stop();
}

TEST_F(ShelfPaneTest, TheSendButtonNamesAndSendsThePickInShelfOrder) {
    const QList<ShelfItem> items = files(5);
    struct Case {
        QList<int> picked;  // in the order picked
        QString toolTip;
        QList<int> sent;
    };
    // An empty selection stands for the whole shelf. The last case picks 4, 0, 2 and must send 0,
    // 2, 4.
    const QList<Case> cases{
        {{}, u"Send everything on the shelf with KDE Connect"_s, {0, 1, 2, 3, 4}},
        {{2}, u"Send selected item with KDE Connect"_s, {2}},
        {{4, 0, 2}, u"Send selected items with KDE Connect"_s, {0, 2, 4}},
    };
    auto holder = pane();
    for (const Case& c : cases) {
        // A set keeps no order, so the order of picking is lost here and the order sent has to
        // come from the shelf.
        QSet<QUuid> selection;
        for (const int index : c.picked)
            selection << items[index].id;
        put(items, selection);
        settle();
        EXPECT_EQ(shown().sendButton()->toolTip(), c.toolTip);
        // The list grows over the cases; without this the check for exactly one send would fail
        // from the second case on.
        sent.clear();
        shown().sendButton()->click();
        QList<QUrl> expected;
        for (const int index : c.sent)
            expected << urlsOf({items[index]});
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first(), expected) << c.toolTip.toStdString();
    }
}

TEST_F(ShelfPaneTest, OneItemAndThreeSelectedShowTheirLines) {
    auto holder = pane();
    // The pane already exists, so this also covers a filled shelf replacing the empty state in
    // place.
    put({file(u"report.pdf"_s)});
    settle();
    EXPECT_EQ(shown().header()->heading().status, u"1 item · drag out to use, Ctrl-click to pick several"_s);
    EXPECT_TRUE(shown().header()->accessory()->isVisibleTo(&shown()));
    render(*holder, u"shelf-pane-one"_s);

    const QList<ShelfItem> items{file(u"a.txt"_s), file(u"photos"_s, ShelfItemKind::folder),
                                 link(u"https://example.org/page"_s), file(u"b.txt"_s)};
    // The picks mix a file, a folder and a link, and leave the fourth item unselected so both
    // looks appear in the picture.
    put(items, {items[0].id, items[1].id, items[2].id});
    settle();
    EXPECT_EQ(shown().header()->heading().status, u"3 selected · drag one to take them all"_s);
    render(*holder, u"shelf-pane-three-selected"_s);
}

TEST_F(ShelfPaneTest, NineItemsFillRowsOfFourFourAndOne) {
    auto holder = pane();
    put(files(9));
    settle();
    render(*holder, u"shelf-pane-nine"_s);
    const QList<ShelfTile*> tiles = shown().tiles();
    ASSERT_EQ(tiles.size(), 9);
    // Counts tiles by their top edge. A QMap sorts its keys, so `values()` lists the rows from top
    // to bottom.
    QMap<int, int> perRow;
    for (ShelfTile* tile : tiles)
        ++perRow[tile->y()];
    EXPECT_EQ(perRow.values(), (QList<int>{4, 4, 1}));
    // Every tile is one column wide, and the lone last one sits in the first column.
    for (ShelfTile* tile : tiles)
        EXPECT_EQ(tile->width(), tiles.first()->width());
    EXPECT_EQ(tiles[8]->x(), tiles[0]->x());
    // Neighbouring tiles differ by one tile width plus the gap, so nothing else may be added
    // between columns.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->x(), tiles[0]->width() + ShelfPane::spacing);
    // `right()` on a QRect is x + width - 1, hence the added one. The fourth tile may end one
    // pixel short of the grid: in a grid 500 wide, an edge at 499 passes and one at 498 fails.
    EXPECT_GE(tiles[3]->geometry().right() + 1, tiles[0]->parentWidget()->width() - 1);
}

// A full shelf: built once, only the rows of tiles near the view, the grid keeping its
// whole height; scrolling builds the rest in shelf order.
TEST_F(ShelfPaneTest, AFullShelfBuildsTheTilesNearTheViewOnce) {
    // Links need no files on disk, which keeps filling the shelf to its capacity cheap.
    QList<ShelfItem> items;
    for (int index = 0; index < int(ShelfPreferences::maximumCapacity); ++index)
        items << link(u"https://example.org/%1"_s.arg(index));
    put(items);
    auto holder = pane();
    // Shown at the height the open panel gives it.
    holder->resize(kShelfPaneWidth, kShelfPaneHeight);
    // Gives the holder a real shown state and layout without putting a window on the screen.
    holder->setAttribute(Qt::WA_DontShowOnScreen);
    holder->show();
    settle();
    // Guarded pointers become null when their tile is deleted. If the grid were rebuilt, `first`
    // would hold nulls and differ from `again`, where raw pointers could match by a reused
    // address.
    QList<QPointer<ShelfTile>> first;
    for (ShelfTile* tile : shown().tiles())
        first << tile;
    // With four columns, more than 8 means at least three rows, and fewer than 40 means under ten.
    // The remainder check asks for whole rows only.
    EXPECT_GT(first.size(), 8);
    EXPECT_LT(first.size(), 40);
    EXPECT_EQ(first.size() % ShelfPane::columns, 0);
    settle();
    QList<QPointer<ShelfTile>> again;
    for (ShelfTile* tile : shown().tiles())
        again << tile;
    EXPECT_EQ(again, first);

    auto* scroll = shown().findChild<ModuleScroll*>();
    ASSERT_NE(scroll, nullptr);
    // Taken while most tiles are still unbuilt and compared again at the end, so the scroll range
    // must not change as rows are added.
    const int whole = scroll->widget()->sizeHint().height();
    // Each jump to the bottom gives the pane a chance to build more rows. The cap of 100 steps
    // turns a pane that stops building into a failed size check instead of an endless loop.
    for (int step = 0; step < 100 && shown().tiles().size() < items.size(); ++step) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    const QList<ShelfTile*> tiles = shown().tiles();
    ASSERT_EQ(tiles.size(), items.size());
    // Rows are built at different times, so the position of each tile is compared with the shelf
    // by id.
    for (qsizetype index = 0; index < tiles.size(); ++index)
        EXPECT_EQ(tiles[index]->item().id, items[index].id) << index;
    EXPECT_EQ(scroll->widget()->sizeHint().height(), whole);
}

TEST_F(ShelfPaneTest, TheCurtainHidesTheItemsButKeepsTheHeader) {
    const QList<ShelfItem> items = files(4);
    put(items);
    // A curtain with a title offers a button to reveal the pane; one without a title must show the
    // same text and no button.
    for (const std::optional<QString>& title : {std::optional<QString>(u"Show Shelf"_s), std::optional<QString>()}) {
        auto holder = pane(Curtain(CurtainLevel::details, {}, title));
        EXPECT_EQ(shown().header()->heading().status, u"4 items · drag out to use, Ctrl-click to pick several"_s);
        EXPECT_TRUE(shown().header()->accessory()->isVisibleTo(&shown()));
        ASSERT_NE(shown().emptyState(), nullptr);
        // The angle brackets belong to the label's markup, so the phrase has to fill an element by
        // itself and not just occur in a longer sentence.
        EXPECT_TRUE(shown().emptyState()->messageLabel()->text().contains(u">4 items hidden<"_s));
        EXPECT_TRUE(shown().tiles().isEmpty());
        EXPECT_EQ(shown().emptyState()->actionButton() != nullptr, title.has_value());
        // Searches every label under the pane for the first item's name, so a title leaking
        // through any part of it is caught, not only one in a tile.
        for (QLabel* label : shown().findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisibleTo(&shown()) && label->text().contains(u"file 1"_s));
        render(*holder, title ? u"shelf-pane-curtained-reveal"_s : u"shelf-pane-curtained"_s);
        if (title) {
            shown().emptyState()->actionButton()->click();
            // Nothing clears this list between the passes, but only the titled pass clicks, so one
            // entry is expected.
            EXPECT_EQ(revealedPanes, QList<CurtainPane>{CurtainPane::shelf});
        }
    }
}

TEST(ShelfTileLook, SymbolsAndBackgrounds) {
    const QList<std::pair<ShelfItemKind, QString>> symbols{{ShelfItemKind::file, u"doc"_s},
                                                           {ShelfItemKind::folder, u"folder.fill"_s},
                                                           {ShelfItemKind::image, u"photo"_s},
                                                           {ShelfItemKind::link, u"link"_s},
                                                           {ShelfItemKind::text, u"text.alignleft"_s}};
    // The symbol depends on the kind alone, so no item or widget is needed to ask for it.
    for (const auto& [kind, symbol] : symbols)
        EXPECT_EQ(ShelfTile::kindSymbol(kind), symbol);
    // The first flag decides alone: when set, the result is 0.12 whatever the second says. Only
    // without it does the second raise the opacity from 0.0 to 0.06.
    EXPECT_EQ(ShelfTile::backgroundOpacity(true, true), 0.12);
    EXPECT_EQ(ShelfTile::backgroundOpacity(true, false), 0.12);
    EXPECT_EQ(ShelfTile::backgroundOpacity(false, true), 0.06);
    EXPECT_EQ(ShelfTile::backgroundOpacity(false, false), 0.0);
}

TEST_F(ShelfPaneTest, ASelectedTileInHighContrastHasATwoPixelTextBorder) {
    const QList<ShelfItem> items{file(u"a.txt"_s), file(u"b.txt"_s)};
    put(items, {items[0].id});
    // The same selected and hovered tile is drawn in both modes, so the contrast setting is the
    // only difference between the two measurements.
    for (const bool contrast : {false, true}) {
        auto holder = pane({}, contrast);
        const QList<ShelfTile*> tiles = shown().tiles();
        ASSERT_EQ(tiles.size(), 2);
        // Set directly, so the result does not depend on where the real pointer happens to be.
        tiles[0]->setHovered(true);
        holder->resize(kShelfPaneWidth, 400);
        holder->show();
        settle();
        QImage image(holder->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QuillmoorTheme::notch());
        // Leaving out `DrawWindowBackground` keeps the holder from painting over the filled
        // colour, so the tile is measured against the theme's dark ground.
        holder->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(testing::pictureFolder() + (contrast ? u"/shelf-pane-contrast.png"_s : u"/shelf-pane-selected-hovered.png"_s));
        // Down the first pixels of the tile's top edge, halfway across: the border.
        const QPoint edge = tiles[0]->mapTo(holder.get(), QPoint(tiles[0]->width() / 2, 0));
        int brightest = 0;
        int bright = 0;
        // Scans eight rows of one pixel column, from two above the tile's top edge to five below
        // it, so small shifts of the border do not matter. `qMax` keeps the start inside the
        // image.
        for (int y = qMax(0, edge.y() - 2); y < edge.y() + 6; ++y) {
            brightest = qMax(brightest, image.pixelColor(edge.x(), y).lightness());
            // Lightness runs from 0 to 255. High contrast needs two rows above 200, while the
            // normal border must leave every scanned row under 140.
            bright += image.pixelColor(edge.x(), y).lightness() > 200 ? 1 : 0;
        }
        if (contrast)
            EXPECT_GE(bright, 2) << "a two-pixel border in the text colour";
        else
            EXPECT_LT(brightest, 140) << "a faint one-pixel border";
    }
}

TEST_F(ShelfPaneTest, ClearShelfEmptiesAtOnce) {
    auto holder = pane();
    put(files(3));
    settle();
    // One click has to be enough: the shelf is empty afterwards without any confirmation being
    // answered, and the pane returns to its empty state with the controls hidden.
    shown().clearButton()->click();
    settle();
    EXPECT_EQ(shelf().shelf().count(), 0);
    EXPECT_NE(shown().emptyState(), nullptr);
    EXPECT_FALSE(shown().header()->accessory()->isVisibleTo(&shown()));
}

// --- the tile's pointer ---

TEST_F(ShelfPaneTest, APlainClickPicksAndPreviewsAModifiedOneTogglesQuietly) {
    const QList<ShelfItem> items = files(3);
    put(items);
    auto holder = pane();
    holder->resize(kShelfPaneWidth, 400);
    holder->show();
    settle();
    // Looks the tile up again for each click, so no pointer is kept across a `settle()` in which
    // the grid may change.
    const auto tileOf = [this](int index) { return shown().tiles().at(index); };
    const auto click = [&](int index, Qt::KeyboardModifiers modifiers) {
        ShelfTile* tile = tileOf(index);
        const QPointF at(20, 20);
        shelfMouse(*tile, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        shelfMouse(*tile, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
        settle();
    };
    // A plain click replaces the selection with the clicked item and shows its preview in the same
    // step.
    click(1, Qt::NoModifier);
    EXPECT_EQ(shelf().selection(), QSet<QUuid>{items[1].id});
    EXPECT_EQ(previewed, QList<QList<QUrl>>{urlsOf({items[1]})});
    // Each modifier clicks the same tile twice. The first click adds item 2 to the selection and
    // the second takes it out, which also restores the starting state for the next modifier.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier}) {
        click(2, modifier);
        EXPECT_EQ(shelf().selection(), (QSet<QUuid>{items[1].id, items[2].id}));
        click(2, modifier);
        EXPECT_EQ(shelf().selection(), QSet<QUuid>{items[1].id});
    }
    // Still the one preview from the plain click; the four modified clicks added none.
    EXPECT_EQ(previewed.size(), 1);
}

TEST_F(ShelfPaneTest, MovingThreePixelsClicksAndThreeAndAHalfDragsTheSelection) {
    const QList<ShelfItem> items = files(4);
    // Listed out of shelf order on purpose, since the drag below must carry items 0, 2 and 3 in
    // shelf order.
    put(items, {items[3].id, items[0].id, items[2].id});
    auto holder = pane();
    holder->resize(kShelfPaneWidth, 400);
    holder->show();
    settle();
    QList<QList<QUrl>> dragged;
    bool activeDuring = false;
    // Stands in for the real drag, which would block in its own event loop. The URLs and the
    // active flag are read inside the call because the flag must be true only while the drag runs.
    ShelfDragSource::shared().exec = [&](QDrag& drag) {
        dragged << drag.mimeData()->urls();
        activeDuring = ShelfDragSource::shared().active();
        return Qt::CopyAction;
    };
    // Presses, moves and releases over a given straight-line distance. The factors 0.6 and 0.8
    // form a right triangle with length 1, so 3.5 becomes a move of (2.1, 2.8), which is exactly
    // 3.5 long. Neither axis alone reaches the distance, so a threshold applied per axis would
    // give a different answer.
    const auto press = [&](int index, double distance) {
        ShelfTile* tile = shown().tiles().at(index);
        const QPointF at(30, 30);
        shelfMouse(*tile, QEvent::MouseButtonPress, at, Qt::LeftButton);
        shelfMouse(*tile, QEvent::MouseMove, at + QPointF(distance * 0.6, distance * 0.8), Qt::LeftButton);
        if (QPointer<ShelfTile> alive(tile); alive)
            shelfMouse(*tile, QEvent::MouseButtonRelease, at + QPointF(distance * 0.6, distance * 0.8), Qt::NoButton);
        settle();
    };
    // Exactly three pixels still counts as a click, so the selection of three shrinks to the
    // pressed item.
    press(2, 3.0);
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_EQ(shelf().selection(), QSet<QUuid>{items[2].id});

    // The click above reduced the selection, so it is set again before the drag; its preview is
    // cleared for the same reason.
    put(items, {items[3].id, items[0].id, items[2].id});
    settle();
    previewed.clear();
    press(2, 3.5);
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged.first(), urlsOf({items[0], items[2], items[3]}));
    EXPECT_TRUE(activeDuring);
    EXPECT_FALSE(ShelfDragSource::shared().active());
    // The release after a drag is no click, and nothing leaves the shelf.
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_EQ(shelf().selection(), (QSet<QUuid>{items[0].id, items[2].id, items[3].id}));
    EXPECT_EQ(shelf().shelf().count(), 4);

    // An unselected tile carries itself alone.
    press(1, 10);
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(dragged.last(), urlsOf({items[1]}));
}

TEST_F(ShelfPaneTest, DragImagesStackSixApartUpToTwentyFourAndLeaveOutTheUnreachable) {
    QList<ShelfItem> items = files(8);
    // Inserted as the second item, so the test can tell a place in the whole list from a place
    // among the reachable items.
    items.insert(1, unreachable(u"gone.txt"_s));
    put(items);
    const ShelfDragSource::Payload payload =
        ShelfDragSource::compose(shelf(), items, QSizeF(100, 140), QPointF(50, 50), 1.0);
    ASSERT_EQ(payload.urls.size(), 8);
    // Skips index 1 when building the expectation, because `urlsOf` cannot take an item without a
    // path or link.
    EXPECT_EQ(payload.urls, urlsOf(QList<ShelfItem>(items).mid(0, 1) + items.mid(2)));
    // Positions 0, 2…8 of nine: the unreachable one keeps its place in the count.
    const QList<double> offsets{0, 12, 18, 24, 24, 24, 24, 24};
    // Frames are 64 square and centred in the 100 wide tile: (100 - 64) / 2 = 18, with 8 from the
    // top. Each place adds 6 both ways, so the item at place 2 gets 2 × 6 = 12 and starts at (30,
    // 20). From place 4 on the offset stays at 24.
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(payload.frames[index], QRectF(18 + offsets[index], 8 + offsets[index], 64, 64)) << index;
    }
    EXPECT_FALSE(payload.pixmap.isNull());

    // A narrow tile gets images as wide as itself; nothing reachable carries nothing.
    const ShelfDragSource::Payload narrow = ShelfDragSource::compose(shelf(), {items[0]}, QSizeF(40, 140), {}, 1.0);
    // The side is the smaller of 64 and the tile's width, here 40, which leaves (40 - 40) / 2 = 0
    // at the left.
    EXPECT_EQ(narrow.frames.first(), QRectF(0, 8, 40, 40));
    EXPECT_TRUE(ShelfDragSource::compose(shelf(), {items[1]}, QSizeF(100, 140), {}, 1.0).urls.isEmpty());
}

TEST(ShelfDragMime, ALoneLinkAlsoTravelsAsText) {
    const QUrl page(u"https://example.org/a"_s);
    // The caller owns the returned data, so the test holds it in a unique pointer.
    std::unique_ptr<QMimeData> lone(ShelfDragSource::mimeData({page}, true));
    EXPECT_EQ(lone->urls(), QList<QUrl>{page});
    EXPECT_EQ(lone->text(), page.toString());
    std::unique_ptr<QMimeData> file(ShelfDragSource::mimeData({QUrl::fromLocalFile(u"/tmp/a"_s)}, false));
    EXPECT_TRUE(file->hasUrls());
    // Only the start is compared, since entries in this format end with a line break.
    EXPECT_TRUE(file->data(u"text/uri-list"_s).startsWith("file:///tmp/a"));
}

// --- the item menu ---

TEST_F(ShelfPaneTest, TheMenuFollowsTheTargets) {
    const ShelfItem first = file(u"a.txt"_s);
    const ShelfItem second = file(u"b.txt"_s);
    const ShelfItem page = link(u"https://example.org/x"_s);
    const ShelfItem other = link(u"https://example.org/y"_s);
    // `clicked` is the index of the tile asked for its menu, and an empty title stands for a
    // separator.
    struct Case {
        QList<ShelfItem> shelfItems;
        QSet<QUuid> selection;
        int clicked;
        QStringList titles;
    };
    // Counts appear in the titles only with several targets. Two links lose the folder and preview
    // entries, but one file beside a link is enough to bring both back.
    const QList<Case> cases{
        {{first, second}, {}, 0,
         {u"Open"_s, u"Show in Folder"_s, u"Preview"_s, u""_s, u"Send with KDE Connect"_s, u"Copy"_s, u""_s,
          u"Remove from Shelf"_s}},
        {{first, second}, {first.id, second.id}, 1,
         {u"Open 2 Items"_s, u"Show in Folder"_s, u"Preview"_s, u""_s, u"Send 2 Items with KDE Connect"_s,
          u"Copy 2 Items"_s, u""_s, u"Remove from Shelf"_s}},
        {{page, other}, {page.id, other.id}, 0,
         {u"Open 2 Items"_s, u""_s, u"Send 2 Items with KDE Connect"_s, u"Copy 2 Items"_s, u""_s,
          u"Remove from Shelf"_s}},
        {{page, first}, {page.id, first.id}, 0,
         {u"Open 2 Items"_s, u"Show in Folder"_s, u"Preview"_s, u""_s, u"Send 2 Items with KDE Connect"_s,
          u"Copy 2 Items"_s, u""_s, u"Remove from Shelf"_s}},
    };
    for (const Case& c : cases) {
        put(c.shelfItems, c.selection);
        auto holder = pane();
        // The menu is handed over to the caller, so it is freed here after each case.
        std::unique_ptr<QMenu> menu(shown().tiles().at(c.clicked)->menu());
        ASSERT_NE(menu, nullptr);
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QString() : action->text());
        EXPECT_EQ(titles, c.titles);
    }

    // A mix: revealing and previewing reach the files only, opening reaches both.
    put({page, first}, {page.id, first.id});
    auto holder = pane();
    std::unique_ptr<QMenu> menu(shown().tiles().at(0)->menu());
    const QList<QAction*> actions = menu->actions();
    revealed.clear();
    previewed.clear();
    // The positions follow the fourth case above: 0 opens, 1 shows in the folder, 2 previews.
    // Opening runs last, and each action lands in a list of its own, so the order does not affect
    // the checks.
    actions[1]->trigger();
    actions[2]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(revealed, QList<QList<QUrl>>{urlsOf({first})});
    EXPECT_EQ(previewed, QList<QList<QUrl>>{urlsOf({first})});
    // `opened` holds one entry per URL and gets the link first, as on the shelf. It needs no
    // clearing because no earlier case triggers an action.
    EXPECT_EQ(opened, urlsOf({page, first}));
}

TEST_F(ShelfPaneTest, TheShareEntryListsTheNearbyDevicesForItemsWithAUrl) {
    const ShelfItem first = file(u"a.txt"_s);
    const ShelfItem page = link(u"https://example.org/x"_s);
    const ShelfItem lost = unreachable(u"gone.txt"_s);
    QList<NearbyDevice> devices;
    QList<std::pair<QString, QList<QUrl>>> shared;
    // The hook reads `devices` by reference, so assigning a case's list changes what the next menu
    // is built from.
    shelf().shareDevices = [&devices] { return devices; };
    shelf().shareWithDevice = [&shared](const QString& id, const QList<QUrl>& urls) { shared.append({id, urls}); };
    // Finds the first entry with a submenu and accepts it only at index 5. Opening, showing,
    // previewing, a separator and sending fill 0 to 4, so an entry in the wrong place counts as
    // missing and fails the test.
    const auto shareMenu = [](QMenu& menu) -> QMenu* {
        const QList<QAction*> actions = menu.actions();
        for (qsizetype index = 0; index < actions.size(); ++index) {
            if (actions[index]->menu())
                return index == 5 ? actions[index]->menu() : nullptr;  // after the send entry
        }
        return nullptr;
    };
    struct Case {
        QList<ShelfItem> picked;
        QList<NearbyDevice> devices;
        QStringList entries;  // none: no share entry
    };
    // The first two cases expect no entry, once for lack of devices and once because the only item
    // has no URL. The last mixes reachable and unreachable items.
    const QList<Case> cases{
        {{first}, {}, {}},
        {{lost}, {{u"phone"_s, u"Pixel"_s}}, {}},
        {{first}, {{u"phone"_s, u"Pixel"_s}}, {u"Pixel"_s}},
        {{page, first, lost}, {{u"phone"_s, u"Pixel"_s}, {u"desk"_s, u"Desk"_s}}, {u"Pixel"_s, u"Desk"_s}},
    };
    for (const Case& c : cases) {
        devices = c.devices;
        QSet<QUuid> picked;
        for (const ShelfItem& item : c.picked)
            picked << item.id;
        // A single item is left unselected, so its menu works from the clicked tile. Several are
        // all selected, so the menu of tile 0 covers the whole pick.
        put(c.picked, c.picked.size() > 1 ? picked : QSet<QUuid>{});
        auto holder = pane();
        std::unique_ptr<QMenu> menu(shown().tiles().at(0)->menu());
        QMenu* share = shareMenu(*menu);
        if (c.entries.isEmpty()) {
            EXPECT_EQ(share, nullptr) << c.devices.size();
            continue;
        }
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->title(), u"Share"_s);
        QStringList entries;
        for (QAction* action : share->actions())
            entries << action->text();
        EXPECT_EQ(entries, c.entries);
        if (c.devices.size() > 1) {
            testing::savePictures(*menu, u"shelf-item-menu-share"_s);
            testing::savePictures(*share, u"shelf-item-menu-share-devices"_s);
        }
        shared.clear();
        // Takes the last device, so with two of them a menu that always used the first would fail.
        share->actions().last()->trigger();
        // The unreachable copy is left out; the rest go in shelf order to the device picked.
        ASSERT_EQ(shared.size(), 1);
        EXPECT_EQ(shared[0].first, c.devices.last().id);
        QList<ShelfItem> reachable = c.picked;
        // Drops the same items the share has to leave out, which also makes the list fit for
        // `urlsOf`.
        reachable.removeIf([](const ShelfItem& item) { return !item.path && !item.link; });
        EXPECT_EQ(shared[0].second, urlsOf(reachable));
    }
}

TEST_F(ShelfPaneTest, TileAccessibilityActionsActOnTheirItemAlone) {
    const QList<ShelfItem> items = files(3);
    // Even with two items picked, a tile's action reaches its own item only.
    put(items, {items[0].id, items[1].id});
    auto holder = pane();
    // This tile belongs to the selection of two, so an action that used the selection would record
    // two URLs instead of one.
    ShelfTile* tile = shown().tiles().at(1);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(tile);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    // A screen reader meets the tile as one element, without its inner labels as children.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_TRUE(element->state().selected);
    const QStringList names = element->actionInterface()->actionNames();
    EXPECT_EQ(names, (QStringList{QAccessibleActionInterface::pressAction(), u"Open"_s, u"Show in Folder"_s, u"Copy"_s,
                                  u"Remove from shelf"_s}));
    const QList<QUrl> own = urlsOf({items[1]});
    // Pressing through accessibility previews just this item; the later actions are compared with
    // the same single-URL list.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(previewed, QList<QList<QUrl>>{own});
    element->actionInterface()->doAction(u"Open"_s);
    EXPECT_EQ(opened, own);
    element->actionInterface()->doAction(u"Show in Folder"_s);
    EXPECT_EQ(revealed, QList<QList<QUrl>>{own});
    element->actionInterface()->doAction(u"Copy"_s);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), own);
    element->actionInterface()->doAction(u"Remove from shelf"_s);
    ASSERT_EQ(shelf().shelf().count(), 2);
    EXPECT_FALSE(shelf().shelf().item(items[1].id));
    // "Share" is not among the names listed above, so the call reports false. Events are not
    // settled after the removal, because `tile` must not be used once the grid has been rebuilt.
    EXPECT_FALSE(tile->runAccessibleAction(u"Share"_s));
}

TEST_F(ShelfPaneTest, ARightClickOnARemovedItemGivesNoMenu) {
    const QList<ShelfItem> items = files(2);
    put(items);
    auto holder = pane();
    ShelfTile* tile = shown().tiles().at(0);
    // Removed, and the grid not rebuilt yet.
    shelf().setShelf(Shelf({items[1]}));
    // The tile looks for its item on the current shelf when asked for a menu, and gives null when
    // the item is gone instead of a menu with nothing to act on.
    EXPECT_EQ(tile->menu(), nullptr);
}

}  // namespace
}  // namespace quillmoor
