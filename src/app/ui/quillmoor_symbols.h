#pragma once

// The one table from the symbol names the app uses to icons of the Breeze theme, read
// with QtSvg from the installed theme and tinted at paint time. Breeze has no plain
// bolt, filled diamond, hourglass, test tubes, moon with stars, level ellipsis or
// diagonal arrow, so those are painted here; a name without an icon draws a neutral
// placeholder (and is logged once). A missing theme never stops the app.

#include <optional>

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainter;

namespace quillmoor::QuillmoorSymbols {

// Every symbol name of the table, in table order.
const QStringList& names();
// The Breeze icon a symbol maps to; none for the painted symbols and unknown names.
std::optional<QString> iconName(const QString& symbol);
// Whether the symbol draws something other than the placeholder.
bool isKnown(const QString& symbol);
// The SVG file of `icon` in the installed theme best suited to `pixelSize`, or empty.
QString iconFile(const QString& icon, double pixelSize);

// Draws `symbol` `pixelSize` high (and as wide), centred in `rect`, in `color`.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color, double pixelSize);
// The symbol alone, `pixelSize` logical pixels square at `devicePixelRatio`.
QImage image(const QString& symbol, double pixelSize, const QColor& color, qreal devicePixelRatio);

// The Breeze weather applet a weather symbol shows in colour; none for other names.
std::optional<QString> weatherIconName(const QString& symbol);
// A weather symbol in its own colours (not tinted); without its applet icon, the
// monochrome symbol in `fallbackColor`.
QImage weatherImage(const QString& symbol, double pixelSize, const QColor& fallbackColor, qreal devicePixelRatio);

}  // namespace quillmoor::QuillmoorSymbols
