#include "app/controllers/lifecycle/storage_health.h"

#include <cerrno>
#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include "app/platform/qt_timer_source.h"
#include "app/platform/shell_logging.h"
#include "core/foundation/paths.h"

namespace quillmoor {

namespace {

QString storageText(const char* english, const char* comment) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

// A path under the home folder as the user writes it.
QString shownPath(const QString& path) {
    const QString home = QDir::cleanPath(paths::home());
    const QString clean = QDir::cleanPath(path);
    if (!home.isEmpty() && home != u"/" && (clean == home || clean.startsWith(home + u'/')))
        return u'~' + clean.sliced(home.size());
    return clean;
}

}  // namespace

StorageHealth& StorageHealth::shared() {
    static StorageHealth* health = new StorageHealth;
    return *health;
}

StorageHealth::StorageHealth() : m_timers(std::make_shared<QtTimerSource>()) {
    // Kept files are written from any thread; the line changes on this one.
    QPointer<StorageHealth> self(this);
    const auto observe = [self] {
        QMetaObject::invokeMethod(
            self.data(), [self] {
                if (self)
                    self->refresh();
            },
            Qt::QueuedConnection);
    };
    Preferences::setProblemObserver(observe);
    KeptFiles::setObserver(observe);
    refresh();
}

void StorageHealth::setTimerSource(std::shared_ptr<TimerSource> timers) {
    m_timers = std::move(timers);
    m_retry.reset();
    m_retryDelay = kFirstRetry;
    scheduleRetry();
}

void StorageHealth::scheduleRetry() {
    const auto preferences = Preferences::problem();
    const bool unsaved = !KeptFiles::failures().isEmpty() || preferences.has_value();
    if (!unsaved) {
        m_retry.reset();
        m_retryDelay = kFirstRetry;
        return;
    }
    if (m_retry || !m_timers)
        return;
    m_retry = m_timers->after(m_retryDelay, [this] { retry(); });
}

void StorageHealth::retry() {
    m_retry.reset();
    m_retryDelay = std::min(m_retryDelay * 2, kLastRetry);
    Preferences::retrySaves();
    Q_EMIT retrySaves();
    scheduleRetry();
}

QString StorageHealth::keptFileLine(const KeptFiles::Failure& failure) {
    const QString file = shownPath(failure.file);
    if (failure.tooLarge)
        //: Status line while what the user pinned is more than its file may hold; %1 is the file's path.
        return storageText("%1 isn’t saved: the pinned items are too large to keep; unpin or remove some",
                           "Storage status")
            .arg(file);
    const PrivateFiles::WriteCheck& why = failure.why;
    switch (why.block) {
    case PrivateFiles::WriteBlock::full:
        //: Status line while a kept file (clipboard history, shelf, activity) cannot be saved; %1 is its path.
        return storageText("%1 isn’t saved: the disk is full", "Storage status").arg(file);
    case PrivateFiles::WriteBlock::readOnly:
        //: Status line while a kept file cannot be saved; %1 is its path, %2 what is read-only.
        return storageText("%1 isn’t saved: %2 is read-only", "Storage status")
            .arg(file, shownPath(why.path.isEmpty() ? failure.file : why.path));
    case PrivateFiles::WriteBlock::otherOwner:
        //: Status line while a kept file cannot be saved; %1 is its path, %2 the file or folder, %3 its owner.
        return storageText("%1 isn’t saved: %2 belongs to %3", "Storage status")
            .arg(file, shownPath(why.path.isEmpty() ? failure.file : why.path), why.owner);
    case PrivateFiles::WriteBlock::denied:
        //: Status line while a kept file cannot be saved; %1 is its path, %2 the file or folder.
        return storageText("%1 isn’t saved: no permission to write %2", "Storage status")
            .arg(file, shownPath(why.path.isEmpty() ? failure.file : why.path));
    case PrivateFiles::WriteBlock::missing:
    case PrivateFiles::WriteBlock::none:
        break;
    }
    //: Status line while a kept file cannot be saved; %1 is its path.
    return storageText("%1 isn’t saved; it is tried again", "Storage status").arg(file);
}

QString StorageHealth::setAsideLine(const KeptFiles::SetAside& notice) {
    //: Status line after something that was not a file took a kept file's place; %1 is the file, %2 where the odd entry went.
    return storageText("Something else was in the place of %1: it was moved to %2", "Storage status")
        .arg(shownPath(notice.file), shownPath(notice.aside));
}

QString StorageHealth::preferencesLine(const Preferences::Problem& problem) {
    const QString file = shownPath(problem.file);
    const PrivateFiles::WriteCheck& why = problem.why;
    // What is another user's: the file, or the folder it is in.
    const QString owned = why.path.isEmpty() ? file : shownPath(why.path);
    if (problem.unread) {
        if (why.block == PrivateFiles::WriteBlock::otherOwner)
            //: Status line while the preferences file cannot be read; %1 is its path, %2 the user it belongs to.
            return storageText("Settings can’t be read: %1 belongs to %2", "Storage status").arg(owned, why.owner);
        //: Status line while the preferences file cannot be read; %1 is its path.
        return storageText("Settings can’t be read from %1", "Storage status").arg(file);
    }
    switch (why.block) {
    case PrivateFiles::WriteBlock::full:
        //: Status line while settings cannot be saved; %1 is the preferences file's path.
        return storageText("Settings aren’t saved: the disk with %1 is full", "Storage status").arg(file);
    case PrivateFiles::WriteBlock::readOnly:
        //: Status line while settings cannot be saved; %1 is the preferences file's path.
        return storageText("Settings aren’t saved: %1 is read-only", "Storage status").arg(file);
    case PrivateFiles::WriteBlock::otherOwner:
        //: Status line while settings cannot be saved; %1 is the preferences file or its folder, %2 its owner.
        return storageText("Settings aren’t saved: %1 belongs to %2", "Storage status").arg(owned, why.owner);
    case PrivateFiles::WriteBlock::denied:
        //: Status line while settings cannot be saved; %1 is the preferences file's path.
        return storageText("Settings aren’t saved: no permission to write %1", "Storage status").arg(file);
    case PrivateFiles::WriteBlock::missing:
    case PrivateFiles::WriteBlock::none:
        break;
    }
    //: Status line while settings cannot be saved; %1 is the preferences file's path.
    return storageText("Settings aren’t saved to %1", "Storage status").arg(file);
}

QString StorageHealth::dataFolderLine(const QString& folder, const PrivateFiles::WriteCheck& why) {
    const QString shown = shownPath(folder);
    switch (why.block) {
    case PrivateFiles::WriteBlock::full:
        //: Status line while the data folder's disk is full; %1 is the folder.
        return storageText("Nothing new is kept: the disk with %1 is full", "Storage status").arg(shown);
    case PrivateFiles::WriteBlock::readOnly:
        //: Status line while the data folder cannot be written; %1 is the folder.
        return storageText("Nothing is kept: %1 is read-only", "Storage status").arg(shown);
    case PrivateFiles::WriteBlock::otherOwner:
        //: Status line while the data folder cannot be written; %1 is the folder, %2 its owner.
        return storageText("Nothing is kept: %1 belongs to %2", "Storage status").arg(shown, why.owner);
    case PrivateFiles::WriteBlock::denied:
        //: Status line while the data folder cannot be written; %1 is the folder.
        return storageText("Nothing is kept: no permission to write %1", "Storage status").arg(shown);
    case PrivateFiles::WriteBlock::missing:
    case PrivateFiles::WriteBlock::none:
        break;
    }
    //: Status line while the data folder cannot be used; %1 is the folder.
    return storageText("Nothing is kept: %1 can’t be used", "Storage status").arg(shown);
}

void StorageHealth::checkDataFolder(const QString& folder, bool made, int error) {
    m_folder = folder;
    m_refused = !made && error != ENOENT;
    recheck();
}

void StorageHealth::recheck() {
    if (!m_folder.isEmpty()) {
        PrivateFiles::WriteCheck why = PrivateFiles::whyUnwritable(m_folder);
        // A folder the app refused (another user's, or a link to no folder) keeps nothing
        // even where it could be written; one gone since (a removal of everything) is made
        // again by the next launch.
        if (m_refused && why.block == PrivateFiles::WriteBlock::none)
            why.block = PrivateFiles::WriteBlock::missing;
        else if (!m_refused && why.block == PrivateFiles::WriteBlock::missing)
            why.block = PrivateFiles::WriteBlock::none;
        const std::optional<PrivateFiles::WriteCheck> problem =
            why.block == PrivateFiles::WriteBlock::none ? std::nullopt : std::optional(why);
        if (problem != m_folderProblem) {
            m_folderProblem = problem;
            if (problem)
                qCWarning(lcApp, "Nothing the app keeps can be saved: %s", qUtf8Printable(dataFolderLine(m_folder, *problem)));
            else
                qCInfo(lcApp, "The data folder %s can be written again", qUtf8Printable(m_folder));
        }
    }
    refresh();
}

void StorageHealth::refresh() {
    std::optional<QString> line;
    if (m_folderProblem)
        line = dataFolderLine(m_folder, *m_folderProblem);
    else if (const auto problem = Preferences::problem())
        line = preferencesLine(*problem);
    else if (const QList<KeptFiles::Failure> failures = KeptFiles::failures(); !failures.isEmpty())
        line = keptFileLine(failures.constFirst());
    else if (const QList<KeptFiles::SetAside> notices = KeptFiles::setAside(); !notices.isEmpty())
        line = setAsideLine(notices.constLast());
    scheduleRetry();
    if (line == m_line)
        return;
    m_line = line;
    Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_storage_health.cpp"
