#pragma once

// One dropped thing as the drop loader reads it: the types it offers, in the order
// offered, its URL and the bytes of one type. An X11 drop is taken apart while its drop
// event lasts (`fromMimeData`), since the data is gone afterwards.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

class QMimeData;

namespace quillmoor {

struct ShelfRepresentation {
    enum class Kind : quint8 { data, unavailable, byteLimit };
    Kind kind = Kind::unavailable;
    QByteArray bytes;

    static ShelfRepresentation of(QByteArray bytes) { return {Kind::data, std::move(bytes)}; }
    static ShelfRepresentation unavailable() { return {Kind::unavailable, {}}; }
    static ShelfRepresentation byteLimit() { return {Kind::byteLimit, {}}; }
};

class ShelfItemProvider {
public:
    virtual ~ShelfItemProvider() = default;

    // MIME types in the order offered.
    virtual QStringList types() const = 0;
    // Offers the URL of a local file.
    virtual bool hasFileURL() const = 0;
    // Offers a URL of any kind.
    virtual bool hasURL() const = 0;
    // Each calls `done` exactly once, now or later, on the main thread.
    virtual void loadURL(std::function<void(std::optional<QUrl>)> done) = 0;
    // The bytes of `type`; `byteLimit` above `maximumBytes`.
    virtual void loadData(const QString& type, qint64 maximumBytes,
                          std::function<void(ShelfRepresentation)> done) = 0;

    static bool isImageType(const QString& type);
    static bool isPlainTextType(const QString& type);
    static bool isUtf16TextType(const QString& type);

    // One provider per local file of the URL list; else one for the first image; else
    // one per other URL; else one for plain text. Only one image or text format is
    // fetched, and bytes above the largest kept image or text are let go at once.
    static QList<std::shared_ptr<ShelfItemProvider>> fromMimeData(const QMimeData& mime);
};

using ShelfItemProviders = QList<std::shared_ptr<ShelfItemProvider>>;

}  // namespace quillmoor
