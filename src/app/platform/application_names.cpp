#include "app/platform/application_names.h"

#include <QtCore/QDir>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QStandardPaths>

#include "app/platform/desktop_entry.h"
#include "core/foundation/private_files.h"

namespace quillmoor::ApplicationNames {

namespace {

constexpr qint64 kDesktopEntryLimit = 64 * 1024;

// Caseless keys: the file name and StartupWMClass of each entry, first folder first.
struct ApplicationIndex {
    QHash<QString, QString> byWindowClass;
    QHash<QString, QString> byFileName;
};

ApplicationIndex buildIndex(const QStringList& folders) {
    ApplicationIndex index;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const auto bytes = PrivateFiles::read(dir.filePath(file), kDesktopEntryLimit);
            if (!bytes)
                continue;
            if (DesktopEntry::value(*bytes, "NoDisplay") == "true" || DesktopEntry::value(*bytes, "Hidden") == "true")
                continue;
            const std::optional<QByteArray> name = DesktopEntry::value(*bytes, "Name");
            if (!name || name->trimmed().isEmpty())
                continue;
            const QString shown = QString::fromUtf8(name->trimmed());
            const QString stem = file.chopped(int(qstrlen(".desktop"))).toLower();
            if (!index.byFileName.contains(stem))
                index.byFileName.insert(stem, shown);
            if (const auto windowClass = DesktopEntry::value(*bytes, "StartupWMClass")) {
                const QString key = QString::fromUtf8(windowClass->trimmed()).toLower();
                if (!key.isEmpty() && !index.byWindowClass.contains(key))
                    index.byWindowClass.insert(key, shown);
            }
        }
    }
    return index;
}

QString lookUp(const ApplicationIndex& index, const QString& instance, const QString& className) {
    for (const QString& name : {className, instance}) {
        if (!name.isEmpty())
            if (const auto found = index.byWindowClass.constFind(name.toLower()); found != index.byWindowClass.cend())
                return *found;
    }
    for (const QString& name : {className, instance}) {
        if (!name.isEmpty())
            if (const auto found = index.byFileName.constFind(name.toLower()); found != index.byFileName.cend())
                return *found;
    }
    return className.isEmpty() ? instance : className;
}

}  // namespace

QString displayName(const QString& instance, const QString& className) {
    static const ApplicationIndex index =
        buildIndex(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    return lookUp(index, instance, className);
}

QString displayName(const QString& instance, const QString& className, const QStringList& folders) {
    return lookUp(buildIndex(folders), instance, className);
}

}  // namespace quillmoor::ApplicationNames
