#include "app/platform/own_pasteboard.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace quillmoor::OwnPasteboard {

namespace {

int& counter() {
    static int count = 0;
    static const bool watching = [] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    ++count;
            });
        }
        return true;
    }();
    (void)watching;
    return count;
}

}  // namespace

int currentChangeCount() {
    return counter();
}

std::optional<int>& changeCount() {
    static std::optional<int> own;
    return own;
}

void writeRecordedText(const QString& text) {
    (void)counter();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

void writeText(const QString& text) {
    if (!QGuiApplication::clipboard())
        return;
    writeRecordedText(text);
    changeCount() = counter();
}

}  // namespace quillmoor::OwnPasteboard
