// Reads any bytes as the file shelf's index, shelf.json. Whatever is read is a shelf
// that writes back to an index reading as the same shelf. Some inputs also take the
// store's own load from disk, which must read exactly what the reader accepts and mark
// the rest unreadable, so the next save keeps that file aside. (Only some: the load
// reserves its 8 MB size limit for every read, which is slow under the sanitizers.)

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/foundation/json.h"
#include "core/shelf/shelf_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto shelf = json::decode<Shelf>(bytes, json::KeyStyle::Exact);
    if (shelf) {
        const auto again = json::decode<Shelf>(json::toBytes(shelf->toJson()), json::KeyStyle::Exact);
        require(again && *again == *shelf);
        Shelf trimmed = *shelf;
        (void)trimmed.trim(3);
        require(trimmed.items.size() <= 3);
    }

    if (size == 0 || data[size - 1] % 32 != 0)
        return 0;
    static QTemporaryDir dir;
    const ShelfStore store(dir.path());
    QFile file(store.indexPath());
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
    file.close();
    const ShelfStore::Loaded loaded = store.load();
    if (shelf) {
        require(loaded.state == ShelfStore::IndexState::read && loaded.shelf == *shelf);
    } else {
        require(loaded.state == ShelfStore::IndexState::unreadable && loaded.shelf.items.isEmpty());
    }
    return 0;
}
