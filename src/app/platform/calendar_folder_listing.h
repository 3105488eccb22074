#pragma once

// The .ics names of the calendar folder, walked off the GUI thread. Only the first few
// names are ever read, so only those are kept while the folder is walked: a folder of a
// hundred thousand files costs the walk's time, not a list of its names.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

struct CalendarFolderListing {
    enum class Kind : quint8 { missing, link, folder };

    // What tells one state of the folder's list of names from another: its device, inode
    // and modification time. `settled` says the time lies far enough back that a change
    // within the same tick of the file system's clock cannot have been missed.
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modified = 0;  // ns since 1970
        bool settled = false;
        bool sameFolder(const Stamp& other) const {
            return device == other.device && inode == other.inode && modified == other.modified;
        }
    };

    Kind kind = Kind::missing;
    QStringList names;   // the first `limit` .ics names, in name order
    qsizetype more = 0;  // .ics names past those
    Stamp stamp;

    // The folder's stamp now; none when it is not a folder (a link to one is not).
    static std::optional<Stamp> stampOf(const QString& folder);
    // Walks `folder` (never through a link), keeping the first `limit` names that end in
    // ".ics" in any case, of anything but a folder; links and odd files are kept too, so
    // that their skipping can be told.
    static CalendarFolderListing list(const QString& folder, int limit);
};

}  // namespace quillmoor
