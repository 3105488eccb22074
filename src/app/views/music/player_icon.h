#pragma once

// The icon of the app that plays music, drawn 18 points square: the player's own icon,
// named by the Icon= line of its desktop entry ("<entry>.desktop" in the XDG data
// folders), else the music note. Each entry is looked up once while it stays among the
// last `cachedPlayers` asked for: found icons and misses are both kept, so a player
// installed meanwhile shows its icon once its entry is looked up again. Main thread only.

#include <optional>

#include <QtGui/QIcon>
#include <QtWidgets/QWidget>

namespace quillmoor {

class PlayerIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr double size = 18;
    // A desktop entry larger than this is not read.
    static constexpr qint64 maximumEntryBytes = 256 * 1024;
    // The entries (icons and misses) kept at once.
    static constexpr qsizetype cachedPlayers = 16;

    // `bundleID` is the player's desktop entry; `label` is what a screen reader says.
    PlayerIcon(const QString& bundleID, const QString& label, QWidget* parent = nullptr);

    void setPlayer(const QString& bundleID, const QString& label);
    const QString& bundleID() const { return m_bundleID; }
    // The player's own icon, from the cache after the first look.
    static std::optional<QIcon> image(const QString& bundleID);
    // How many entries are kept now.
    static qsizetype cachedEntries();
    // Whether the player has an icon of its own.
    static bool hasOwnIcon(const QString& bundleID) { return image(bundleID).has_value(); }
    // Draws the icon centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& bundleID);

    QSize sizeHint() const override { return {int(size), int(size)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_bundleID;
};

}  // namespace quillmoor
