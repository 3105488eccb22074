/*
 * Holds one quick-note draft in memory, writes it to the preferences after a pause in typing, and
 * hands a copy to the sink when the user sends it. Construction loads the stored notes, or holds
 * on to the raw value when it doesn't decode. Each edit re-arms one delayed save, which ends in
 * `persist()`, as does the sink's answer to a send. `persist()` moves an undecodable value aside
 * before it overwrites the key.
 */
#include "app/controllers/notes/notes_controller.h"

#include <algorithm>

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUuid>

#include "app/platform/notes_sink.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/json.h"
#include "core/foundation/text.h"
#include "core/foundation/wall_clock_timer.h"

Q_LOGGING_CATEGORY(lcNotesController, "app.quillmoor.Notes")

namespace quillmoor {

// `defaults` is held by reference, so it must outlive the controller.
NotesController::NotesController(Preferences& defaults, std::shared_ptr<NotesSink> sink,
                                 std::shared_ptr<TimerSource> timers, Clock clock, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_sink(sink ? std::move(sink) : std::make_shared<NotesSink>()),
      m_timers(timers ? std::move(timers) : std::make_shared<BootTimerSource>()),
      m_clock(clock ? std::move(clock) : Clock(&WallClockTimer::now)),
      m_folder(defaults.string(QString::fromLatin1(folderKey)).value_or(defaultFolder())) {
    const QString key = QString::fromLatin1(notesKey);
    if (!defaults.contains(key))
        return;
    std::optional<QuickNotes> decoded;
    if (const std::optional<QByteArray> data = defaults.data(key)) {
        if (auto notes = json::decode<QuickNotes>(*data, json::KeyStyle::Exact))
            decoded = std::move(*notes);
    }
    // A value that isn't bytes at all ends up here too, as `decoded` is then still empty.
    if (decoded)
        m_notes = std::move(*decoded);
    else
        m_unreadable = defaults.value(key);
}

NotesController::~NotesController() = default;

QString NotesController::defaultFolder() {
    return QStringLiteral("Quillmoor");
}

void NotesController::setNotes(QuickNotes notes) {
    if (notes == m_notes)
        return;
    m_notes = std::move(notes);
    Q_EMIT changed();
}

void NotesController::setDraft(const QString& text) {
    const QString kept = firstGraphemes(text, QuickNotes::maximumLength);
    const bool differs = kept != m_notes.draft;
    m_notes.draft = kept;
    // Comes after the draft is stored, because clearing a status emits `changed()` and listeners
    // must already see the new text.
    setStatus(std::nullopt);
    // A pause saves the draft 0.8 s later; steady typing is saved all the same, at most
    // longestDraftWait after its first unsaved key.
    const double at = m_clock();
    // No pending save means nothing is unsaved, so this edit starts the two-second limit.
    if (!m_draftSave)
        m_unsavedSince = at;
    // With the first unsaved edit at 10.0, one at 10.4 waits the full 0.8 s (1.6 s are left), but
    // one at 11.5 waits only 0.5 s.
    const double wait = std::clamp(m_unsavedSince + longestDraftWait - at, 0.0, saveDelay);
    QPointer<NotesController> self(this);
    m_draftSave = m_timers->after(wait, [self] {
        if (self)
            self->persist();
    });
    if (differs)
        Q_EMIT changed();
}

void NotesController::setFolder(const QString& folder) {
    // Written before the comparison: `m_folder` may hold the default while the key is still
    // absent.
    m_defaults.setValue(folderKey, folder);
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT changed();
}

QString NotesController::folderName() const {
    return m_folder.trimmed().isEmpty() ? defaultFolder() : m_folder;
}

QString NotesController::savedLine(const QString& folder) {
    return QStringLiteral("Saved to Notes \u00B7 ") + folder;
}

QString NotesController::failureLine() {
    return QStringLiteral("Notes didn\u2019t save this note. Your draft is still here.");
}

void NotesController::setSending(bool sending) {
    if (sending == m_sending)
        return;
    m_sending = sending;
    Q_EMIT changed();
}

void NotesController::setStatus(std::optional<QString> status) {
    if (status == m_status)
        return;
    m_status = std::move(status);
    Q_EMIT changed();
}

void NotesController::send() {
    if (!m_notes.canSend() || m_sending)
        return;
    QuickNote note;
    note.id = QUuid::createUuid();
    note.text = m_notes.draft;
    note.createdAt = m_clock();
    const QString folder = folderName();
    // Set before anything is emitted or filed, so a listener that calls `send()` again is turned
    // away.
    m_sending = true;
    m_status.reset();
    Q_EMIT changed();
    // "Saving…" lasts until the write itself answers: there is no time-out that could
    // call a note failed and leave it to be filed twice.
    QPointer<NotesController> self(this);
    m_sink->file(note, folder, [self, note, folder](bool saved) {
        if (!self)
            return;
        self->m_sending = false;
        if (saved) {
            self->m_notes.recordSent(note, self->m_clock());
            // Passes the text that was sent, not the current draft, which may have been edited
            // while the sink worked.
            self->m_notes.clearSent(note.text);
            self->m_status = savedLine(folder);
        } else {
            self->m_status = failureLine();
        }
        Q_EMIT self->changed();
        self->persist();
    });
}

void NotesController::persist() {
    // Also ends the current typing window: the next edit starts a new one.
    m_draftSave.reset();
    if (m_unreadable) {
        // Kept under the first free name, so an earlier set aside is not replaced either.
        PreferenceKey aside = PreferenceKey(unreadableKey);
        // Stops at a name that is free or already holds this same value, so an identical copy
        // isn't stored twice.
        for (int n = 2; m_defaults.contains(aside) && m_defaults.value(aside) != *m_unreadable; ++n)
            aside = PreferenceKey(unreadableKey).numbered(n);
        m_defaults.setValue(aside, *m_unreadable);
        m_unreadable.reset();
        qCWarning(lcNotesController) << "Stored notes that could not be read were kept under" << aside.text();
    }
    m_defaults.setData(notesKey, json::toBytes(m_notes.toJson()));
}

void NotesController::openNotes() {
    m_sink->openFolder(folderName());
}

}  // namespace quillmoor

#include "moc_notes_controller.cpp"
