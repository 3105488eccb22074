#pragma once

// Why a recording could not be made or saved, with the sentence the user reads, and the
// movie a finished recording left.

#include <QtCore/QString>

namespace quillmoor {

class ScreenRecordingError {
public:
    enum class Kind : quint8 {
        encoder,             // the message says which step of the encoding failed
        permissionDenied,
        displayUnavailable,
        noFrames,
        invalidOutput,
        system,              // a file or platform error, described by its message
        cancelled,           // a stop ended the work; never shown
    };

    static ScreenRecordingError encoder(QString message) { return {Kind::encoder, std::move(message)}; }
    static ScreenRecordingError permissionDenied() { return {Kind::permissionDenied, {}}; }
    static ScreenRecordingError displayUnavailable() { return {Kind::displayUnavailable, {}}; }
    static ScreenRecordingError noFrames() { return {Kind::noFrames, {}}; }
    static ScreenRecordingError invalidOutput() { return {Kind::invalidOutput, {}}; }
    static ScreenRecordingError system(QString description) { return {Kind::system, std::move(description)}; }
    static ScreenRecordingError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    // Fixed English sentences, as the recording texts of the other platforms are.
    QString description() const;

    bool operator==(const ScreenRecordingError&) const = default;

private:
    ScreenRecordingError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

// A finished, verified movie.
struct ScreenRecordingFile {
    QString path;
    double duration = 0;  // seconds, as read back from the file

    bool operator==(const ScreenRecordingFile&) const = default;
};

}  // namespace quillmoor
