#pragma once

// The icon of the app that plays music, drawn 18 points square: the player's own icon
// from the icon theme (named by its MPRIS desktop entry), else the music note.

#include <QtWidgets/QWidget>

namespace quillmoor {

class PlayerIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr double size = 18;

    // `bundleID` is the player's desktop entry; `label` is what a screen reader says.
    PlayerIcon(const QString& bundleID, const QString& label, QWidget* parent = nullptr);

    void setPlayer(const QString& bundleID, const QString& label);
    const QString& bundleID() const { return m_bundleID; }
    // Whether the icon theme has the player's own icon.
    static bool hasOwnIcon(const QString& bundleID);
    // Draws the icon centred in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const QString& bundleID);

    QSize sizeHint() const override { return {int(size), int(size)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_bundleID;
};

}  // namespace quillmoor
