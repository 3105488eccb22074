// Reads any bytes as one collector line. A line that reads is written back to a line
// that reads again to the same snapshot, and merges with itself and the placeholder.

#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/sources/snapshot.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto snapshot = Snapshot::decode(line);
    if (!snapshot) {
        require(!describe(snapshot.error()).isEmpty());
        return 0;
    }
    const auto again = Snapshot::decode(snapshot->encode());
    require(again.has_value() && *again == *snapshot);
    require(Snapshot::merging(*snapshot, *snapshot).has_value());
    require(Snapshot::merging(*snapshot, Snapshot::placeholder(snapshot->sampledAt)).has_value());
    return 0;
}
