#pragma once

// What a label puts on the screen: its text as Qt lays it out, with markup resolved the
// way QLabel decides to (rich text when so set, or when automatic and the text looks
// like markup).

#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>

namespace quillmoor::testing {

inline QString shownText(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }
    return label->text();
}

// Every label's shown text under `root`, in creation order.
inline QStringList shownTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << shownText(label);
    return texts;
}

}  // namespace quillmoor::testing
