#pragma once

// What a copied text is (a colour, a web link, an e-mail address, code or plain text),
// and the colour a hexadecimal colour text names.

#include <optional>

#include <QtCore/QString>

#include "core/clipboard/clipboard_kind.h"

namespace quillmoor::ClipboardClassifier {

struct Color {
    double red = 0;  // 0...1
    double green = 0;
    double blue = 0;

    bool operator==(const Color&) const = default;
};

// The text is trimmed of white space and line breaks first. A single token is a colour,
// a web link, an e-mail address or text; only a text of several lines can be code.
ClipboardKind kind(const QString& text);

// "#rgb", "#rrggbb" or "#rrggbbaa" exactly (the alpha is ignored); nothing is trimmed.
std::optional<Color> color(const QString& text);

// The colour as "rgb(255, 128, 0)"; none when the text is not a colour.
std::optional<QString> cssRGB(const QString& text);

}  // namespace quillmoor::ClipboardClassifier
