#include "app/shell/legacy_migration.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

#include "app/shell/legacy_folder_import.h"
#include "app/platform/shell_logging.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"

namespace quillmoor::LegacyMigration {

Locations Locations::current() {
    return Locations{
        paths::preferencesFile(QString::fromLatin1(kLegacyDomain)),
        QDir(paths::xdgDataHome()).filePath(QStringLiteral("Corvane")),
        paths::supportDirectory(),
    };
}

void migrateFromCorvane(Preferences& defaults, const Locations& locations) {
    const QString migratedKey = QString::fromLatin1(kMigratedKey);
    if (defaults.boolean(migratedKey).value_or(false))
        return;

    const bool legacyPreferences = QFileInfo(locations.legacyPreferences).isFile();
    if (legacyPreferences) {
        // Read as a whole and never changed: the old file stays as it was.
        const QSettings legacy(locations.legacyPreferences, QSettings::IniFormat);
        const QStringList keys = legacy.allKeys();
        for (const QString& key : keys) {
            // Only what this app stores is taken over; the old app's other keys stay in its file.
            const std::optional<PreferenceKey> known = PreferenceKey::declared(key);
            if (known && !defaults.contains(key))
                defaults.setValue(*known, legacy.value(key));
        }
        const QString notesKey = QString::fromLatin1(kNotesFolderKey);
        if (defaults.string(notesKey) == QStringLiteral("Corvane"))
            defaults.setValue(kNotesFolderKey, QStringLiteral("Quillmoor"));
        qCInfo(lcMigration, "Copied %ld Corvane preferences", long(keys.size()));
    }

    if (const auto copied = LegacyFolderImport::copy(locations.legacySupport, locations.support); !copied) {
        qCWarning(lcMigration, "Corvane data copy failed; will retry next launch: %s",
                  qUtf8Printable(copied.error()));
        defaults.sync();
        return;
    }
    defaults.setValue(kMigratedKey, true);
    // What was copied is kept at once; a fresh home's flag alone is written with the
    // launch's other first changes.
    if (legacyPreferences || QFileInfo::exists(locations.legacySupport))
        defaults.sync();
}

}  // namespace quillmoor::LegacyMigration
