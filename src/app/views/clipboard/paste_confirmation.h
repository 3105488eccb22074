#pragma once

// What the Clipboard pane shows, in place of its list, while a paste into a terminal
// waits for consent: the risk in words, the exact text with every hidden character made
// visible and every line set left to right, and Cancel and Paste (Ctrl+Return).

#include <functional>

#include <QtWidgets/QWidget>

#include "app/controllers/clipboard/clipboard_monitor.h"

class QLabel;
class QScrollArea;
class QShortcut;

namespace quillmoor {

class QuillmoorButton;

class PasteConfirmation : public QWidget {
    Q_OBJECT

public:
    static constexpr int textBoxHeight = 180;

    PasteConfirmation(const PendingPaste& pending, std::function<void()> paste, std::function<void()> cancel,
                      QWidget* parent = nullptr);

    // "Paste 3 lines into GNOME Terminal?"
    static QString title(const PasteRisk& risk);
    // The risk sentences that apply, line warning first.
    static QString detail(const PasteRisk& risk);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QLabel* textLabel() const { return m_text; }
    QScrollArea* textBox() const { return m_box; }
    QuillmoorButton* pasteButton() const { return m_paste; }
    QuillmoorButton* cancelButton() const { return m_cancel; }
    QLabel* keyHint() const { return m_hint; }

private:
    QLabel* m_title;
    QLabel* m_detail;
    QLabel* m_text;
    QScrollArea* m_box;
    QuillmoorButton* m_cancel;
    QuillmoorButton* m_paste;
    QLabel* m_hint;
};

}  // namespace quillmoor
