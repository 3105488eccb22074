#pragma once

// Turns fuzzer bytes into a QString. The first byte picks the reading: even reads the
// rest as UTF-8 (malformed sequences become U+FFFD), odd reads it as raw UTF-16 units,
// so lone surrogates and every code unit reach the code under test.

#include <cstddef>
#include <cstdint>

#include <QtCore/QString>

namespace quillmoor::fuzz {

inline QString text(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    const bool utf16 = (data[0] & 1) != 0;
    ++data;
    --size;
    if (!utf16)
        return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString result(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        result[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return result;
}

}  // namespace quillmoor::fuzz
