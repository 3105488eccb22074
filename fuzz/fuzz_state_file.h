#pragma once

// The agent-state file written into a fuzz target's folder the way the app writes it.

#include <cstdio>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include "fuzz_check.h"

namespace quillmoor::fuzz {

// Replaces the state file the way the app does, under a new inode.
inline void replaceState(const QString& folder, const QByteArray& bytes) {
    const QString path = folder + QStringLiteral("/agent-state.json");
    QFile file(path + QStringLiteral(".tmp"));
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
    file.close();
    require(std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

}  // namespace quillmoor::fuzz
