/*
 * Maps each noise colour to its stored raw name and back, and to the title and summary shown to
 * the user. One table of raw names serves writing, parsing and JSON decoding, so these three
 * cannot disagree.
 */
#include "core/sounds/noise_color.h"

#include "core/foundation/raw_enum.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The entries must keep the order of the enumerators, white, pink, brown, because the table itself
// names none of them.
constexpr std::array<const char*, 3> kNoiseColorRaw{"white", "pink", "brown"};

}  // namespace

QString toRaw(NoiseColor color) {
    return raw_enum::toRaw(kNoiseColorRaw, color);
}

std::optional<NoiseColor> noiseColorFromRaw(QStringView raw) {
    return raw_enum::fromRaw<NoiseColor>(kNoiseColorRaw, raw);
}

// The unnamed type_identity argument carries no data; it lets overloads be told apart by the
// wanted result type.
json::Result<NoiseColor> decodeJson(const json::Value& value, std::type_identity<NoiseColor>) {
    return raw_enum::decode<NoiseColor>(kNoiseColorRaw, value, "noise colour");
}

QString title(NoiseColor color) {
    switch (color) {
    case NoiseColor::white:
        return u"White"_s;
    case NoiseColor::pink:
        return u"Pink"_s;
    case NoiseColor::brown:
        return u"Brown"_s;
    }
    // Reached only for a value outside the three enumerators, for example one made by a cast.
    return QString();
}

QString summary(NoiseColor color) {
    switch (color) {
    case NoiseColor::white:
        return u"Even hiss across every frequency. Masks speech best."_s;
    case NoiseColor::pink:
        return u"Softer, like steady rain. Easy to work beside."_s;
    case NoiseColor::brown:
        return u"Deep rumble, like a waterfall or a plane cabin."_s;
    }
    return QString();
}

}  // namespace quillmoor
