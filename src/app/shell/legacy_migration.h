#pragma once

// The one-time move from the product's former name, Corvane: its preferences and its
// support folder are copied to the current names before anything reads them.

#include <QtCore/QString>

namespace quillmoor {

class Preferences;

namespace LegacyMigration {

inline constexpr char kMigratedKey[] = "migratedFromCorvane";
inline constexpr char kNotesFolderKey[] = "notesFolder";
inline constexpr char kLegacyDomain[] = "app.corvane.notch";

// Where the old and new data live on Linux.
struct Locations {
    QString legacyPreferences;  // the old domain's settings file
    QString legacySupport;      // <data home>/Corvane
    QString support;            // <data home>/Quillmoor

    // Computed from HOME and the XDG variables now.
    static Locations current();
};

// Runs until it has once completed: copies old preferences that the app has no value
// for, then the old support folder. A failed folder copy leaves the flag unset, so the
// next start tries again.
void migrateFromCorvane(Preferences& defaults, const Locations& locations = Locations::current());

}  // namespace LegacyMigration
}  // namespace quillmoor
