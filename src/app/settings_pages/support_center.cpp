/*
 * Collects facts about the app and the machine into a plain-text problem report and publishes it
 * as a draft. startReport() takes a Sources value on the calling thread, a pool worker turns it
 * into text through report(), and the result is queued back to the application's thread, where
 * setDraft() stores it and signals the change. Most facts are reached through callables in
 * Sources, so those reads happen on the worker. The file readers treat a missing or non-regular
 * file as no answer rather than as an error.
 */
#include "app/settings_pages/support_center.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtGui/QAction>

#include "app/platform/background_pool.h"
#include "app/platform/machine_model.h"
#include "app/store/quillmoor_store.h"
#include "app/controllers/updates/update_controller.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"

#ifndef QUILLMOOR_SUPPORT_ADDRESS
#define QUILLMOOR_SUPPORT_ADDRESS "support@quillmoor.app"
#endif

namespace quillmoor {

namespace {

// A small file of the system's (not user-writable, and possibly a link): followed, but
// still opened without waiting on a FIFO or device, checked as a regular file and capped.
std::optional<QByteArray> systemFileText(const QString& path) {
    constexpr qint64 limit = 16 * 1024;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat status{};
    QByteArray bytes;
    // The check uses the open descriptor, not the path, so the file checked is the file read. The
    // size is tested again in the loop, because a file can grow or report less than it yields.
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit;
    while (ok) {
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the file and counts as success; a negative result is a real error
            // and discards what was read so far.
            ok = got == 0;
            break;
        }
        bytes.append(buffer, got);
        // The limit is 16384 bytes: four full buffers of 4096 still pass, one byte more fails the
        // whole read.
        ok = bytes.size() <= limit;
    }
    ::close(fd);
    return ok ? std::optional(bytes) : std::nullopt;
}

}  // namespace

// Created on first use and owned by the application object, which deletes it on its own
// destruction. The application must therefore exist before the first call, and nothing may call
// this after it is gone.
SupportCenter& SupportCenter::shared() {
    static SupportCenter* center = new SupportCenter(QCoreApplication::instance());
    return *center;
}

QString SupportCenter::address() {
    return QStringLiteral(QUILLMOOR_SUPPORT_ADDRESS);
}

SupportCenter::SupportCenter(QObject* parent) : QObject(parent) {}

SupportCenter::Sources SupportCenter::Sources::live(const MachineModel::FileReader& dmi) {
    Sources sources;
    const AppBuild build = UpdateController::runningBuild();
    // Version 2.1 with build 340 gives "2.1 (340)".
    sources.appVersion = build.version + QStringLiteral(" (") + build.build + u')';
    sources.hangsLogPath = QDir(paths::supportDirectory()).filePath(QStringLiteral("hangs.log"));
    // Makes its own Preferences inside the call, because report() runs this on the worker and the
    // object is then not shared between threads.
    sources.removal = [] {
        Preferences defaults;
        return RemovalFeedback::load(defaults);
    };
    sources.systemVersion = [] { return SupportCenter::systemVersion(); };
    // Firmware placeholders dropped, control characters folded, each field capped.
    sources.model = [dmi] { return MachineModel::read(dmi); };
    return sources;
}

void SupportCenter::setDraft(std::optional<QString> draft) {
    if (draft == m_draft)
        return;
    // Stored before the signal, so a slot that reads draft() sees the new value.
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
}

QAction* SupportCenter::menuItem(QuillmoorStore& store, QObject* parent) {
    // Kept as a weak pointer: if the store is gone by the time of the click, reportProblem() skips
    // opening Settings and still starts the report.
    m_store = &store;
    //: Status menu item that starts a problem report.
    auto* action = new QAction(QCoreApplication::translate("Quillmoor", "Report a problem…"), parent);
    connect(action, &QAction::triggered, this, &SupportCenter::reportProblem);
    return action;
}

void SupportCenter::reportProblem() {
    if (m_store)
        m_store->requestSettings(QuillmoorSettingsPage::general);
    startReport();
}

void SupportCenter::startReport() {
    // Read on the main thread; the gathering runs on a worker and hands back a value.
    Sources facts = sources();
    // Tested only in the queued call on the application's thread, so a centre deleted during the
    // gathering just loses its result. The worker itself uses nothing but its own copy of the
    // facts.
    QPointer<SupportCenter> self(this);
    BackgroundPools::settings().start([self, facts = std::move(facts)] {
        QString body = report(facts).body();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, body = std::move(body)] {
                if (self)
                    self->setDraft(body);
            },
            Qt::QueuedConnection);
    });
}

// Each callable may be empty: the system then stays blank, the model reads "unknown" and there is
// no removal reason.
ProblemReport SupportCenter::report(const Sources& sources) {
    const QString system = sources.systemVersion ? sources.systemVersion() : QString();
    const QString model = sources.model ? sources.model() : QStringLiteral("unknown");
    std::optional<RemovalFeedback> removal = sources.removal ? sources.removal() : std::nullopt;
    return ProblemReport(sources.appVersion, system, model, tail(sources.hangsLogPath), std::move(removal));
}

std::optional<QString> SupportCenter::tail(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // O_NOFOLLOW refuses a log path that ends in a link, and O_NONBLOCK keeps the open from
    // waiting on a FIFO.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<QString> result;
    struct stat info{};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t length = info.st_size;
        // A log of 100000 bytes is read from offset 34464; one shorter than the cap is read from
        // 0.
        const off_t start = length >= kTailBytes ? length - kTailBytes : 0;
        QByteArray bytes(static_cast<qsizetype>(kTailBytes), Qt::Uninitialized);
        qsizetype filled = 0;
        // Never more than the last 64 KiB, even when the file grows meanwhile.
        while (filled < bytes.size()) {
            const ssize_t got = ::pread(descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled),
                                        start + filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            filled += got;
        }
        // Cuts the buffer to what arrived, which drops its uninitialized rest when the file is
        // short or a read ends early.
        bytes.truncate(filled);
        if (!bytes.isEmpty()) {
            // Decoding is strict: one invalid sequence leaves the result empty instead of giving
            // text with replacement characters.
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                result = std::move(text);
        }
    }
    ::close(descriptor);
    return result;
}

QString SupportCenter::systemVersion() {
    return systemVersion(QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release"));
}

QString SupportCenter::systemVersion(const QString& release, const QString& fallback) {
    QString name;
    // os-release(5): /etc/os-release, often a link into /usr/lib, else /usr/lib/os-release.
    // System files are not the user's to change, so a link is followed here.
    std::optional<QByteArray> bytes = systemFileText(release);
    if (!bytes)
        bytes = systemFileText(fallback);
    const QString releaseText = bytes ? QString::fromUtf8(*bytes) : QString();
    for (const QString& line : releaseText.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("PRETTY_NAME=")))
            continue;
        // The key with its equals sign is 12 characters long. PRETTY_NAME="Example 1" becomes
        // Example 1; quotes are removed only as a matching pair. The loop does not stop at a
        // match, so the last such line wins.
        name = line.mid(12).trimmed();
        if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') && name.back() == name.front())
            name = name.mid(1, name.size() - 2);
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    // Adds the kernel release, as in "Example 1 (6.1.0)". If uname fails, the name stands alone.
    struct utsname system{};
    if (::uname(&system) == 0)
        name += QStringLiteral(" (") + QString::fromUtf8(system.release) + u')';
    return name;
}

}  // namespace quillmoor

#include "moc_support_center.cpp"
