#pragma once

// Module navigation in the real open notch panel over sample sessions, driven only
// through production operations: the accessible icon row, the More menu as a real menu,
// the module and global shortcuts while the Notes editor has the keyboard, the current
// module's marker while the row is rearranged or covered, a session page and its back
// path while readings arrive, and swipes. It builds its own store and panel controller.

#include <functional>

namespace quillmoor {
class QuillmoorStore;
}

namespace quillmoor::NavigationDiagnostics {

// The assertion count (20) when every assertion held; throws DiagnosticFailure with the
// first failed one's sentence. Main thread; writes nothing and prints nothing. `arrange`
// sees the check's store once the Notes editor has the keyboard, before the readings
// arrive: a test wires a broken collaborator into it there.
int check(const std::function<void(QuillmoorStore&)>& arrange = {});

}  // namespace quillmoor::NavigationDiagnostics
