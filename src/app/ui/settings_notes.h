#pragma once

// The small pieces the settings cards are written with: notes (caption, secondary,
// wrapping), heading labels with a symbol, and a labelled row.

#include <QtCore/QString>
#include <QtGui/QColor>

#include "app/ui/quillmoor_theme.h"

class QLabel;
class QLayout;
class QScrollArea;
class QWidget;

namespace quillmoor::HookViews {
QString text(const char* english);
}

namespace quillmoor::SettingsNotes {

// The English text looked up in the app's string table: the sheets' own lookup, so a
// file that uses both names one function.
using HookViews::text;
// A label in `font` and `color` that wraps onto as many lines as it needs.
QLabel* label(const QString& value, QuillmoorTheme::Font font, const QColor& color, QWidget* parent = nullptr);
// An explanatory line: caption font, secondary colour, wrapping.
QLabel* note(const QString& value, QWidget* parent = nullptr);
// A symbol and a text in the body font, as a card's inner heading.
QWidget* headingLabel(const QString& symbol, const QString& value, QWidget* parent = nullptr);
// The same in `font` and `color`, wrapping (a warning or a status line).
QWidget* symbolLabel(const QString& symbol, const QString& value, QuillmoorTheme::Font font, const QColor& color,
                     QWidget* parent = nullptr);
// A widget whose vertical layout has no margins and `spacing` between its rows.
QWidget* column(int spacing, QWidget* parent = nullptr);
// A sheet's frameless vertical scroll area, showing the window's background.
QScrollArea* scrollArea(QWidget* parent = nullptr);

}  // namespace quillmoor::SettingsNotes
