#pragma once

// Whether a display mirrors another, read from XRandR: two outputs driven by one CRTC,
// or two lit CRTCs that show the same place of the screen at the same size.

#include <QtCore/QList>
#include <QtCore/QRect>

namespace quillmoor::DisplayMirroring {

// One lit CRTC: the part of the screen it shows and how many outputs it drives.
struct CrtcLayout {
    QRect area;
    int outputs = 0;

    bool operator==(const CrtcLayout&) const = default;
};

bool mirrored(const QList<CrtcLayout>& crtcs);
// The CRTCs of the app's X connection; empty without X or RandR (no mirroring).
QList<CrtcLayout> read();
inline bool anyDisplayMirrored() {
    return mirrored(read());
}

}  // namespace quillmoor::DisplayMirroring
