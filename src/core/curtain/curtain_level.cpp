/*
 * Converts curtain levels to and from integers, checking the range before the cast, which would
 * not reject a bad number.
 */
#include "core/curtain/curtain_level.h"

namespace quillmoor {

int toRaw(CurtainLevel level) {
    return static_cast<int>(level);
}

std::optional<CurtainLevel> curtainLevelFromRaw(qint64 raw) {
    if (raw < 0 || raw > toRaw(CurtainLevel::everything))
        return std::nullopt;
    return static_cast<CurtainLevel>(raw);
}

}  // namespace quillmoor
