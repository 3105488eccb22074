#pragma once

// The notch's drop destination: whether a drag may drop, which half it goes to while it
// moves (the shelf, or KDE Connect's sending), and the hand-off on release. Positions are
// in the island's own coordinates: x from its leading edge, width its width.

#include <functional>

#include "core/shelf/shelf_preferences.h"

class QMimeData;

namespace quillmoor {

class ModuleCenter;

class NotchDropRouter {
public:
    explicit NotchDropRouter(ModuleCenter& modules);

    // The shelf off, or Alt held, sends; so does the trailing half (past the middle) while
    // sending is available; everything else stays on the shelf.
    static ShelfDropTarget choose(double x, double width, bool alt, bool shelfEnabled, bool sendAvailable);

    // Files, links, images or text, and not the shelf's own drag.
    bool validate(const QMimeData& mime) const;
    void entered(double x, double width);
    void updated(double x, double width);
    void exited();
    // True when the hand-off started.
    bool perform(const QMimeData& mime, double x, double width);

    // Alt held now.
    std::function<bool()> altHeld;
    // A drag out of the shelf itself is under way.
    std::function<bool()> dragOutActive;

private:
    ShelfDropTarget chooseNow(double x, double width);

    ModuleCenter& m_modules;
};

}  // namespace quillmoor
