// Feeds arbitrary bytes to the order-preserving JSON parser. Whatever parses must be
// written back to text that parses again to the same value, and writing that value
// again must give the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include "core/hooks/ordered_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quillmoor::OrderedJSON;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = OrderedJSON::parseUtf8(bytes);
    if (!value) {
        if (value.error().payload().isEmpty())
            std::abort();  // every fault carries its message
        return 0;
    }
    for (const QStringView indent : {QStringView(u"  "), QStringView(u"\t"), QStringView()}) {
        const QString text = value->serialized(indent);
        const auto again = OrderedJSON::parse(text);
        if (!again || *again != *value)
            std::abort();
        if (again->serialized(indent) != text)
            std::abort();
    }
    return 0;
}
