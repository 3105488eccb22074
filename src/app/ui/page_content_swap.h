#pragma once

// Pages that rebuild their content from the store swap it here. The old content leaves
// the widget tree at once (so nothing finds or draws it) and is deleted on the next
// event-loop turn: the swap may run inside a click of one of its own buttons.

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWidget>

#include "app/ui/retired_widgets.h"

namespace quillmoor {

inline void swapPageContent(QBoxLayout* holder, QWidget*& current, QWidget* next) {
    retireWidget(current);
    holder->addWidget(next);
    current = next;
}

}  // namespace quillmoor
