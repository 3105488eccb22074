/*
 * Turns the kind of an error into an English sentence; encoder and system errors carry their own
 * message, while the other kinds are created with an empty one and get a fixed text.
 */
#include "core/recording/screen_recording_error.h"

namespace quillmoor {

QString ScreenRecordingError::description() const {
    switch (m_kind) {
    case Kind::encoder:
        return QStringLiteral("The recording could not be saved: ") + m_message;
    case Kind::permissionDenied:
        return QStringLiteral("Screen recording needs an X11 session. Log in to one, then try again.");
    case Kind::displayUnavailable:
        return QStringLiteral("The display hosting Quillmoor is unavailable. Reconnect it before starting a recording.");
    case Kind::noFrames:
        return QStringLiteral("No screen frames arrived from the X server. Try again; if it keeps happening, log in to an X11 session.");
    case Kind::invalidOutput:
        return QStringLiteral(
            "The recording could not be verified as a playable movie. The partial file has been kept.");
    case Kind::system:
        return m_message;
    case Kind::cancelled:
        return QStringLiteral("The recording was stopped.");
    }
    // Reached just for a value outside the enum, as the switch names every Kind; leaving out a
    // default lets the compiler warn when a new one has no sentence.
    return m_message;
}

}  // namespace quillmoor
