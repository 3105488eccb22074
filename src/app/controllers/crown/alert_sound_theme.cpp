/*
 * Turns sound themes into text and back; the way back compares against the way there, so the two
 * agree.
 */
#include "app/controllers/crown/alert_sound_theme.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {

// The text also begins each cue's file name, as in "soft-" plus the kind.
QString toRaw(AlertSoundTheme theme) {
    switch (theme) {
    case AlertSoundTheme::glass:
        return QStringLiteral("glass");
    case AlertSoundTheme::soft:
        return QStringLiteral("soft");
    case AlertSoundTheme::pixel:
        return QStringLiteral("pixel");
    }
    return QStringLiteral("glass");
}

std::optional<AlertSoundTheme> alertSoundThemeFromRaw(QStringView raw) {
    // A theme left out here would still be written but never read back.
    for (auto theme : {AlertSoundTheme::glass, AlertSoundTheme::soft, AlertSoundTheme::pixel}) {
        if (raw == toRaw(theme))
            return theme;
    }
    // Matching is exact, so "Glass" gives none.
    return std::nullopt;
}

}  // namespace quillmoor
