#pragma once

// The Notes module's controller as the module center drives it: a debounced draft save
// that the center flushes when it stops.

#include <functional>

#include <QtCore/QString>

#include "core/foundation/preferences.h"

namespace quillmoor {

class NotesController {
public:
    static constexpr char notesKey[] = "quickNotes";

    explicit NotesController(Preferences& defaults) : m_defaults(defaults) {}
    NotesController(const NotesController&) = delete;
    NotesController& operator=(const NotesController&) = delete;

    const QString& text() const { return m_text; }
    // Marks a save as pending; the pane's debounce or `persist` writes it.
    void edit(QString text) {
        m_text = std::move(text);
        m_draftSavePending = true;
    }
    bool draftSavePending() const { return m_draftSavePending; }
    // Cancels the pending save and writes the notes.
    void persist() {
        m_draftSavePending = false;
        m_defaults.setValue(QString::fromLatin1(notesKey), m_text);
    }

private:
    Preferences& m_defaults;
    QString m_text;
    bool m_draftSavePending = false;
};

}  // namespace quillmoor
