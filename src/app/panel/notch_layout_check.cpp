/*
 * Runs the layout check on a throwaway panel, declared after the store it points to and never
 * started.
 */
#include "app/panel/notch_layout_check.h"

#include "app/panel/notch_panel.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::NotchLayoutCheck {

std::expected<QString, QString> run() {
    QuillmoorStore store(true);
    NotchPanel controller(&store);
    return controller.verifyLayout(true);
}

}  // namespace quillmoor::NotchLayoutCheck
