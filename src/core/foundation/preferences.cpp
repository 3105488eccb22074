#include "core/foundation/preferences.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include "core/foundation/kept_files.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

// What the file was when last read or written, to tell a change by another hand.
struct PreferencesStamp {
    quint64 device = 0, inode = 0;
    qint64 size = -1, modified = 0;
    bool operator==(const PreferencesStamp&) const = default;
};

using PreferenceValues = QMap<QString, QVariant>;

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

// The problems met, per file, for the places the user looks.
struct PreferencesProblems {
    QMutex mutex;
    QHash<QString, Preferences::Problem> byFile;
    std::function<void()> observer;
};

// Never destroyed: a Preferences kept in a static may still write at exit.
PreferencesProblems& preferencesProblems() {
    static auto* problems = new PreferencesProblems;
    return *problems;
}

QString preferencesWhy(const PrivateFiles::WriteCheck& why) {
    switch (why.block) {
    case PrivateFiles::WriteBlock::full:
        return QStringLiteral("the disk is full");
    case PrivateFiles::WriteBlock::readOnly:
        return QStringLiteral("it is read-only");
    case PrivateFiles::WriteBlock::otherOwner:
        // The folder or the file: whichever is the other user's.
        return QStringLiteral("%1 belongs to %2").arg(why.path, why.owner);
    case PrivateFiles::WriteBlock::denied:
        return QStringLiteral("no permission");
    case PrivateFiles::WriteBlock::missing:
        return QStringLiteral("its folder is missing");
    case PrivateFiles::WriteBlock::none:
        break;
    }
    return QStringLiteral("the system refused");
}

// Records how reading or writing `file` went; the log and the observer hear only of a
// change, so a write failing at every change is said once.
void notePreferencesOutcome(const QString& file, const std::optional<Preferences::Problem>& problem) {
    std::function<void()> observer;
    {
        PreferencesProblems& problems = preferencesProblems();
        const QMutexLocker lock(&problems.mutex);
        const auto known = problems.byFile.constFind(file);
        if (known == problems.byFile.constEnd() ? !problem : (problem && *known == *problem))
            return;
        if (problem)
            problems.byFile.insert(file, *problem);
        else
            problems.byFile.remove(file);
        observer = problems.observer;
    }
    if (problem && problem->unread)
        qWarning("The preferences file %s cannot be read (%s): it is left as it is, and settings last for this run",
                 qUtf8Printable(file), qUtf8Printable(preferencesWhy(problem->why)));
    else if (problem)
        qWarning("The preferences could not be saved to %s (%s): they are kept for now, and saved at the next change",
                 qUtf8Printable(file), qUtf8Printable(preferencesWhy(problem->why)));
    else
        qInfo("The preferences are saved to %s again", qUtf8Printable(file));
    if (observer)
        observer();
}

// The file the preferences are written to: the file itself, or the user's own file that
// the user's link at its name leads to (checked as such when it was read).
QString preferencesTarget(const QString& file) {
    const QFileInfo info(file);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : file;
}

Preferences::Problem preferencesProblem(const QString& file, bool unread) {
    const QString target = preferencesTarget(file);
    return {file, unread, PrivateFiles::whyUnwritable(QFileInfo(target).absolutePath(), target)};
}

// Whether the name `file` holds what the preferences may be written to: nothing, a
// regular file, or the user's own link to a regular file of the user's.
bool usablePreferencesName(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0)
        return errno == ENOENT;
    if (S_ISREG(seen.st_mode))
        return true;
    struct stat target {};
    return S_ISLNK(seen.st_mode) && seen.st_uid == ::geteuid() && ::stat(name.constData(), &target) == 0 &&
           S_ISREG(target.st_mode) && target.st_uid == ::geteuid();
}

PreferencesStamp preferencesStamp(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return {};
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

struct ParsedPreferences {
    PreferenceValues values;
    QSettings::Status status = QSettings::NoError;
};

// QSettings' reading of the INI file at `path`: every key it could read, and whether it
// met a format error.
ParsedPreferences parsePreferences(const QString& path) {
    const QSettings settings(path, QSettings::IniFormat);
    ParsedPreferences parsed;
    for (const QString& key : settings.allKeys())
        parsed.values.insert(key, settings.value(key));
    parsed.status = settings.status();
    return parsed;
}

// The private scratch folders of preferencesText() beside `target`.
QString scratchPrefix(const QString& target) {
    const QFileInfo info(target);
    return u'.' + info.fileName() + QStringLiteral(".scratch-");
}

// Removes the scratch folders that a killed write left beside `target`: only ours (our
// name, owned by this user, not a link) and at least a minute old.
void sweepScratch(const QString& target) {
    const QDir folder = QFileInfo(target).absoluteDir();
    const QString prefix = scratchPrefix(target);
    const QFileInfoList found =
        folder.entryInfoList({prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : found) {
        if (entry.fileName().size() != prefix.size() + 6 || entry.ownerId() != ::geteuid() ||
            entry.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

// The INI text of `values`, as QSettings lays it out. QSettings writes it into a private
// scratch folder beside `target` (it can only write files, and the folder the file goes
// to is the one that must have room); a write it wrongly reports as done (Qt loses the
// error of the last flush on a full disk) is caught by reading the text back.
std::optional<QByteArray> preferencesText(const PreferenceValues& values, const QString& target) {
    if (values.isEmpty())
        return QByteArray();
    QTemporaryDir scratch(QFileInfo(target).absolutePath() + u'/' + scratchPrefix(target) + QStringLiteral("XXXXXX"));
    if (!scratch.isValid())
        return std::nullopt;
    const QString written = scratch.filePath(QStringLiteral("written"));
    {
        QSettings settings(written, QSettings::IniFormat);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return std::nullopt;
    }
    const auto bytes = PrivateFiles::read(written, kPreferencesMaxBytes);
    if (!bytes || !bytes->endsWith('\n'))
        return std::nullopt;
    // Under a name QSettings has never seen, so it parses the text itself: a text cut
    // short lacks keys.
    QFile check(scratch.filePath(QStringLiteral("checked")));
    if (!check.open(QIODevice::WriteOnly) || check.write(*bytes) != bytes->size() || !check.flush())
        return std::nullopt;
    check.close();
    const ParsedPreferences parsed = parsePreferences(check.fileName());
    if (parsed.status != QSettings::NoError || parsed.values.size() != values.size())
        return std::nullopt;
    return *bytes;
}

}  // namespace

// The values of one preferences file, shared by every Preferences of it in the process.
struct PreferencesFile {
    mutable QMutex mutex;
    QString file;  // empty: memory only
    PreferenceValues values;
    // Changes not yet written, laid over what another hand may have written meanwhile.
    PreferenceValues pendingSet;
    QSet<QString> pendingRemoved;
    PreferencesStamp stamp;                // the file as last read or written
    std::optional<QByteArray> damaged;     // a damaged file's bytes, until the first write
    bool unread = false;                   // the file could not be read
    bool memoryOnly = false;               // nothing is written (in memory, or no safe place)
    bool flushQueued = false;

    bool pending() const { return !pendingSet.isEmpty() || !pendingRemoved.isEmpty(); }

    // Reads the file, setting aside what cannot be parsed.
    void load();
    // Before the first write over a damaged file.
    void keepDamagedCopy();
    // Takes up what another hand wrote to the file, with the changes pending here on top.
    bool reread();
    // Writes the pending changes; false when that failed.
    bool save();
    // Writes from the event loop soon, as QSettings did after a change.
    void queueFlush(const std::shared_ptr<PreferencesFile>& self);
};

namespace {

// The files open in the process: one shared set of values per file.
struct PreferencesFiles {
    QMutex mutex;
    QHash<QString, std::weak_ptr<PreferencesFile>> byName;
};

PreferencesFiles& preferencesFiles() {
    static auto* files = new PreferencesFiles;
    return *files;
}

// The files whose flush waits for the end of a hold.
struct FlushHolds {
    QMutex mutex;
    int holds = 0;
    QList<std::weak_ptr<PreferencesFile>> waiting;
};

FlushHolds& flushHolds() {
    static auto* holds = new FlushHolds;
    return *holds;
}

// The files some Preferences still holds, taken out from under the registry's lock so
// that each is saved under its own lock alone.
QList<std::shared_ptr<PreferencesFile>> openPreferencesFiles() {
    QList<std::shared_ptr<PreferencesFile>> open;
    PreferencesFiles& files = preferencesFiles();
    const QMutexLocker lock(&files.mutex);
    for (const std::weak_ptr<PreferencesFile>& weak : std::as_const(files.byName)) {
        if (std::shared_ptr<PreferencesFile> file = weak.lock())
            open.append(std::move(file));
    }
    return open;
}

}  // namespace

void PreferencesFile::load() {
    PrivateFiles::makePrivateFolder(QFileInfo(file).absolutePath());
    removeAbandonedLock(file);
    PrivateFiles::sweepLeftovers(preferencesTarget(file));
    sweepScratch(preferencesTarget(file));
    // The file may be the user's own link (a dotfiles manager's) to the user's own file:
    // it is read and written through. Anything that is not a regular file (a FIFO that
    // would block for ever, a device, a folder, a dangling link) or is past the cap is
    // kept aside, never opened, and a fresh file started.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto bytes = PrivateFiles::readUserFile(file, kPreferencesMaxBytes);
        if (bytes || bytes.error() == PrivateFiles::ReadFailure::missing) {
            stamp = preferencesStamp(file);
            if (!bytes)
                return;
            ParsedPreferences parsed = parsePreferences(file);
            values = std::move(parsed.values);
            // Every key that could be read stays in use, and the damaged file is copied
            // aside before the first write replaces it.
            if (parsed.status == QSettings::FormatError) {
                damaged = *bytes;
                qWarning("The preferences file %s is damaged; the settings that could be read are kept",
                         qUtf8Printable(file));
            }
            return;
        }
        if (bytes.error() == PrivateFiles::ReadFailure::unreadable) {
            // Another user's file (an earlier run as root) or one without read permission
            // holds the user's settings: it stays as it is, never written over, and the
            // settings last for this run until it can be read again.
            unread = true;
            notePreferencesOutcome(file, preferencesProblem(file, true));
            return;
        }
        const std::optional<QString> aside = PrivateFiles::setAside(file);
        if (!aside)
            break;
        qWarning("The preferences file %s could not be read; it was set aside as %s", qUtf8Printable(file),
                 qUtf8Printable(*aside));
    }
    // Neither readable nor movable: settings last for this run only.
    memoryOnly = true;
    qWarning("The preferences file %s cannot be used; settings are kept for this run only", qUtf8Printable(file));
}

void PreferencesFile::keepDamagedCopy() {
    if (!damaged)
        return;
    const std::optional<QString> copy = PrivateFiles::keepCopyAside(*damaged, file);
    damaged.reset();
    if (!copy) {
        // Without a copy the damaged file is never written over: settings last for this run.
        qWarning("No copy of the damaged preferences file %s could be kept; settings are kept for this run only",
                 qUtf8Printable(file));
        memoryOnly = true;
        return;
    }
    qWarning("The damaged preferences file %s was copied to %s before it is rewritten", qUtf8Printable(file),
             qUtf8Printable(*copy));
    // What the damage made of the rest (junk keys and sections) stays in the copy only.
    for (auto it = values.begin(); it != values.end();) {
        if (isKnownPreferenceKey(it.key())) {
            pendingSet.insert(it.key(), it.value());
            ++it;
        } else {
            pendingRemoved.insert(it.key());
            it = values.erase(it);
        }
    }
}

bool PreferencesFile::reread() {
    const PreferencesStamp now = preferencesStamp(file);
    if (now == stamp)
        return true;
    const auto bytes = PrivateFiles::readUserFile(file, kPreferencesMaxBytes);
    if (!bytes) {
        if (bytes.error() != PrivateFiles::ReadFailure::unreadable)
            return true;  // gone, or something that holds no settings: ours are written in its place
        notePreferencesOutcome(file, preferencesProblem(file, true));
        return false;
    }
    ParsedPreferences parsed = parsePreferences(file);
    if (parsed.status == QSettings::FormatError)
        return true;  // a damaged file written by another hand is not taken up
    PreferenceValues read = std::move(parsed.values);
    // The changes made here are the newest.
    for (auto it = pendingSet.constBegin(); it != pendingSet.constEnd(); ++it)
        read.insert(it.key(), it.value());
    for (const QString& key : std::as_const(pendingRemoved))
        read.remove(key);
    values = std::move(read);
    stamp = now;
    return true;
}

bool PreferencesFile::save() {
    if (memoryOnly || damaged)
        return true;  // nothing is written (over a damaged file, nothing before a change)
    if (unread) {
        // Tried again at each change: once readable, the file is taken up with the changes
        // made meanwhile on top.
        const auto bytes = PrivateFiles::readUserFile(file, kPreferencesMaxBytes);
        if (!bytes && bytes.error() == PrivateFiles::ReadFailure::unreadable)
            return false;
        unread = false;
        stamp = {};
        qInfo("The preferences file %s can be read again; the changes made meanwhile are kept", qUtf8Printable(file));
        if (bytes) {
            ParsedPreferences parsed = parsePreferences(file);
            if (parsed.status != QSettings::FormatError) {
                if (!reread())
                    return false;
            } else {
                // A damaged file: the keys that could be read, the changes made meanwhile
                // on top, and a copy of it aside before it is written over.
                for (auto it = pendingSet.constBegin(); it != pendingSet.constEnd(); ++it)
                    parsed.values.insert(it.key(), it.value());
                for (const QString& key : std::as_const(pendingRemoved))
                    parsed.values.remove(key);
                values = std::move(parsed.values);
                stamp = preferencesStamp(file);
                damaged = *bytes;
                keepDamagedCopy();
                if (memoryOnly)
                    return true;  // no copy aside: the damaged file is not written over
            }
        }
    }
    // Nothing to write: what another hand wrote meanwhile is taken up by the next write.
    if (!pending())
        return true;
    if (!reread())
        return false;
    // Something put in the file's place since it was read (a FIFO, a dangling link, a link
    // to another user's file) holds no settings: it goes aside unopened, and a fresh file
    // is written.
    if (!usablePreferencesName(file)) {
        if (const std::optional<QString> aside = PrivateFiles::setAside(file)) {
            qWarning("The preferences file %s was not a file the settings can be written to; it was set aside as %s",
                     qUtf8Printable(file), qUtf8Printable(*aside));
            KeptFiles::recordSetAside(file, *aside);
        }
    }
    const QString target = preferencesTarget(file);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // A file another user left that this user may not write is kept as it is.
    bool saved = !exists || ::faccessat(AT_FDCWD, targetName.constData(), W_OK, AT_EACCESS) == 0;
    if (saved) {
        const std::optional<QByteArray> text = preferencesText(values, target);
        // The app's own file is owner-only; the user's file behind the user's link keeps
        // the mode the user gave it.
        const unsigned mode = target != file && exists ? unsigned(existing.st_mode & 07777) : 0600u;
        saved = text && PrivateFiles::writeWithMode(*text, target, mode);
    }
    if (!saved) {
        notePreferencesOutcome(file, preferencesProblem(file, false));
        return false;
    }
    pendingSet.clear();
    pendingRemoved.clear();
    stamp = preferencesStamp(file);
    notePreferencesOutcome(file, std::nullopt);
    return true;
}

void PreferencesFile::queueFlush(const std::shared_ptr<PreferencesFile>& self) {
    QCoreApplication* app = QCoreApplication::instance();
    if (flushQueued || memoryOnly || !app)
        return;
    flushQueued = true;
    {
        FlushHolds& holds = flushHolds();
        const QMutexLocker lock(&holds.mutex);
        if (holds.holds > 0) {
            holds.waiting.append(self);
            return;
        }
    }
    QMetaObject::invokeMethod(
        app,
        [weak = std::weak_ptr<PreferencesFile>(self)] {
            if (const std::shared_ptr<PreferencesFile> file = weak.lock()) {
                const QMutexLocker lock(&file->mutex);
                file->flushQueued = false;
                file->save();
            }
        },
        Qt::QueuedConnection);
}

Preferences::Preferences(const QString& domain) {
    const QString file = paths::preferencesFile(domain);
    PreferencesFiles& files = preferencesFiles();
    const QMutexLocker lock(&files.mutex);
    m_file = files.byName.value(file).lock();
    if (m_file) {
        // Another part of the app has the file open: its values are shared, with what
        // another hand wrote since taken up.
        const QMutexLocker fileLock(&m_file->mutex);
        if (!m_file->memoryOnly && !m_file->unread && !m_file->damaged)
            m_file->reread();
        return;
    }
    m_file = std::make_shared<PreferencesFile>();
    m_file->file = file;
    m_file->load();
    files.byName.insert(file, m_file);
}

Preferences::Preferences(std::shared_ptr<PreferencesFile> file) : m_file(std::move(file)) {}

Preferences Preferences::inMemory() {
    auto file = std::make_shared<PreferencesFile>();
    file->memoryOnly = true;
    return Preferences(std::move(file));
}

Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

Preferences::~Preferences() {
    if (m_file)
        sync();
}

bool Preferences::contains(const QString& key) const {
    if (m_overrides.contains(key))
        return true;
    if (!m_file)
        return false;
    const QMutexLocker lock(&m_file->mutex);
    return m_file->values.contains(key);
}

QVariant Preferences::value(const QString& key) const {
    if (const auto it = m_overrides.constFind(key); it != m_overrides.constEnd())
        return *it;
    if (!m_file)
        return {};
    const QMutexLocker lock(&m_file->mutex);
    return m_file->values.value(key);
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

void Preferences::setValue(PreferenceKey name, const QVariant& value) {
    if (!m_file)
        return;
    const QString key = name.text();
    const QMutexLocker lock(&m_file->mutex);
    m_file->keepDamagedCopy();
    m_file->values.insert(key, value);
    m_file->pendingSet.insert(key, value);
    m_file->pendingRemoved.remove(key);
    if (m_file->unread)
        m_file->save();  // tried again at each change
    else
        m_file->queueFlush(m_file);
}

void Preferences::remove(const QString& key) {
    if (!m_file)
        return;
    const QMutexLocker lock(&m_file->mutex);
    m_file->keepDamagedCopy();
    m_file->values.remove(key);
    m_file->pendingSet.remove(key);
    m_file->pendingRemoved.insert(key);
    if (m_file->unread)
        m_file->save();
    else
        m_file->queueFlush(m_file);
}

QStringList Preferences::keys() const {
    QStringList list;
    if (m_file) {
        const QMutexLocker lock(&m_file->mutex);
        list = m_file->values.keys();
    }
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
    if (!m_file)
        return true;
    const QMutexLocker lock(&m_file->mutex);
    return m_file->save();
}

void Preferences::syncAll() {
    for (const std::shared_ptr<PreferencesFile>& file : openPreferencesFiles()) {
        const QMutexLocker lock(&file->mutex);
        if (file->pending())
            file->save();
    }
}

void Preferences::retrySaves() {
    for (const std::shared_ptr<PreferencesFile>& file : openPreferencesFiles()) {
        const QMutexLocker lock(&file->mutex);
        if (file->pending() || file->unread)
            file->save();
    }
}

void Preferences::holdFlushes() {
    FlushHolds& holds = flushHolds();
    const QMutexLocker lock(&holds.mutex);
    ++holds.holds;
}

void Preferences::releaseFlushes() {
    QList<std::weak_ptr<PreferencesFile>> waiting;
    {
        FlushHolds& holds = flushHolds();
        const QMutexLocker lock(&holds.mutex);
        if (holds.holds == 0 || --holds.holds > 0)
            return;
        waiting.swap(holds.waiting);
    }
    for (const std::weak_ptr<PreferencesFile>& weak : std::as_const(waiting)) {
        if (const std::shared_ptr<PreferencesFile> file = weak.lock()) {
            const QMutexLocker lock(&file->mutex);
            file->flushQueued = false;
            file->queueFlush(file);
        }
    }
}

QString Preferences::fileName() const {
    if (!m_file || (m_file->memoryOnly && m_file->file.isEmpty()))
        return {};
    return m_file->file;
}

std::optional<Preferences::Problem> Preferences::problem(const QString& domain) {
    PreferencesProblems& problems = preferencesProblems();
    const QMutexLocker lock(&problems.mutex);
    const auto known = problems.byFile.constFind(paths::preferencesFile(domain));
    if (known == problems.byFile.constEnd())
        return std::nullopt;
    return *known;
}

void Preferences::setProblemObserver(std::function<void()> observer) {
    PreferencesProblems& problems = preferencesProblems();
    const QMutexLocker lock(&problems.mutex);
    problems.observer = std::move(observer);
}

}  // namespace quillmoor
