#pragma once

// What the crown's source files share: the names they use for its items and fonts, and
// how wide a text is drawn.

#include <cmath>

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtCore/QString>

#include "app/ui/quillmoor_theme.h"
#include "app/views/crown/notch_crown.h"

namespace quillmoor::notch_crown_parts {

using Item = NotchCrown::Item;
using Font = QuillmoorTheme::Font;

inline double textWidth(const QFont& font, const QString& text) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

}  // namespace quillmoor::notch_crown_parts
