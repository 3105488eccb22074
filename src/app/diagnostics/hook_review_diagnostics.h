#pragma once

// The approval hook's review, install and removal sheets in fixed sample states, and a
// check of the rules behind them: which run-health notice shows and goes when the hook's
// own warning is hidden, and that a settings edit never asks the helper to prune backups.

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/hooks/hook_review.h"

namespace quillmoor::HookReviewDiagnostics {

// The fixture names, in their order.
const QStringList& fixtures();

// The review a fixture shows: an installed script that is readable (the local hook, or
// the app's own copy for "Hook-review-matching"), blocked or missing. Throws
// DiagnosticFailure when the review cannot be built.
HookReviewSnapshot sample(const QString& name);

// Throws DiagnosticFailure with the sentence of the first rule that does not hold.
void check();

// `--show-hook-review-fixture NAME`: checks, then shows the fixture in a window of its
// own until the event loop ends. An unknown name or a failed check opens no window.
QFuture<QString> show(const QString& name);

// Fills the show step of the self-check flags.
void install();

}  // namespace quillmoor::HookReviewDiagnostics
