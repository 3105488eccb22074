// Reads any bytes as the file shelf's index, shelf.json, through the store's own load.
// Whatever is read is a shelf that writes back to an index reading as the same shelf;
// anything else reads as an empty shelf marked unreadable, so the next save keeps the
// file aside.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/media/shelf_store.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;

    static QTemporaryDir dir;
    const ShelfStore store(dir.path());
    QFile file(store.indexPath());
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    file.close();

    const ShelfStore::Loaded loaded = store.load();
    require(loaded.state != ShelfStore::IndexState::missing);
    if (loaded.state == ShelfStore::IndexState::unreadable) {
        require(loaded.shelf.items.isEmpty());
        return 0;
    }
    const auto again = json::decode<Shelf>(json::toBytes(loaded.shelf.toJson()), json::KeyStyle::Exact);
    require(again && *again == loaded.shelf);
    Shelf trimmed = loaded.shelf;
    (void)trimmed.trim(3);
    require(trimmed.items.size() <= 3);
    return 0;
}
