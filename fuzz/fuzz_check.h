#pragma once

// What every fuzz target shares: a broken promise ends the run, so libFuzzer keeps
// the input that broke it.

#include <cstdlib>

namespace quillmoor::fuzz {

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace quillmoor::fuzz
