/*
 * Defines the log categories the header declares, one definition each for the whole program; the
 * quoted names are what logging filter rules match.
 */
#include "app/platform/shell_logging.h"

namespace quillmoor {

Q_LOGGING_CATEGORY(lcApp, "app.quillmoor.App")
Q_LOGGING_CATEGORY(lcWatchdog, "app.quillmoor.Watchdog")
Q_LOGGING_CATEGORY(lcMigration, "app.quillmoor.Migration")
Q_LOGGING_CATEGORY(lcUpdates, "app.quillmoor.Updates")
Q_LOGGING_CATEGORY(lcRunMonitor, "app.quillmoor.RunMonitor")
Q_LOGGING_CATEGORY(lcLoginItem, "app.quillmoor.LoginItem")
Q_LOGGING_CATEGORY(lcHotKey, "app.quillmoor.HotKey")

}  // namespace quillmoor
