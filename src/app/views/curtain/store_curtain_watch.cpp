/*
 * Builds a curtain watch that reads the store's policy each time it is asked and rechecks it when
 * the store's share monitor reports a change.
 */
#include "app/views/curtain/store_curtain_watch.h"

#include <QtCore/QPointer>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

CurtainWatch* curtainWatchOfStore(QuillmoorStore* store, QObject* parent) {
    if (!store)
        return CurtainWatch::reading({}, parent);
    // The reading closure may outlive the store, so it holds a weak pointer and falls back to a
    // default Curtain once the store is gone.
    QPointer<QuillmoorStore> weak(store);
    CurtainWatch* watch =
        CurtainWatch::reading([weak] { return weak ? weak->curtainPolicy() : Curtain(); }, parent);
    QObject::connect(&store->curtain(), &ShareStateMonitor::changed, watch, &CurtainWatch::recheck);
    return watch;
}

}  // namespace quillmoor
