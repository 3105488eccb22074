#pragma once

// `--check-expansion-frames DIR`, second half: the privacy curtain must cover the open
// Inbox from the first frame after it is asked to close. It measures how much the curtain
// changes, closes it again and samples a frame every 1/60 s for 0.3 s; each must already
// match the curtained panel within 40 pixels. The frame table goes to
// "curtain-frames.csv".

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

class QImage;

namespace quillmoor::CurtainFramesCheck {

// A curtain that changes no more pixels than this proves nothing.
inline constexpr qint64 kMinimumBaseline = 400;
// A sampled frame may differ from the curtained panel by this many pixels.
inline constexpr qint64 kFrameTolerance = 40;
// A channel may differ by this much and the pixel still matches.
inline constexpr int kChannelTolerance = 24;

// The number of pixels of which any byte differs by more than 24. Both images must have
// the same size and layout; otherwise "The curtain frames could not be compared.".
qint64 difference(const QImage& first, const QImage& second);

// Throws the "proves nothing" sentence for a baseline of 400 or less.
void requireBaseline(qint64 baseline);
// Throws the sentence naming frame `index` when it differs by more than 40 pixels.
void requireClosedFrame(int index, qint64 differing);

struct FrameLine {
    int index = 0;
    qint64 milliseconds = 0;
    qint64 differing = 0;
};
QByteArray framesCsv(const QList<FrameLine>& lines);

// The whole check into `folder` (created with its parents).
QString run(const QString& folder);

}  // namespace quillmoor::CurtainFramesCheck
