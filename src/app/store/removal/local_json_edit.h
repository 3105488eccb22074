#pragma once

// The full removal's one way of changing another program's JSON file on this computer:
// refused when the file is no longer the text the user reviewed, backed up beside itself
// (owner-only, one backup of this form kept), written atomically with its own mode kept,
// and read back. The approvals helper's folder lock is held while checking and writing,
// so the helper and the app never write the same folder at once.

#include <chrono>
#include <expected>

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "app/controllers/removal/removal_failure.h"

namespace quillmoor {

struct LocalJSONEdit {
    // Larger files are never read and count as changed.
    static constexpr qint64 maximumBytes = 16777216;
    // How long another writer may hold the folder lock before the edit gives up.
    static constexpr std::chrono::milliseconds lockWait{10000};

    QString path;  // the real file, links already resolved
    QString original;
    QString updated;

    // Blocking file work: run off the main thread. `now` names the backup.
    std::expected<void, RemovalFailure> apply(const QDateTime& now = QDateTime::currentDateTime()) const;

    // "<file name>.quillmoor-backup-yyyyMMdd-HHmmss" in local time.
    static QString backupName(const QString& fileName, const QDateTime& now);
    // Whether `name` is a backup of `fileName` in this edit's own stamp form (the
    // helper's "…T…Z" backups are not).
    static bool isOwnBackup(const QString& name, const QString& fileName);

    bool operator==(const LocalJSONEdit&) const = default;
};

}  // namespace quillmoor
