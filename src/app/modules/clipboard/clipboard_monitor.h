#pragma once

// The Clipboard module's controller as the module center drives it: on while the module
// is enabled, told which application receives a paste when the panel opens, and
// dropping a pending paste when it closes.

#include <optional>

#include <QtCore/QString>

#include "core/foundation/preferences.h"

namespace quillmoor {

class ClipboardMonitor {
public:
    // Without a support folder the history is kept in memory only.
    ClipboardMonitor(std::optional<QString> supportDirectory, Preferences& defaults)
        : m_supportDirectory(std::move(supportDirectory)), m_defaults(defaults) {}
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool running() const { return m_running; }

    // The window class of the application that receives a paste; none off X11.
    std::optional<QString> pasteTarget;
    // A paste waiting for confirmation: the text to paste; none dismisses it.
    std::optional<QString> pendingPaste;
    // While true, a Return in the search field only commits the input method's
    // composition and does not paste.
    bool returnCommitsComposition = false;

private:
    std::optional<QString> m_supportDirectory;
    Preferences& m_defaults;
    bool m_running = false;
};

}  // namespace quillmoor
