#pragma once

// What only the open panel shows (its pane, its navigation bar) is not built before the
// crown's first frame: while the launch holds the builds, a part that would build puts
// its refresh off, and the release runs each one put off, once, in the order asked.
// Opening the panel releases at once, so an open never shows an empty panel.

#include <functional>

class QObject;

namespace quillmoor {

class PanelBuildHold {
public:
    static void hold();
    static void release();
    static bool held();
    // While held: `refresh` is put off until the release (once per `owner`, and not at
    // all once the owner is gone) and true is returned. Otherwise false: build now.
    static bool defer(QObject* owner, std::function<void()> refresh);
};

}  // namespace quillmoor
