#pragma once

// What the app cannot keep, said where the user looks: a preferences file it cannot read
// or save, and a data folder it cannot write (another user's after a run as root, a
// read-only mount, a full disk). One line, shown by the panel's footer and the settings
// window's status line while the trouble lasts; the log hears of each change once.

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"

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

Q_SIGNALS:
    void changed();

private:
    StorageHealth();
    void refresh();

    QString m_folder;
    bool m_refused = false;  // making the folder was refused (another user's, or no folder)
    std::optional<PrivateFiles::WriteCheck> m_folderProblem;
    std::optional<QString> m_line;
};

}  // namespace quillmoor
