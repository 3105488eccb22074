#pragma once

// Every file-system location the programs use, computed from HOME and the XDG
// variables at the time of the call, so tests can point them at a temporary folder.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::paths {

// $HOME, or the account's home folder when HOME is unset.
QString home();

// $XDG_DATA_HOME when absolute, else ~/.local/share.
QString xdgDataHome();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
QString xdgConfigHome();

// The app's support folder: <data home>/Quillmoor.
QString supportDirectory();

// ~/.quillmoor, shared with the hooks and helper scripts.
QString quillmoorHome();

// The XDG videos folder (XDG_VIDEOS_DIR in user-dirs.dirs, else ~/Videos) + /Quillmoor.
QString moviesDirectory();

// The XDG documents folder (XDG_DOCUMENTS_DIR in user-dirs.dirs, else ~/Documents).
QString documentsDirectory();

// The XDG download folder (XDG_DOWNLOAD_DIR in user-dirs.dirs, else ~/Downloads); none
// when that is the home folder itself, which is no download folder to watch.
std::optional<QString> downloadsDirectory();

// The preferences file of one defaults domain: <config home>/Quillmoor/<domain>.conf.
QString preferencesFile(const QString& domain);

// share/quillmoor beside the bin folder of the running program.
QString resourcesDirectory();

}  // namespace quillmoor::paths
