#pragma once

// Where quick notes are filed on Linux: each note becomes a UTF-8 HTML document, named
// after its title, in a folder of "Notes" in the user's documents. A note is never
// written over: it takes the first free name ("Plan.html", "Plan 2.html", …). Folders
// are owner-only, files 0600; the writing runs on a worker thread.

#include <functional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/notes/quick_notes.h"

namespace quillmoor {

class NotesSink : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesSink)

public:
    static constexpr qsizetype nameBytes = 200;  // UTF-8 bytes of a file or folder name before its ending
    static constexpr int nameAttempts = 10'000;  // numbered names tried before giving up

    // `root` holds the notes folders; by default <XDG documents>/Notes.
    explicit NotesSink(QString root = defaultRoot(), QObject* parent = nullptr);
    ~NotesSink() override = default;

    static QString defaultRoot();
    const QString& root() const { return m_root; }

    // Files `note` into `folder` off the main thread; `done` gets, on this object's thread,
    // whether the file was written. Virtual so tests can stand in for the disk.
    virtual void file(const QuickNote& note, const QString& folder, std::function<void(bool)> done);
    // Opens the folder notes go to in the file manager (made first when missing).
    virtual bool openFolder(const QString& folder);

    // A user's text as one name inside its folder: "/" and NUL become "-", "." and ".."
    // (and nothing) become "Quillmoor", leading dots become "-" (never a hidden name), and
    // it is cut at a character boundary to 200 bytes ("Quillmoor" when not even its first
    // character fits).
    static QString safeName(const QString& text);
    // <root>/<safe folder name>.
    static QString folderPath(const QString& root, const QString& folder);
    // The document of a note: its title, then its HTML body.
    static QByteArray document(const QuickNote& note);
    // Writes the note as a new file in <root>/<folder> and returns its path; empty on failure.
    static QString write(const QString& root, const QuickNote& note, const QString& folder);

private:
    QString m_root;
};

}  // namespace quillmoor
