#pragma once

// Where a test leaves pictures for review: a folder of the build, beside the test
// programs, never the working directory (a test run by hand in the checkout would leave
// its pictures there).

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QString>

namespace quillmoor::testing {

// `<build>/review/<name>`, made when missing.
inline QString reviewFolder(const QString& name) {
    const QString folder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../review/") + name);
    QDir().mkpath(folder);
    return folder;
}

}  // namespace quillmoor::testing
