#pragma once

// `--check-expansion-frames DIR`, first half: records frame by frame how the island of
// the real panel root view grows and shrinks while it opens, closes, reverses half-way
// and opens with the pane built on hover. Every frame becomes a numbered PNG with its
// measured island size in "frames.csv". It asserts nothing about the figures; it fails
// only when a frame cannot be captured, encoded or written.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QImage>

class QWidget;

namespace quillmoor::ExpansionFramesCheck {

// A pixel belongs to the island from this alpha on.
inline constexpr int kOpaqueAlpha = 243;

struct IslandSize {
    int width = 0;   // largest opaque column - smallest + 1
    int height = 0;  // largest opaque row + 1, rows counted from the top
    bool operator==(const IslandSize&) const = default;
};

struct Capture {
    QImage image;  // RGBA, 8 bits a channel, alpha last, premultiplied; one pixel a point
    IslandSize island;
};

// The island's size in an RGBA image; 0 x 0 when no pixel is opaque.
IslandSize measureIsland(const QImage& image);

// Renders the view with its children into a transparent image of its size. Throws
// "The island frame could not be captured." or "The island frame could not be read.".
Capture capture(QWidget& view);

struct Sample {
    QString sequence;  // "open", "close", "reverse" or "hover"
    qint64 milliseconds = 0;
    IslandSize island;
    QString file;  // "<sequence>-<three-digit index>.png"
    QImage image;
};

QString sampleFileName(const QString& sequence, int index);
// The header "sequence,ms,width,height,file" and one line per sample, joined by line
// feeds, none after the last.
QByteArray framesCsv(const QList<Sample>& samples);
// The one-line summary of the figures.
QString summary(const QList<Sample>& samples);

// The whole check into `folder` (created with its parents).
QString run(const QString& folder);

}  // namespace quillmoor::ExpansionFramesCheck
