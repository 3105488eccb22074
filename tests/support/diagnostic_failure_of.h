#pragma once

// The sentence a self-check step fails with, or "" when it passes.

#include <functional>

#include <QtCore/QString>

#include "app/diagnostics/diagnostic_failure.h"

namespace quillmoor::testing {

inline QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DiagnosticFailure& failure) {
        return failure.message();
    }
    return {};
}

}  // namespace quillmoor::testing
