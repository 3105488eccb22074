#pragma once

// Where the crown's controls sit on a self-check store: the crown records the search
// button's frame under "DiagnosticSearch" and the recording control's under
// "DiagnosticCrown", in the crown's own coordinates, and the self-checks read them.

#include <optional>

#include <QtCore/QRectF>
#include <QtCore/QString>

namespace quillmoor::DiagnosticFrames {

inline const QString search = QStringLiteral("DiagnosticSearch");
inline const QString crown = QStringLiteral("DiagnosticCrown");

// Records `frame` under `space`; none forgets it (the control is not shown).
void record(const QString& space, std::optional<QRectF> frame);
std::optional<QRectF> frame(const QString& space);

}  // namespace quillmoor::DiagnosticFrames
