#pragma once

// A removal step's error whose description is the sentence the user sees.

#include <QtCore/QString>

namespace quillmoor {

struct RemovalFailure {
    QString message;
    QString description() const { return message; }
    bool operator==(const RemovalFailure&) const = default;
};

}  // namespace quillmoor
