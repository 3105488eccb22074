#include "app/sources/run_monitor.h"

#include <unistd.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSysInfo>

#include "app/shell/login_item.h"
#include "app/shell/shell_logging.h"
#include "core/foundation/private_files.h"
#include "core/foundation/paths.h"

namespace quillmoor {

namespace {

double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The boot time from /proc/stat ("btime <seconds>"); 0 when it cannot be read.
qint64 bootTime() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            const qint64 value = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? value : 0;
        }
    }
    return 0;
}

// The kernel release as "major.minor.patch".
QString osVersion() {
    const auto found = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"))
                           .match(QSysInfo::kernelVersion());
    if (!found.hasMatch())
        return QStringLiteral("0.0.0");
    const QString patch = found.captured(3).isEmpty() ? QStringLiteral("0") : found.captured(3);
    return found.captured(1) + QLatin1Char('.') + found.captured(2) + QLatin1Char('.') + patch;
}

}  // namespace

RunMonitor::RunMonitor() {
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        m_record.heartbeat = nowSeconds();
        write();
    });
}

RunMonitor& RunMonitor::shared() {
    static RunMonitor* monitor = new RunMonitor();
    return *monitor;
}

void RunMonitor::start() {
    // Once per run; a start after a stop (tests) begins a new record.
    if (m_running)
        return;
    m_running = true;
    LoginItem::shared().refresh();
    LoginItem::shared().backfillChoice();

    const QString file = AppRun::path(paths::home());
    std::optional<QByteArray> bytes;
    if (QFile previous(file); previous.open(QIODevice::ReadOnly))
        bytes = previous.readAll();
    const qint64 boot = bootTime();
    const double now = nowSeconds();
    const QString version = osVersion();
    m_findings = AppRun::findings(AppRun::decode(bytes), boot, now, version);
    for (const auto& finding : m_findings) {
        if (const auto* crash = std::get_if<AppRun::Finding::Crashed>(&finding.value))
            qCWarning(lcRunMonitor, "The previous run ended unexpectedly; unwatched for %.0f s", crash->unwatched);
        else if (const auto* update = std::get_if<AppRun::Finding::MacOSUpdated>(&finding.value))
            qCInfo(lcRunMonitor, "The system was updated from %s to %s", qUtf8Printable(update->from),
                   qUtf8Printable(update->to));
    }

    // What an interrupted write of the record left behind goes before this run's first.
    PrivateFiles::sweepLeftovers(file);
    m_record = AppRun::started(qint32(::getpid()), boot, now, version, true);
    write();
    m_heartbeat.setInterval(int(AppRun::heartbeatInterval * 1000));
    m_heartbeat.setTimerType(Qt::VeryCoarseTimer);
    m_heartbeat.start();
}

void RunMonitor::stop() {
    if (!m_running)
        return;
    m_running = false;
    m_heartbeat.stop();
    m_record.heartbeat = nowSeconds();
    m_record.exit = AppRun::Exit::quit;
    write();
}

void RunMonitor::write() {
    const QByteArray bytes = m_record.encoded();
    if (bytes.isEmpty())
        return;
    const QString file = AppRun::path(paths::home());
    // Owner-only folder and file, written atomically, like every file the app keeps.
    PrivateFiles::makePrivateFolder(QFileInfo(file).absolutePath());
    PrivateFiles::write(bytes, file);
}

}  // namespace quillmoor
