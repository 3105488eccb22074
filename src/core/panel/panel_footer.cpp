/*
 * Turns two optional texts into at most one tagged footer line.
 */
#include "core/panel/panel_footer.h"

namespace quillmoor {

std::optional<PanelFooter> PanelFooter::make(const std::optional<QString>& updateNote,
                                             const std::optional<QString>& curtainLine) {
    // A present but empty note still wins.
    if (updateNote)
        return update(*updateNote);
    if (curtainLine)
        return curtain(*curtainLine);
    return std::nullopt;
}

}  // namespace quillmoor
