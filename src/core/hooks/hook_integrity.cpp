/*
 * Compares the installed hook with the bundled one by digest, once the cases where either is
 * absent are settled, and sorts the result into one of three states.
 */
#include "core/hooks/hook_integrity.h"

#include "core/hooks/hook_review.h"

namespace quillmoor {

HookIntegrity::State HookIntegrity::check(const std::optional<QByteArray>& installed,
                                          const std::optional<QByteArray>& bundled) {
    // Tested first, so with both absent the answer is notInstalled.
    if (!installed)
        return State::notInstalled;
    if (!bundled)
        return State::modified;
    return digest(*installed) == digest(*bundled) ? State::intact : State::modified;
}

QString HookIntegrity::digest(const QByteArray& bytes) {
    // The hook review records hooks by the same digest.
    return hookDigest(bytes);
}

}  // namespace quillmoor
