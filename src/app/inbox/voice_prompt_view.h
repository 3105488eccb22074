#pragma once

// The voice-prompt composer: the draft (the live transcript while dictating), the
// dictation status line and its error, Dictate, and Send. Its own controls stop
// dictation first, so nothing half-heard is sent.

#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

class VoicePromptView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoicePromptView)

public:
    explicit VoicePromptView(QuillmoorStore& store, QWidget* parent = nullptr);

    QPlainTextEdit* draft() const { return m_draft; }
    QuillmoorButton* dictateButton() const { return m_dictate; }
    QuillmoorButton* sendButton() const { return m_send; }
    QString statusText() const;
    QString errorText() const;

    void refresh();

private:
    void send();

    QuillmoorStore& m_store;
    QPlainTextEdit* m_draft;
    QLabel* m_status;
    QLabel* m_error;
    QLabel* m_promptStatus;
    QuillmoorButton* m_dictate;
    QuillmoorButton* m_send;
    bool m_updating = false;
};

}  // namespace quillmoor
