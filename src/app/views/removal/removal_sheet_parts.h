#pragma once

// What the two removal sheets share: the sheet that refuses to close while work runs,
// the centred progress view, warning lines and a symbol beside a text.

#include <functional>

#include <QtWidgets/QWidget>

#include "app/ui/hook_sheet_parts.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillmoor {

// A HookSheet whose closing (Escape, the window's close) is refused while `busy` says
// so; Cancel and Done go through the owner's closures.
class RemovalSheetFrame : public HookSheet {
    Q_OBJECT

public:
    RemovalSheetFrame(CurtainWatch* curtain, int idealHeight, QWidget* parent);

    std::function<bool()> busy;
    void reject() override;

    // Empties the content for a new phase.
    void clearContent();
};

namespace RemovalViews {

// A spinner (its spoken label is the text) over the text, centred in the sheet.
QWidget* progress(const QString& text, QWidget* parent);
// The warning triangle and a wrapping caption, selectable when asked.
QWidget* warning(const QString& text, QWidget* parent, bool selectable);
// A symbol 18 wide and a column beside it.
QWidget* symbolRow(const QString& symbol, QWidget* column, QWidget* parent);
// A vertical scroll area and the column for it, returned in `column`; the caller sets
// the column's widget into the area once it is filled, so the area sizes it finally.
QScrollArea* scrollColumn(QWidget* parent, QVBoxLayout** column);

}  // namespace RemovalViews

}  // namespace quillmoor
