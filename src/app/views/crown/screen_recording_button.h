#pragma once

// The recording control: starts a recording in the chosen mode when idle, cancels a
// start, stops and saves a running one, always through the store. Its glyph, tint, hover
// help and spoken label follow the recorder's state; it is disabled while saving. The
// compact form is the crown's 24-point icon button; the full form shows the title too.

#include "app/views/crown/crown_controls.h"

namespace quillmoor {

class QuillmoorStore;

class ScreenRecordingButton : public CrownIconButton {
    Q_OBJECT

public:
    static constexpr double fullMinimumWidth = 130;

    ScreenRecordingButton(QuillmoorStore& store, bool compact, QWidget* parent = nullptr);

    bool compact() const { return m_compact; }
    // Reads the recorder's state again.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuillmoorStore& m_store;
    const bool m_compact;
};

}  // namespace quillmoor
