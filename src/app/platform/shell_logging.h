#pragma once

// The app shell's log categories, named app.quillmoor.<Category>.

#include <QtCore/QLoggingCategory>

namespace quillmoor {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcWatchdog)
Q_DECLARE_LOGGING_CATEGORY(lcMigration)
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
Q_DECLARE_LOGGING_CATEGORY(lcRunMonitor)
Q_DECLARE_LOGGING_CATEGORY(lcLoginItem)
Q_DECLARE_LOGGING_CATEGORY(lcHotKey)

}  // namespace quillmoor
