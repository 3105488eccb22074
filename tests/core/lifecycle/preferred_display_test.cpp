/*
 * Checks the order of rules that picks one display from those connected: the requested one, else
 * the previous one if it is notched, else a notched one, else the main one, else the first.
 * Nothing comes back only when the list is empty.
 */
#include <gtest/gtest.h>

#include "core/lifecycle/preferred_display.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

DisplayCandidate screen(const char* uuid, quint32 id, bool notched, bool main) {
    return {QString::fromLatin1(uuid), id, QString::fromLatin1(uuid), notched, main};
}

TEST(PreferredDisplay, FirstRuleThatYieldsAScreenWins) {
    const auto builtIn = screen("built-in", 1, true, false);
    const auto second = screen("second", 2, true, false);
    const auto external = screen("external", 3, false, true);
    const auto plainA = screen("plain-a", 4, false, false);
    const auto plainB = screen("plain-b", 5, false, false);
    // In "previous gone", neither "gone" nor id 9 is connected, so the notched builtIn wins
    // although external is main and listed first. In "previous not notched", id 3 is connected but
    // has no notch, so it is passed over too.
    const struct {
        const char* name;
        std::optional<QString> requested;
        QList<DisplayCandidate> screens;
        std::optional<quint32> previous;
        std::optional<DisplayCandidate> expected;
    } cases[] = {
        {"requested and connected", u"external"_s, {builtIn, external}, 1, external},
        {"requested gone, previous notched", u"gone"_s, {builtIn, second, external}, 2, second},
        {"previous not notched", std::nullopt, {external, builtIn}, 3, builtIn},
        {"previous gone", u"gone"_s, {external, builtIn, second}, 9, builtIn},
        {"no housing: main", std::nullopt, {plainA, external}, std::nullopt, external},
        {"no housing, no main: first", std::nullopt, {plainA, plainB}, 5, plainA},
        {"no screens", u"external"_s, {}, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreferredDisplay::resolve(c.requested, c.screens, c.previous), c.expected) << c.name;
}

}  // namespace
}  // namespace quillmoor
