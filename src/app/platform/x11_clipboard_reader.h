#pragma once

// Reads what the owner of an X11 selection (CLIPBOARD unless named) offers, on a
// connection of its own, so that an owner that never answers costs a worker thread a
// bounded wait and never the GUI thread (Qt's own clipboard waits up to five seconds there).

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor::X11ClipboardReader {

// Each request to the owner (the formats, the password-manager hint, the text) gets
// this long, INCR transfers included.
inline constexpr int stepTimeoutMs = 1000;
// A longer text is not read to its end; the history would refuse it anyway.
inline constexpr qsizetype maximumTextBytes = 131'072;

struct Snapshot {
    QStringList types;               // the TARGETS the owner offers, by atom name
    QByteArray passwordManagerHint;  // the data under x-kde-passwordManagerHint; empty without it
    std::optional<QString> text;     // UTF8_STRING; none when not offered, refused, too long or late

    bool operator==(const Snapshot&) const = default;
};

// The owner's offer; none without a display, without an owner, or when the owner did
// not answer the request for its formats in time. Blocks up to a few steps' time: call
// it off the GUI thread. `display` empty means $DISPLAY.
std::optional<Snapshot> read(const QByteArray& display = {}, int timeoutMs = stepTimeoutMs,
                             const QByteArray& selection = QByteArrayLiteral("CLIPBOARD"));

}  // namespace quillmoor::X11ClipboardReader
