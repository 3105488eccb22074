#include "core/foundation/preferences.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

namespace {

// QSettings guards its writes with "<file>.lock", and QLockFile takes a lock file whose
// owner it cannot read (an empty file left by a kill) as held until it is 30 s old. Every
// live holder keeps an flock on that file, so a lock file nobody holds, naming no live
// process of this machine, is abandoned: it goes, and the next write does not wait.
void removeAbandonedLock(const QString& settingsFile) {
    const QByteArray name = QFile::encodeName(settingsFile + QStringLiteral(".lock"));
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    char buffer[512];
    ssize_t length = 0;
    while ((length = ::read(fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
    }
    const QList<QByteArray> lines = QByteArray(buffer, length > 0 ? qsizetype(length) : 0).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    char host[256] = {};
    const bool thisMachine = lines.size() < 3 || lines[2].isEmpty() ||
                             (::gethostname(host, sizeof host - 1) == 0 && lines[2] == QByteArray(host));
    const bool ownerAlive = ok && pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
    // Another machine's lock (a shared home) is left to QLockFile's own rules.
    if (thisMachine && !ownerAlive)
        ::unlink(name.constData());
    ::close(fd);
}

// Far beyond any preferences the app writes; a larger file is not one of them.
constexpr qint64 kPreferencesMaxBytes = 64 * 1024 * 1024;

}  // namespace

Preferences::Preferences(const QString& domain) {
    const QString file = paths::preferencesFile(domain);
    PrivateFiles::makePrivateFolder(QFileInfo(file).absolutePath());
    removeAbandonedLock(file);
    // The file may be the user's own link (a dotfiles manager's) to the user's own file:
    // it is read and written through. Anything QSettings cannot read (a FIFO it would wait
    // on for ever, a device, a folder, a dangling link, a file past the cap) is kept
    // aside, never opened, and a fresh file started.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto bytes = PrivateFiles::readUserFile(file, kPreferencesMaxBytes);
        if (bytes || bytes.error() == PrivateFiles::ReadFailure::missing) {
            m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
            m_settings->allKeys();  // QSettings parses, and finds a format error, on first use
            if (m_settings->status() == QSettings::NoError)
                return;
            // QSettings still holds every key it could read: they stay in use, and the
            // damaged file is copied aside before the first write replaces it.
            if (m_settings->status() == QSettings::FormatError && bytes) {
                m_damaged = *bytes;
                qWarning("The preferences file %s is damaged; the settings that could be read are kept",
                         qUtf8Printable(file));
                return;
            }
            m_settings.reset();
        }
        const std::optional<QString> aside = PrivateFiles::setAside(file);
        if (!aside)
            break;
        qWarning("The preferences file %s could not be read; it was set aside as %s", qUtf8Printable(file),
                 qUtf8Printable(*aside));
    }
    // Neither readable nor movable: settings last for this run only.
    qWarning("The preferences file %s cannot be used; settings are kept for this run only", qUtf8Printable(file));
}

void Preferences::keepDamagedCopy() {
    if (!m_damaged || !m_settings)
        return;
    const QString file = m_settings->fileName();
    const std::optional<QString> copy = PrivateFiles::keepCopyAside(*m_damaged, file);
    m_damaged.reset();
    if (copy) {
        qWarning("The damaged preferences file %s was copied to %s before it is rewritten", qUtf8Printable(file),
                 qUtf8Printable(*copy));
        m_rewritten = true;
        return;
    }
    // Without a copy the damaged file is never written over: settings last for this run.
    qWarning("No copy of the damaged preferences file %s could be kept; settings are kept for this run only",
             qUtf8Printable(file));
    for (const QString& key : m_settings->allKeys())
        m_memory.insert(key, m_settings->value(key));
    m_settings.reset();
}

Preferences Preferences::inMemory() {
    return Preferences(MemoryOnly{});
}

Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

Preferences::~Preferences() {
    sync();
}

bool Preferences::contains(const QString& key) const {
    return m_overrides.contains(key) || (m_settings ? m_settings->contains(key) : m_memory.contains(key));
}

QVariant Preferences::value(const QString& key) const {
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    return m_settings ? m_settings->value(key) : m_memory.value(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QString> Preferences::string(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The file format keeps no types: a stored flag reads back as "true"/"false".
    if (v.typeId() == QMetaType::QString) {
        if (v.toString() == QLatin1StringView("true"))
            return true;
        if (v.toString() == QLatin1StringView("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> Preferences::number(const QString& key) const {
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || !ok)
        return std::nullopt;
    return d;
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    keepDamagedCopy();
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_memory.insert(key, value);
}

void Preferences::remove(const QString& key) {
    keepDamagedCopy();
    if (m_settings)
        m_settings->remove(key);
    else
        m_memory.remove(key);
}

QStringList Preferences::keys() const {
    QStringList list = m_settings ? m_settings->allKeys() : m_memory.keys();
    for (auto it = m_overrides.constBegin(); it != m_overrides.constEnd(); ++it) {
        if (!list.contains(it.key()))
            list.append(it.key());
    }
    return list;
}

void Preferences::setOverride(const QString& key, const QVariant& value) {
    m_overrides.insert(key, value);
}

bool Preferences::sync() {
    if (!m_settings)
        return true;
    // QSettings writes through a temporary file renamed into place.
    removeAbandonedLock(m_settings->fileName());
    m_settings->sync();
    // Through a handle on the file itself: a link put at the name is never followed.
    const int fd = ::open(QFile::encodeName(m_settings->fileName()).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != 0600)
            ::fchmod(fd, 0600);
        ::close(fd);
    }
    // The read's format error stays in the status for good: once the damaged file has been
    // rewritten, a fresh read of it tells whether the write worked.
    if (m_rewritten) {
        m_rewritten = false;
        const QString file = m_settings->fileName();
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
        m_settings->allKeys();
    }
    if (m_damaged)
        return m_settings->status() == QSettings::FormatError;  // nothing written yet
    return m_settings->status() == QSettings::NoError;
}

QString Preferences::fileName() const {
    return m_settings ? m_settings->fileName() : QString();
}

}  // namespace quillmoor
