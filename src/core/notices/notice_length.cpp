#include "core/notices/notice_length.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 3> kNoticeLengthScaleRaw{"default", "longer", "longest"};

// Base length times the scale's factor, held as constants so that no rounding creeps in.
// Rows: brief, standard, long; columns: default, longer, longest.
constexpr double kSeconds[3][3] = {
    {1.5, 2.25, 3.75},
    {4, 6, 10},
    {8, 12, 20},
};

}  // namespace

QString toRaw(NoticeLengthScale scale) {
    return raw_enum::toRaw(kNoticeLengthScaleRaw, scale);
}

std::optional<NoticeLengthScale> noticeLengthScaleFromRaw(QStringView raw) {
    return raw_enum::fromRaw<NoticeLengthScale>(kNoticeLengthScaleRaw, raw);
}

json::Result<NoticeLengthScale> decodeJson(const json::Value& value, std::type_identity<NoticeLengthScale>) {
    return raw_enum::decode<NoticeLengthScale>(kNoticeLengthScaleRaw, value, "notice length");
}

double factor(NoticeLengthScale scale) {
    switch (scale) {
    case NoticeLengthScale::default_:
        return 1;
    case NoticeLengthScale::longer:
        return 1.5;
    case NoticeLengthScale::longest:
        return 2.5;
    }
    return 1;
}

std::optional<double> seconds(NoticeLength length, NoticeLengthScale scale) {
    if (length == NoticeLength::untilHandled)
        return std::nullopt;
    return kSeconds[static_cast<size_t>(length)][static_cast<size_t>(scale)];
}

}  // namespace quillmoor
