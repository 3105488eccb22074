#pragma once

// The core library's own resources, compiled into it with Qt's resource system.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace quillmoor::resources {

// Resource path of a core resource, for example coreResourcePath(u"demo.json").
QString coreResourcePath(QStringView name);

// The bytes of a core resource, or none when it is missing or unreadable.
std::optional<QByteArray> readCoreResource(QStringView name);

// The bytes of any file or resource path, or none.
std::optional<QByteArray> readFile(const QString& path);

}  // namespace quillmoor::resources
