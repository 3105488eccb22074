/*
 * Turns a sound theme into its stored text and back, both ways using the spellings written in
 * toRaw().
 */
#include "app/controllers/crown/sound_theme.h"

#include "core/foundation/raw_enum.h"

namespace quillmoor {

QString toRaw(QuillmoorSoundTheme theme) {
    switch (theme) {
    case QuillmoorSoundTheme::glass:
        return QStringLiteral("glass");
    case QuillmoorSoundTheme::soft:
        return QStringLiteral("soft");
    case QuillmoorSoundTheme::pixel:
        return QStringLiteral("pixel");
    }
    return QStringLiteral("glass");
}

// Matching is exact: "soft" gives the soft theme, while "Soft" or an empty string gives nullopt.
std::optional<QuillmoorSoundTheme> soundThemeFromRaw(QStringView raw) {
    for (auto theme : {QuillmoorSoundTheme::glass, QuillmoorSoundTheme::soft, QuillmoorSoundTheme::pixel}) {
        if (raw == toRaw(theme))
            return theme;
    }
    return std::nullopt;
}

}  // namespace quillmoor
