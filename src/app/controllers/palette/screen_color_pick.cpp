/*
 * Starts a pick and announces the picked colour text as a "Copied" notice; `say` is moved into the
 * callback, so it outlives this call until the picker answers.
 */
#include "app/controllers/palette/screen_color_pick.h"

#include "app/controllers/crown/module_notice.h"
#include "app/platform/color_picking.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

void pickScreenColor(ColorPicking& picking, std::function<void(const ModuleNotice&)> say) {
    picking.pick([say = std::move(say)](const QString& hex) {
        say(ModuleNotice::make(u"eyedropper"_s, u"Copied "_s + hex, u"Color from your screen"_s,
                               QuillmoorEventKind::completed, CrownNotice::ambient));
    });
}

}  // namespace quillmoor
