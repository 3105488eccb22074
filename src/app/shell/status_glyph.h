#pragma once

// The app's status-bar glyph, drawn in code: a monochrome mark on an 18 × 18 point
// square. A tray host that reads icon names (StatusNotifierItem) gets it as a symbolic
// icon of the user's icon theme, which the host recolours to suit a light or dark
// tray; an X11 tray gets the drawn pixmaps.

#include <QtGui/QIcon>
#include <QtGui/QPainterPath>

class QPainter;

namespace quillmoor::StatusGlyph {

inline constexpr int kSize = 18;
// The icon's theme name; "-symbolic" tells hosts they may recolour it.
inline constexpr char kIconName[] = "quillmoor-status-symbolic";

// The glyph's outline in points, y downward.
QPainterPath path();

// Draws the glyph in the painter's current coordinate system (points, y downward).
void draw(QPainter& painter, const QColor& colour);

// The glyph as an icon at 1× and 2×.
QIcon icon(const QColor& colour = Qt::white);

// The glyph as a symbolic SVG icon: one path in the theme's text colour.
QByteArray symbolicSvg();

// Where the symbolic icon lies in the user's hicolor theme.
QString themeIconPath();

// Writes the symbolic icon into the user's icon theme unless it is there already;
// false when it could not be written.
bool installThemeIcon();

// The tray icon: for a host that recolours named icons the installed symbolic icon
// (the drawn mask when the theme cannot find it), else the drawn mask.
QIcon trayIcon(bool hostRecoloursNamedIcons);

}  // namespace quillmoor::StatusGlyph
