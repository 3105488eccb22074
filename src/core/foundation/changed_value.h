#pragma once

// A setter's first step: stores `value` in `field` and says whether that changed it, so
// an object tells its watchers only of real changes.

#include <utility>

namespace quillmoor {

template <typename Field, typename Value>
bool assignChanged(Field& field, Value&& value) {
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    return true;
}

}  // namespace quillmoor
