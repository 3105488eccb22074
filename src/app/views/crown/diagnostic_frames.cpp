#include "app/views/crown/diagnostic_frames.h"

#include <QtCore/QHash>

namespace quillmoor::DiagnosticFrames {

namespace {

// Main thread only, like the views that write it.
QHash<QString, QRectF>& frames() {
    static QHash<QString, QRectF> table;
    return table;
}

}  // namespace

void record(const QString& space, std::optional<QRectF> frame) {
    if (frame)
        frames().insert(space, *frame);
    else
        frames().remove(space);
}

std::optional<QRectF> frame(const QString& space) {
    const auto it = frames().constFind(space);
    if (it == frames().constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace quillmoor::DiagnosticFrames
