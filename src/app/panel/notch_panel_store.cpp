#include "app/panel/notch_panel_store.h"

#include <algorithm>

#include "app/store/quillmoor_store.h"

namespace quillmoor::NotchPanelStore {

void beginPeek(QuillmoorStore& store, double now) {
    if (store.curtainPolicy().hidesEverything() || store.expanded())
        return;
    if (store.inbox(now).peekCount() > 0)
        store.setPeeking(true);
}

void openFromCrown(QuillmoorStore& store) {
    if (store.curtainPolicy().hidesEverything())
        return;
    store.setPeeking(false);
    store.pointerOpenedPanel = true;
    store.openPanel(std::nullopt, false, false);
}

double collapsedWidth(QuillmoorStore& store, double now) {
    const double notch = store.notchWidth();
    switch (store.crownPresentation(now).width()) {
    case CrownPresentation::Width::bare:
    case CrownPresentation::Width::compact:
        return notch;
    case CrownPresentation::Width::recording:
        return notch + 224;
    case CrownPresentation::Width::full:
        return 768;
    case CrownPresentation::Width::drop:
        return std::max(notch + 256, 440.0);
    }
    return notch;
}

void fitPanelToScreen(QuillmoorStore& store, double visibleHeight) {
    PanelFit fit = store.panelFit();
    fit.setScreen(visibleHeight);
    store.setPanelFit(fit);
}

}  // namespace quillmoor::NotchPanelStore
