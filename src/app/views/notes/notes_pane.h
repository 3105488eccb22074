#pragma once

// The Notes module's pane: a plain-text scratch pad whose draft "Save to Notes" files
// as a new note (the first line its title), where notes go and how the last send went,
// and the folder to open. The controller holds the draft and does the filing.

#include <QtWidgets/QWidget>

#include "app/ui/curtain_views.h"
#include "app/ui/pane_chrome.h"

class QLabel;
class QPlainTextEdit;

namespace quillmoor {

class NotesController;
class QuillmoorButton;

class NotesPane : public QWidget {
    Q_OBJECT

public:
    explicit NotesPane(NotesController& notes, QWidget* parent = nullptr);

    PaneHeader* header() const { return m_header; }
    QPlainTextEdit* editor() const { return m_editor; }
    QuillmoorButton* sendButton() const { return m_send; }
    QLabel* lastLine() const { return m_last; }

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void editorEdited();
    void sendIfAllowed();

    NotesController& m_notes;
    PaneHeader* m_header = nullptr;
    CurtainNotice* m_notice = nullptr;
    QWidget* m_surface = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QuillmoorButton* m_send = nullptr;
    QLabel* m_last = nullptr;
    bool m_syncing = false;
    PaneCurtain m_curtain{this, CurtainPane::notes};
};

}  // namespace quillmoor
