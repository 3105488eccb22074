#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

namespace quillmoor {

// Shows a message box's text and informative text as given, never as rich text with
// live links: both may carry text from outside the app (a command, a file name, a
// network answer), which markup could hide or disguise. Call once the texts are set:
// the informative text's label only exists from then on.
inline void keepMessagePlain(QMessageBox* box) {
    box->setTextFormat(Qt::PlainText);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

}  // namespace quillmoor
