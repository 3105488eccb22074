#include "app/platform/loadable_library.h"

#include <mutex>

#include <dlfcn.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcLoadableLibrary, "app.quillmoor.App")

namespace quillmoor::LoadableLibrary {

namespace {

QString libraryFile(const char* library) {
    return folder() + QStringLiteral("/lib") + QString::fromLatin1(library) + QStringLiteral(".so");
}

}  // namespace

QString folder() {
    const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(bin + QStringLiteral("/../lib/quillmoor"));
}

void* entry(const char* library, const char* symbol) {
    static std::mutex lock;
    static QHash<QByteArray, void*> handles;
    const std::lock_guard guard(lock);
    const QByteArray name(library);
    auto found = handles.constFind(name);
    if (found == handles.constEnd()) {
        const QByteArray path = QFile::encodeName(libraryFile(library));
        // Never closed: objects it made may outlive any user.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qCWarning(lcLoadableLibrary) << "Could not load" << path << ":" << dlerror();
        found = handles.insert(name, handle);
    }
    if (!*found)
        return nullptr;
    void* address = dlsym(*found, symbol);
    if (!address)
        qCWarning(lcLoadableLibrary) << "The library" << library << "has no" << symbol;
    return address;
}

bool mapped(const char* library) {
    const QByteArray path = QFile::encodeName(libraryFile(library));
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!handle)
        return false;
    dlclose(handle);  // NOLOAD took a reference of its own
    return true;
}

}  // namespace quillmoor::LoadableLibrary
