#include "app/panel/notch_panel_store.h"

#include "app/store/quillmoor_store.h"

namespace quillmoor::NotchPanelStore {

void fitPanelToScreen(QuillmoorStore& store, double visibleHeight) {
    PanelFit fit = store.panelFit();
    fit.setScreen(visibleHeight);
    store.setPanelFit(fit);
}

}  // namespace quillmoor::NotchPanelStore
