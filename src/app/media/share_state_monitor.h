#pragma once

// Watches what could expose the screen to others (calls, mirroring, recording, a
// teleprompter take) and keeps the privacy curtain's share state.

#include <QtCore/QObject>
#include <QtCore/QSet>

#include "core/foundation/preferences.h"
#include "core/media/share_state.h"

namespace quillmoor {

class ModuleCenter;
class ScreenRecordingController;

class ShareStateMonitor : public QObject {
    Q_OBJECT

public:
    ShareStateMonitor(Preferences& defaults, ScreenRecordingController& screenRecording, ModuleCenter& modules,
                      QObject* parent = nullptr);

    const ShareState& state() const { return m_state; }
    // Whether a curtain trigger holds now.
    bool hasTrigger() const { return m_state.held().has_value(); }
    // Feeds the triggers that are active now.
    void update(const QSet<ShareTrigger>& active, double now);
    // Shows `pane` for the rest of the current episode, where the share state allows it.
    void reveal(CurtainPane pane);

Q_SIGNALS:
    void changed();

private:
    Preferences& m_defaults;
    ScreenRecordingController& m_screenRecording;
    ModuleCenter& m_modules;
    ShareState m_state;
};

}  // namespace quillmoor
