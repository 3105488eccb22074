#include "core/foundation/resources.h"

#include <QtCore/QFile>

namespace quillmoor::resources {

QString coreResourcePath(QStringView name) {
    return QStringLiteral(":/QuillmoorCore/Resources/") + name;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readCoreResource(QStringView name) {
    return readFile(coreResourcePath(name));
}

}  // namespace quillmoor::resources
