/*
 * Finds the icon of a music player from its desktop entry and draws it, or a music note where
 * there is none. Painting asks a static lookup, which answers from a cache shared by the whole
 * process and reads desktop files only for an entry it does not hold. The widget itself keeps just
 * the entry name, so other views can draw the same icon through the static functions without
 * creating one.
 */
#include "app/views/music/player_icon.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QStandardPaths>
#include <QtGui/QPainter>

#include "app/platform/desktop_entry.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

// The icon a desktop entry names: a theme name or an absolute file; none when the entry
// or its icon cannot be found.
std::optional<QIcon> lookUpPlayerIcon(const QString& entry) {
    // An entry name is one file name, never a path.
    if (entry.isEmpty() || entry.contains(u'/') || entry.startsWith(u'.'))
        return std::nullopt;
    // The folders come in order of priority, the user's own first. The first entry that can be
    // read decides: if it names no usable icon, the search stops instead of trying a later folder.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const auto bytes = PrivateFiles::read(folder + u'/' + entry + QStringLiteral(".desktop"),
                                              PlayerIcon::maximumEntryBytes);
        if (!bytes)
            continue;
        const std::optional<QByteArray> name = DesktopEntry::value(*bytes, "Icon");
        if (!name || name->trimmed().isEmpty())
            return std::nullopt;
        const QString icon = QString::fromUtf8(name->trimmed());
        if (QFileInfo(icon).isAbsolute()) {
            // A QIcon made from a file name is not null even if the file cannot be loaded. It
            // counts as found when it reports sizes or, failing that, can render a pixmap.
            QIcon file(icon);
            return file.availableSizes().isEmpty() && file.pixmap(int(PlayerIcon::size)).isNull()
                       ? std::nullopt
                       : std::optional<QIcon>(file);
        }
        if (QIcon::hasThemeIcon(icon))
            return QIcon::fromTheme(icon);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

PlayerIcon::PlayerIcon(const QString& bundleID, const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerIcon"));
    setPlayer(bundleID, label);
}

void PlayerIcon::setPlayer(const QString& bundleID, const QString& label) {
    // Only a new entry needs a repaint; the label is compared separately because it affects only
    // accessibility.
    if (bundleID != m_bundleID) {
        m_bundleID = bundleID;
        update();
    }
    if (accessibleName() != label) {
        setAccessibleName(label);
        setAccessibleRole(this, QAccessible::Graphic);
    }
}

namespace {

// Process-wide, the crown redraws often; the entries used least recently go first, so
// a day of players coming and going keeps only the last few.
struct PlayerIconCache {
    // An empty optional is a remembered miss, unlike an absent key, which means not looked up yet.
    // Both containers must hold the same names, or eviction would go wrong.
    QHash<QString, std::optional<QIcon>> icons;
    QList<QString> recent;  // most recent last
};

PlayerIconCache& playerIconCache() {
    static PlayerIconCache cache;
    return cache;
}

}  // namespace

std::optional<QIcon> PlayerIcon::image(const QString& bundleID) {
    PlayerIconCache& cache = playerIconCache();
    const auto known = cache.icons.constFind(bundleID);
    if (known != cache.icons.constEnd()) {
        // A name found in the hash is also in the list, so the list cannot be empty here. Repeated
        // paints of one player skip the reordering.
        if (cache.recent.constLast() != bundleID) {
            cache.recent.removeOne(bundleID);
            cache.recent.append(bundleID);
        }
        return *known;
    }
    std::optional<QIcon> icon = lookUpPlayerIcon(bundleID);
    // Room is made before inserting, so the limit is never exceeded: with 16 names held, a
    // seventeenth first drops the oldest, leaving 15, and is then added.
    while (cache.recent.size() >= cachedPlayers)
        cache.icons.remove(cache.recent.takeFirst());
    cache.icons.insert(bundleID, icon);
    cache.recent.append(bundleID);
    return icon;
}

qsizetype PlayerIcon::cachedEntries() {
    return playerIconCache().icons.size();
}

void PlayerIcon::paint(QPainter& painter, const QRectF& rect, const QString& bundleID) {
    // Centres the fixed square whatever the size of rect: in a width of 40 starting at 0 the
    // centre is 20 and the left edge 20 - 9 = 11.
    const QRectF square(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    if (const std::optional<QIcon> icon = image(bundleID)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        icon->paint(&painter, square.toRect());
        return;
    }
    const double glyph = QuillmoorTheme::pixelSize(QuillmoorTheme::Font::callout);
    const QRectF note(rect.center().x() - glyph / 2, rect.center().y() - glyph / 2, glyph, glyph);
    QuillmoorSymbols::paint(painter, note, QStringLiteral("music.note"), QuillmoorTheme::secondary(), glyph);
}

void PlayerIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_bundleID);
}

}  // namespace quillmoor

#include "moc_player_icon.cpp"
