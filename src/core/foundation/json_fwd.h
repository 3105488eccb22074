#pragma once

// The JSON reader's names for headers that only declare a record's decoding and
// encoding; their sources include json.h to read or write.

#include <expected>

#include <QtCore/QString>

namespace quillmoor::json {

class Value;

struct DecodeError {
    enum class Kind : quint8 {
        invalidJson,    // the bytes are not one JSON value
        keyNotFound,    // a required key is missing
        valueNotFound,  // a required key holds null
        typeMismatch,   // a value has the wrong JSON type
        dataCorrupted,  // the value has the right type but is not acceptable
    };

    Kind kind = Kind::invalidJson;
    QString path;     // coding path, for example "codex.threads[2].updatedAt"; empty at the top level
    QString message;  // what was wrong, in plain words

    QString description() const;
    bool operator==(const DecodeError&) const = default;
};

template <typename T>
using Result = std::expected<T, DecodeError>;

}  // namespace quillmoor::json
