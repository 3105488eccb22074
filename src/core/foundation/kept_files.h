#pragma once

// How the saves of the files that keep what the user made went (clipboard history,
// shelf, activity, preferences), for the places the user looks: a save that failed is
// known here from that moment until a save of the same file succeeds, and an entry that
// was put in place of such a file (a link, a FIFO) and set aside is told for the run.
// Any thread may record; the observer hears of every change.

#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/private_files.h"

namespace quillmoor::KeptFiles {

struct Failure {
    QString file;
    PrivateFiles::WriteCheck why;
    // What it holds is more than its file may hold (what the user pinned, past the cap),
    // so no retry can save it until the user takes some away.
    bool tooLarge = false;
    bool operator==(const Failure&) const = default;
};

struct SetAside {
    QString file;
    QString aside;  // where the odd entry went
    bool operator==(const SetAside&) const = default;
};

// Writes a file only the app writes, atomically and owner-only: an odd entry at its name
// (a link, FIFO, device, folder) is set aside unopened first and told. The outcome is
// recorded; false when nothing was written.
bool write(const QByteArray& bytes, const QString& path);

// For files with their own writer: the outcome of a save of `path`.
void recordSaved(const QString& path);
void recordFailed(const QString& path);
void recordFailed(const QString& path, const PrivateFiles::WriteCheck& why);
void recordTooLarge(const QString& path);
void recordSetAside(const QString& path, const QString& aside);

// The files whose last save failed, oldest failure first.
QList<Failure> failures();
bool failed(const QString& path);
// The odd entries set aside this run.
QList<SetAside> setAside();

// Called (on the thread that recorded) after every change of the failures or notices.
void setObserver(std::function<void()> observer);

// Forgets everything recorded (for tests).
void reset();

}  // namespace quillmoor::KeptFiles
