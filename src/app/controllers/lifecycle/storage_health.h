#pragma once

// What the app cannot keep, said where the user looks: a preferences file it cannot read
// or save, a data folder it cannot write (another user's after a run as root, a read-only
// mount, a full disk), a kept file (the clipboard history, the shelf, the activity) whose
// last save failed, and an odd entry found in a kept file's place and set aside. One line,
// shown by the panel's footer and the settings window's status line at once, while the
// trouble lasts; the log hears of each change once.
//
// While a save has failed, what is only in memory is tried again: at the owner's next
// change, and at retrySaves(), which fires 5 s after the failure and then at doubling
// intervals up to 5 minutes, until every save succeeds.

#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/kept_files.h"
#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class StorageHealth : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorageHealth)

public:
    // Follows the problems of the app's preferences file from its first use on.
    static StorageHealth& shared();

    // The folder the app keeps its files in, as making it at launch went (`made`, and the
    // errno of a refusal).
    void checkDataFolder(const QString& folder, bool made, int error = 0);
    // Looks at the data folder again: the user may have mended it.
    void recheck();

    // The line to show; none while everything is kept.
    const std::optional<QString>& line() const { return m_line; }

    // The line for each kind of trouble.
    static QString preferencesLine(const Preferences::Problem& problem);
    static QString dataFolderLine(const QString& folder, const PrivateFiles::WriteCheck& why);
    static QString keptFileLine(const KeptFiles::Failure& failure);
    static QString setAsideLine(const KeptFiles::SetAside& notice);

    // Where the retries' waits come from (a fake clock in tests).
    void setTimerSource(std::shared_ptr<TimerSource> timers);

    static constexpr double kFirstRetry = 5;
    static constexpr double kLastRetry = 300;

Q_SIGNALS:
    void changed();
    // Every owner of a kept file saves again what it could not save.
    void retrySaves();

private:
    StorageHealth();
    void refresh();
    void scheduleRetry();
    void retry();

    QString m_folder;
    bool m_refused = false;  // making the folder was refused (another user's, or no folder)
    std::optional<PrivateFiles::WriteCheck> m_folderProblem;
    std::optional<QString> m_line;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_retry;
    double m_retryDelay = kFirstRetry;
};

}  // namespace quillmoor
