#pragma once

// Entries a hostile or careless hand puts where the app expects one of its own regular
// files: each made at a path, with the file type it leaves there.

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor::testing {

struct OddEntry {
    const char* kind;
    // 0 once the entry is in place.
    std::function<int()> make;
    mode_t type;
};

// A FIFO, a link to `elsewhere` and a folder, each at `path`.
inline QList<OddEntry> oddEntries(const QString& path, const QString& elsewhere) {
    const QByteArray name = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(elsewhere);
    return {
        {"fifo", [name] { return ::mkfifo(name.constData(), 0600); }, S_IFIFO},
        {"link", [name, target] { return ::symlink(target.constData(), name.constData()); }, S_IFLNK},
        {"folder", [name] { return ::mkdir(name.constData(), 0700); }, S_IFDIR},
    };
}

}  // namespace quillmoor::testing
