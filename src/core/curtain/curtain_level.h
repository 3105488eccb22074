#pragma once

#include <optional>

#include <QtCore/QtGlobal>

namespace quillmoor {

// How much the privacy curtain hides; `none` means the curtain is down. Levels are
// ordered by their integer raw values.
enum class CurtainLevel : quint8 { none = 0, details = 1, everything = 2 };

int toRaw(CurtainLevel level);
// 0 to 2; any other integer is none.
std::optional<CurtainLevel> curtainLevelFromRaw(qint64 raw);

}  // namespace quillmoor
