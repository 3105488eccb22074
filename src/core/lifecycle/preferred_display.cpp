/*
 * Picks one screen by running tests in falling priority over the same list, so within each test
 * the earliest match in list order wins.
 */
#include "core/lifecycle/preferred_display.h"

#include <algorithm>

namespace quillmoor::PreferredDisplay {

std::optional<DisplayCandidate> resolve(const std::optional<QString>& requested, const QList<DisplayCandidate>& screens,
                                        std::optional<quint32> previous) {
    const auto first = [&](auto&& matches) -> std::optional<DisplayCandidate> {
        const auto it = std::ranges::find_if(screens, matches);
        if (it == screens.end())
            return std::nullopt;
        return *it;
    };
    // A requested screen that is not connected falls through to the automatic choice.
    if (requested) {
        if (auto screen = first([&](const DisplayCandidate& s) { return s.uuid == *requested; }))
            return screen;
    }
    if (previous) {
        // Keeps the host steady: with notched screens 1 and 2 and previous 2, the result stays 2
        // although 1 comes first.
        if (auto screen = first([&](const DisplayCandidate& s) { return s.notched && s.numericID == *previous; }))
            return screen;
    }
    if (auto screen = first([](const DisplayCandidate& s) { return s.notched; }))
        return screen;
    if (auto screen = first([](const DisplayCandidate& s) { return s.main; }))
        return screen;
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first();
}

}  // namespace quillmoor::PreferredDisplay
