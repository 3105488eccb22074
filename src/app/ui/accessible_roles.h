#pragma once

// Accessibility for painted widgets: a role and a spoken name instead of Qt's generic
// "client" element, one element for a group read as a whole, and decorative glyphs
// left out of the tree.

#include <QtGui/QAccessible>

class QWidget;

namespace quillmoor {

// `widget` reads as one element of `role` with its accessibleName(); with `combined`
// its child widgets are not read separately.
void setAccessibleRole(QWidget* widget, QAccessible::Role role, bool combined = false);
// `widget` is decoration: screen readers skip it.
void hideFromAccessibility(QWidget* widget);

}  // namespace quillmoor
