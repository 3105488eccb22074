#pragma once

// The Notes module's controller: the quick-note draft, saved to the preferences 0.8 s
// after the last edit (2 s after the first unsaved one while typing goes on), and filed through the notes sink as a new note in the chosen
// folder, with the outcome as one status line. Stored notes that no longer decode are
// kept aside under "quickNotesUnreadable" before anything replaces them.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/notes/quick_notes.h"

namespace quillmoor {

class NotesSink;

class NotesController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesController)

public:
    static constexpr char notesKey[] = "quickNotes";
    static constexpr char folderKey[] = "notesFolder";
    static constexpr char unreadableKey[] = "quickNotesUnreadable";
    static constexpr double saveDelay = 0.8;  // seconds after the last edit
    static constexpr double longestDraftWait = 2;  // seconds after the first unsaved edit

    using Clock = std::function<double()>;

    NotesController(Preferences& defaults, std::shared_ptr<NotesSink> sink = {}, std::shared_ptr<TimerSource> timers = {},
                    Clock clock = {}, QObject* parent = nullptr);
    ~NotesController() override;

    static QString defaultFolder();

    const QuickNotes& notes() const { return m_notes; }
    // Saves nothing by itself; the next save writes it.
    void setNotes(QuickNotes notes);
    const QString& draft() const { return m_notes.draft; }
    // Keeps the first 20,000 characters, clears the status and saves 0.8 s later.
    void setDraft(const QString& text);
    bool sending() const { return m_sending; }
    const std::optional<QString>& status() const { return m_status; }
    const QString& folder() const { return m_folder; }
    // Stored at once, also when unchanged.
    void setFolder(const QString& folder);
    // The folder notes go to: "Quillmoor" when the setting is blank, else as typed.
    QString folderName() const;
    // "Saved to Notes · <folder>".
    static QString savedLine(const QString& folder);
    static QString failureLine();

    // Files the draft; the outcome comes later on the main thread.
    void send();
    // Writes the notes now.
    void persist();
    bool draftSavePending() const { return m_draftSave != nullptr; }
    // Opens the folder notes go to.
    void openNotes();

Q_SIGNALS:
    void changed();

private:
    void setSending(bool sending);
    void setStatus(std::optional<QString> status);

    Preferences& m_defaults;
    std::shared_ptr<NotesSink> m_sink;
    std::shared_ptr<TimerSource> m_timers;
    Clock m_clock;
    QuickNotes m_notes;
    bool m_sending = false;
    std::optional<QString> m_status;
    QString m_folder;
    std::unique_ptr<TimerSource::Pending> m_draftSave;
    double m_unsavedSince = 0;  // the clock at the first edit the pending save writes
    // What "quickNotes" held when it did not decode, until it is kept aside.
    std::optional<QVariant> m_unreadable;
};

}  // namespace quillmoor
