#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/modules/module_dock.h"
#include "core/modules/module_settings.h"

namespace quillmoor {
namespace {

using M = QuillmoorModuleID;
using Modules = QList<QuillmoorModuleID>;

Modules without(const Modules& all, const Modules& removed) {
    Modules rest;
    for (M module : all) {
        if (!removed.contains(module))
            rest.append(module);
    }
    return rest;
}

TEST(ModuleDock, DirectTabsShrinkWithTheAvailableWidth) {
    const QuillmoorModuleSettings settings;  // Inbox, Focus, Audio and Shelf on
    const struct {
        double width;
        double title;
        Modules direct;
        bool showsTitle;
    } cases[] = {
        {300, 0, {M::inbox, M::focus, M::audio, M::shelf}, false},
        {241, 0, {M::inbox, M::focus, M::audio, M::shelf}, false},  // 5 x 34 + 4 x 2 + 63
        {300, 59, {M::inbox, M::focus, M::audio, M::shelf}, true},
        {300, 60, {M::inbox, M::focus, M::audio, M::shelf}, false},
        {300, -20, {M::inbox, M::focus, M::audio, M::shelf}, false},
        {300, qQNaN(), {M::inbox, M::focus, M::audio, M::shelf}, false},
        {240, 0, {M::inbox, M::focus, M::audio}, false},
        {205, 30, {M::inbox, M::focus, M::audio}, false},
        {204, 0, {M::inbox, M::focus}, false},
        {133, 0, {M::inbox}, false},
        {100, 0, {}, false},  // only the overflow button fits
        {90, 0, {}, false},
        {qQNaN(), 0, {}, false},
    };
    for (const auto& c : cases) {
        const ModuleDock dock = ModuleDock::make(settings, c.width, c.title);
        EXPECT_EQ(dock.direct, c.direct) << c.width << " " << c.title;
        EXPECT_EQ(dock.showsSelectedTitle, c.showsTitle) << c.width << " " << c.title;
        EXPECT_EQ(dock.overflow, without(settings.navigationOrder(), c.direct)) << c.width;
    }
}

TEST(ModuleDock, OverflowListsDisabledModulesInNavigationOrder) {
    QuillmoorModuleSettings settings;
    settings.set(M::focus, false);
    settings.moveNavigation(M::shelf, -10);  // right after Inbox
    // Three primary modules on: the full strip needs 4 x 34 + 3 x 2 + 63 = 205.
    const ModuleDock dock = ModuleDock::make(settings, 205, 0);
    EXPECT_EQ(dock.direct, (Modules{M::inbox, M::shelf, M::audio}));
    EXPECT_EQ(dock.overflow.size(), 11);
    EXPECT_TRUE(dock.overflow.contains(M::focus));
    EXPECT_EQ(dock.overflow, without(settings.navigationOrder(), dock.direct));

    EXPECT_EQ(ModuleDock::make(settings, 204, 0).direct, (Modules{M::inbox, M::shelf}));
}

}  // namespace
}  // namespace quillmoor
