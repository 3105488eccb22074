/*
 * Puts a ShelfController with no store behind it together with recorders for what its actions
 * reach. Tests make items with the item builders, place them with `put`, act on the controller or
 * a view, then compare the recorded lists with `urlsOf`. The preview hook sits on a shared object,
 * so the fixture's lifetime bounds its use.
 */
#pragma once

// A shelf controller in memory with items whose files exist under a temporary home, and
// the hooks its actions reach recorded.

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QDir>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_quick_look.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor::testing {

// Runs the event loop until `done` holds, failing after a minute.
template <class Done>
bool shelfPumpUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The limit is looked at only after `done` has failed, so a condition that already holds
        // succeeds without running any events.
        if (timer.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class ShelfFixture {
public:
    ShelfFixture() : m_shelf(std::nullopt, m_defaults) {
        m_shelf.airDrop = [this](const QList<QUrl>& urls) { sent << urls; };
        m_shelf.desktop.open = [this](const QUrl& url) { opened << url; };
        m_shelf.desktop.reveal = [this](const QList<QUrl>& urls) { revealed << urls; };
        ShelfQuickLook::shared().onShow = [this] { previewed << ShelfQuickLook::shared().urls(); };
    }
    // The shared object outlives the fixture, and its hook captures `this`, so it must be emptied
    // before the lists go.
    ~ShelfFixture() { ShelfQuickLook::shared().onShow = {}; }

    ShelfController& shelf() { return m_shelf; }
    QString home() const { return m_home.path(); }

    // A file (or folder) item whose file exists.
    ShelfItem file(const QString& name, ShelfItemKind kind = ShelfItemKind::file) {
        const QString path = m_home.path() + u'/' + name;
        if (kind == ShelfItemKind::folder) {
            QDir().mkpath(path);
        } else {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write("shelf");
        }
        ShelfItem item;
        item.id = QUuid::createUuid();
        item.kind = kind;
        item.name = name;
        item.addedAt = 1.8e9;
        // Matches the five bytes of "shelf" written above; a folder has no count.
        item.byteCount = kind == ShelfItemKind::folder ? std::nullopt : std::optional<qint64>(5);
        item.path = path;
        return item;
    }
    static ShelfItem link(const QString& address) {
        ShelfItem item;
        item.id = QUuid::createUuid();
        item.kind = ShelfItemKind::link;
        item.name = address;
        item.addedAt = 1.8e9;
        item.link = address;
        return item;
    }
    // A text copy that cannot be found: no store, no path.
    static ShelfItem unreachable(const QString& name) {
        // Neither `path` nor `link` is set, so this item must not be given to `urlsOf`.
        ShelfItem item;
        item.id = QUuid::createUuid();
        item.kind = ShelfItemKind::text;
        item.name = name;
        item.addedAt = 1.8e9;
        item.storedName = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/' + name;
        return item;
    }
    QList<ShelfItem> files(int count) {
        QList<ShelfItem> items;
        for (int index = 0; index < count; ++index)
            items << file(QStringLiteral("file %1.txt").arg(index + 1));
        return items;
    }
    // Replaces the whole shelf first, so the selected ids already name items on it.
    void put(const QList<ShelfItem>& items, QSet<QUuid> selection = {}) {
        m_shelf.setShelf(Shelf(items));
        m_shelf.setSelection(std::move(selection));
    }
    // An item without a link must have a path, because it is dereferenced unchecked.
    static QList<QUrl> urlsOf(const QList<ShelfItem>& items) {
        QList<QUrl> urls;
        for (const ShelfItem& item : items)
            urls << (item.link ? QUrl(*item.link) : QUrl::fromLocalFile(*item.path));
        return urls;
    }

    QList<QList<QUrl>> sent;
    // Flat, one URL per call, while the other three lists gain one inner list per call.
    QList<QUrl> opened;
    QList<QList<QUrl>> revealed;
    QList<QList<QUrl>> previewed;

private:
    TempHome m_home;
    // Must stay declared before `m_shelf`, whose constructor takes it.
    Preferences m_defaults = Preferences::inMemory();
    ShelfController m_shelf;
};

}  // namespace quillmoor::testing
