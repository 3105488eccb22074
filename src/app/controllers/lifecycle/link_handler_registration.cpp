#include "app/controllers/lifecycle/link_handler_registration.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/platform/desktop_entry.h"
#include "app/platform/shell_logging.h"
#include "app/platform/process_runner.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor::LinkHandlerRegistration {

namespace {

// Given to the query and to the change separately, not shared between them.
constexpr double kMimeBound = 5;  // seconds
const QString kEntryName = QStringLiteral("quillmoor.desktop");
const QString kScheme = QStringLiteral("x-scheme-handler/quillmoor");

}  // namespace

QString entryPath() {
    return paths::xdgDataHome() + QStringLiteral("/applications/") + kEntryName;
}

bool writeEntry(const QString& programPath) {
    const QString path = entryPath();
    // The comparison below reads one byte more than wanted: a file of 301 bytes that begins with
    // the 300 wanted ones then compares unequal and is written again.
    const QByteArray wanted = DesktopEntry::linkHandler(programPath);
    // Read without waiting on a FIFO or following a link; such an entry is then refused by the write.
    if (PrivateFiles::readHead(path, wanted.size() + 1) == wanted)
        return true;
    // The result is not checked here, as a directory that could not be made shows up as a failed
    // write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (PrivateFiles::write(wanted, path))
        return true;
    qCWarning(lcApp, "Could not write the link handler entry %s", qUtf8Printable(path));
    return false;
}

void ensure(const QString& programPath, QObject* context) {
    if (!writeEntry(programPath))
        return;
    ProcessRunner::run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), kScheme},
                       kMimeBound, context, [context](const ProcessRunner::Result& result) {
                           if (!result.started) {
                               qCInfo(lcApp, "xdg-mime is not installed; quillmoor:// links are not registered");
                               return;
                           }
                           // The output is trimmed because a trailing newline would make the names
                           // differ and set the default again on each call.
                           if (result.exitCode == 0 && QString::fromUtf8(result.output).trimmed() == kEntryName)
                               return;
                           ProcessRunner::run(QStringLiteral("xdg-mime"),
                                              {QStringLiteral("default"), kEntryName, kScheme}, kMimeBound, context,
                                              [](const ProcessRunner::Result& made) {
                                                  if (!made.started || made.timedOut || made.exitCode != 0)
                                                      qCWarning(lcApp, "Could not make Quillmoor the handler of "
                                                                       "quillmoor:// links");
                                              });
                       });
}

}  // namespace quillmoor::LinkHandlerRegistration
