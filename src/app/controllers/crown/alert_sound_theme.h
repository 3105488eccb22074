#pragma once

#include <optional>

#include <QtCore/QString>

namespace quillmoor {

// The theme of the crown's alert chime; stored as its raw value.
enum class AlertSoundTheme : quint8 { glass, soft, pixel };

QString toRaw(AlertSoundTheme theme);
std::optional<AlertSoundTheme> alertSoundThemeFromRaw(QStringView raw);

}  // namespace quillmoor
