#pragma once

// The recording control: starts a recording when idle and stops a running one. Its
// glyph, hover help and spoken label follow the recorder's state. The compact form is
// the crown's 24-point icon button.

#include "app/crown/crown_controls.h"

namespace quillmoor {

class QuillmoorStore;

class ScreenRecordingButton : public CrownIconButton {
    Q_OBJECT

public:
    ScreenRecordingButton(QuillmoorStore& store, bool compact, QWidget* parent = nullptr);

    // Reads the recorder's state again.
    void refresh();

private:
    QuillmoorStore& m_store;
};

}  // namespace quillmoor
