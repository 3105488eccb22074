/*
 * Draws and sizes the recording button and passes its clicks to the store. Nothing about the
 * recording is kept here: a click asks the store to toggle, the recorder reports a new state, and
 * refresh() reads that state again. The compact form leaves size and painting to its base class,
 * while the full form measures and paints a labelled button from the same state.
 */
#include "app/views/crown/screen_recording_button.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPainter>

#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/recording/screen_recording_state.h"

namespace quillmoor {

namespace {

// Used for both measuring and painting, so the size hint matches what is drawn.
QuillmoorButtonChrome recordingActionChrome() {
    QuillmoorButtonChrome chrome;
    chrome.kind = QuillmoorButtonKind::action;
    chrome.iconSize = 24;
    chrome.rowInset = 8;
    chrome.actionHeight = 28;
    return chrome;
}

}  // namespace

ScreenRecordingButton::ScreenRecordingButton(QuillmoorStore& store, bool compact, QWidget* parent)
    : CrownIconButton(QStringLiteral("record.circle"), compact ? ScreenRecordingControl::size : 28, parent),
      m_store(store),
      m_compact(compact) {
    setObjectName(QStringLiteral("screenRecordingButton"));
    connect(this, &QAbstractButton::clicked, this, [this] { m_store.toggleScreenRecording(); });
    connect(&m_store.screenRecording(), &ScreenRecordingController::stateChanged, this,
            &ScreenRecordingButton::refresh);
    // The signal only tells of later changes, so the first state is read here.
    refresh();
}

void ScreenRecordingButton::refresh() {
    const ScreenRecordingState& state = m_store.screenRecording().state();
    const bool busy = state.isBusy();
    // The full form draws its own label; its glyph view stays empty.
    setGlyph(state.symbol(), busy ? QuillmoorTheme::text() : QuillmoorTheme::secondary(), m_compact ? 13 : 0);
    setTexts(busy ? state.actionTitle()
                  // Shown exactly as written, in every language.
                  : QStringLiteral("Record the entire display hosting Quillmoor, with cursor and no audio"),
             state.actionTitle());
    // Only saving blocks the button; while a recording starts it still takes clicks, which lets
    // the start be cancelled.
    setEnabled(!state.is<ScreenRecordingState::Stopping>());
    // The title changes with the state, so the full form needs a new size and a repaint.
    if (!m_compact) {
        updateGeometry();
        update();
    }
}

QSize ScreenRecordingButton::sizeHint() const {
    if (m_compact)
        return CrownIconButton::sizeHint();
    const QString title = m_store.screenRecording().state().actionTitle();
    const QSizeF size = recordingActionChrome().size(
        QuillmoorButton::labelSize(title, m_store.screenRecording().state().symbol()));
    // Rounded up so the label is not clipped: 141.2 becomes 142, while 117.4 is raised to the
    // minimum of 130.
    return QSize(int(std::ceil(std::max(fullMinimumWidth, size.width()))), int(std::ceil(size.height())));
}

void ScreenRecordingButton::paintEvent(QPaintEvent* event) {
    if (m_compact) {
        CrownIconButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ScreenRecordingState& state = m_store.screenRecording().state();
    QuillmoorButton::paintLabelled(painter, QRectF(rect()), recordingActionChrome(), chromeState(),
                                   state.actionTitle(), state.symbol());
}

}  // namespace quillmoor

#include "moc_screen_recording_button.cpp"
