#pragma once

// The crown's number font and number texts, and how wide they are. The store sizes the
// wings with these and the wing views draw with the same font and texts, so a measured
// wing never clips what it shows. Main thread only.

#include <optional>

#include <QtCore/QString>
#include <QtGui/QFont>

#include "core/crown/crown_presentation.h"
#include "core/crown/crown_wings.h"

namespace quillmoor::CrownWingText {

// The UI font at 13 px, medium; digits are laid out at the widest digit's advance.
const QFont& font();
// "25m" or "59s": narrow units, whole numbers.
QString number(const FocusWing::Count& count);
// The count of a needs-you mark ("3") or the percentage of a usage mark ("42%"); none
// for the marks without a number.
std::optional<QString> number(const CrownPresentation::TrailingMark& mark);
// The width of `text` drawn in font(), rounded up to a whole pixel.
double measure(const QString& text);

}  // namespace quillmoor::CrownWingText
