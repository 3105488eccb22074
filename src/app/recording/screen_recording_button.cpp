#include "app/recording/screen_recording_button.h"

#include "app/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/media/screen_recording_state.h"

namespace quillmoor {

ScreenRecordingButton::ScreenRecordingButton(QuillmoorStore& store, bool compact, QWidget* parent)
    : CrownIconButton(QStringLiteral("record.circle"), compact ? ScreenRecordingControl::size : 28, parent),
      m_store(store) {
    setObjectName(QStringLiteral("screenRecordingButton"));
    connect(this, &QAbstractButton::clicked, this, [this] { m_store.toggleScreenRecording(); });
    connect(&m_store.screenRecording(), &ScreenRecordingController::stateChanged, this,
            &ScreenRecordingButton::refresh);
    refresh();
}

void ScreenRecordingButton::refresh() {
    const ScreenRecordingState& state = m_store.screenRecording().state();
    setGlyph(state.symbol(), QuillmoorTheme::text(), 13);
    setTexts(state.actionTitle(), state.actionTitle());
}

}  // namespace quillmoor
