#pragma once

// The name a person knows an X11 application by: the Name of the desktop entry whose
// StartupWMClass or file name matches the window's WM_CLASS, else the class itself.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::ApplicationNames {

// Looked up in the XDG applications folders, indexed once per run. Empty when both
// names are empty.
QString displayName(const QString& instance, const QString& className);
// The same over the given applications folders, read afresh.
QString displayName(const QString& instance, const QString& className, const QStringList& folders);

}  // namespace quillmoor::ApplicationNames
