#pragma once

// How long a crown notice stays on screen, and the user's stretching of all notices.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// `long_` stands for the length class "long", a reserved word in C++.
enum class NoticeLength : quint8 { brief, standard, long_, untilHandled };

// The user's notice-length setting; coded as "default", "longer" or "longest"
// (`default_` because "default" is a reserved word in C++).
enum class NoticeLengthScale : quint8 { default_, longer, longest };

inline constexpr std::array<NoticeLengthScale, 3> kAllNoticeLengthScales{
    NoticeLengthScale::default_, NoticeLengthScale::longer, NoticeLengthScale::longest};

QString toRaw(NoticeLengthScale scale);
std::optional<NoticeLengthScale> noticeLengthScaleFromRaw(QStringView raw);
json::Result<NoticeLengthScale> decodeJson(const json::Value& value, std::type_identity<NoticeLengthScale>);

// 1, 1.5 or 2.5.
double factor(NoticeLengthScale scale);

// Seconds on screen at a scale; none for untilHandled, which stays until dealt with.
std::optional<double> seconds(NoticeLength length, NoticeLengthScale scale);

}  // namespace quillmoor
