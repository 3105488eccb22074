#pragma once

// The kinds of generated noise the user can pick, with the title and summary shown for
// each (fixed English).

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// Raw values are the case names.
enum class NoiseColor : quint8 { white, pink, brown };

inline constexpr std::array<NoiseColor, 3> kAllNoiseColors{NoiseColor::white, NoiseColor::pink, NoiseColor::brown};

QString toRaw(NoiseColor color);
// Exact raw value, case included; anything else is none.
std::optional<NoiseColor> noiseColorFromRaw(QStringView raw);
json::Result<NoiseColor> decodeJson(const json::Value& value, std::type_identity<NoiseColor>);

// "White", "Pink", "Brown".
QString title(NoiseColor color);
// One line on how the noise sounds.
QString summary(NoiseColor color);

}  // namespace quillmoor
