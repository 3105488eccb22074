#pragma once

// The parts of a quillmoor:// link the app acts on. QUrl folds the scheme and host to
// lower case, so both are read from the link's own text and compared exactly.

#include <optional>

#include <QtCore/QString>

namespace quillmoor::AppLink {

struct Parts {
    QString host;           // as written
    QString lastComponent;  // the path's last component ("/" for a bare "/"); empty without a path
    bool operator==(const Parts&) const = default;
};

// None unless the link is a valid URL that starts with exactly "quillmoor://".
std::optional<Parts> parse(const QString& link);

}  // namespace quillmoor::AppLink
