#pragma once

// The voice-prompt composer: the session the prompt goes to, the draft, Dictate, Copy and
// Send. Everything it shows lives in the store, so the draft and the choice survive
// leaving the page. While dictating the editor keeps the draft; the heard words replace
// it when dictation stops. Leaving the page stops dictation.

#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

class VoicePromptView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoicePromptView)

public:
    static constexpr int editorHeight = 120;
    static constexpr int sendMinimumWidth = 104;

    explicit VoicePromptView(QuillmoorStore& store, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QPlainTextEdit* draft() const { return m_draft; }
    QLabel* placeholder() const { return m_placeholder; }
    QuillmoorButton* dictateButton() const { return m_dictate; }
    QuillmoorButton* copyButton() const { return m_copy; }
    QuillmoorButton* sendButton() const { return m_send; }
    QLabel* availabilityLine() const { return m_availability; }
    QLabel* listeningLine() const { return m_listening; }
    QLabel* messageLine() const { return m_message; }

    void refresh();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void copy();
    void send();

    QuillmoorStore& m_store;
    QComboBox* m_picker;
    QPlainTextEdit* m_draft;
    QLabel* m_placeholder;
    QLabel* m_availability;
    QLabel* m_listening;
    QLabel* m_message;
    QuillmoorButton* m_dictate;
    QuillmoorButton* m_copy;
    QuillmoorButton* m_send;
    bool m_updating = false;
};

}  // namespace quillmoor
