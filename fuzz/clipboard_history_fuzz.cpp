// Reads any bytes as the stored clipboard history, clipboard.json, and merges it as
// the app does at launch. What is read writes back to a file reading as the same
// history, and the merge keeps at most the cap of unpinned texts.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/clipboard/clipboard_history.h"
#include "core/foundation/json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;

    static QTemporaryDir dir;
    const QString path = ClipboardFile::path(dir.path());
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    file.close();

    const auto saved = ClipboardFile::read(path);
    if (!saved)
        return 0;
    const auto again = json::decode<ClipboardHistory>(json::toBytes(saved->toJson()), json::KeyStyle::Exact);
    require(again && *again == *saved);

    ClipboardHistory live;
    live.record(QStringLiteral("copied while loading"), 1750000000, QStringLiteral("Terminal"));
    live.restore(*saved, false, {}, {});
    require(live.recent().size() <= ClipboardHistory::capacity);
    for (const ClipboardItem& item : live.search(QStringLiteral("a"))) {
        require(item.lineCount() >= 1);
        (void)item.preview();
    }
    if (!live.items().isEmpty())
        live.togglePin(live.items().constLast().id());
    require(live.recent().size() <= ClipboardHistory::capacity);
    return 0;
}
