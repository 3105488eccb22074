#pragma once

// Route checks of where the panel lands when it is opened in its different ways, and
// that opening never throws away what the user left behind (saved tasks, a note draft,
// a reply draft, a detail page's back history). Both join the module route run through
// its noticeOpening and panelOpening slots; each answers its assertion count or throws
// the first failed assertion's sentence.

namespace quillmoor::ModuleDiagnostics {

// Opening from a crown notice and the ordinary and explicit openings, through the real
// panel controller, including that the panel window becomes key and the app active: 5.
int checkNoticeOpening();
// The ordinary opening, the crown click, an explicit destination, an Off module and the
// return home from every module, detail pages, the reply draft and search: 58. The
// navigation checks follow in the route run on their own.
int checkPanelOpening();

}  // namespace quillmoor::ModuleDiagnostics
