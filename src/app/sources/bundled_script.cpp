#include "app/sources/bundled_script.h"

#include <QtCore/QFile>

#include "core/foundation/paths.h"

namespace quillmoor::BundledScript {

QString path(const QString& fileName) {
    return paths::resourcesDirectory() + QLatin1Char('/') + fileName;
}

std::optional<QByteArray> read(const QString& fileName, qsizetype limit) {
    QFile file(path(fileName));
    if (limit < 0 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

}  // namespace quillmoor::BundledScript
