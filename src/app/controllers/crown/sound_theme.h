#pragma once

#include <optional>

#include <QtCore/QString>

namespace quillmoor {

// The themed set of alert sounds; stored as its raw value.
enum class QuillmoorSoundTheme : quint8 { glass, soft, pixel };

QString toRaw(QuillmoorSoundTheme theme);
std::optional<QuillmoorSoundTheme> soundThemeFromRaw(QStringView raw);

}  // namespace quillmoor
