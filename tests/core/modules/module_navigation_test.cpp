#include <gtest/gtest.h>

#include <QtCore/QtNumeric>

#include "core/modules/module_navigation.h"
#include "core/modules/module_settings.h"

namespace quillmoor {
namespace {

using M = QuillmoorModuleID;
using Modules = QList<QuillmoorModuleID>;

TEST(ModuleNavigation, RowsFollowTheHeightBetweenOneAndFive) {
    const QuillmoorModuleSettings settings;
    const struct {
        double height;
        double rowHeight;
        Modules primary;
    } cases[] = {
        {100, 44, {M::inbox}},
        {184, 44, {M::inbox, M::focus}},
        {228, 44, {M::inbox, M::focus, M::audio}},
        {400, 44, {M::inbox, M::focus, M::audio, M::shelf}},  // five rows, four candidates
        {50, 44, {M::inbox}},
        {400, 0, {M::inbox, M::focus, M::audio, M::shelf}},  // rows under a point count as one
        {qQNaN(), 44, {M::inbox}},
        {400, qQNaN(), {M::inbox, M::focus, M::audio, M::shelf}},  // as a one-point row
        {qInf(), 44, {M::inbox, M::focus, M::audio, M::shelf}},
    };
    for (const auto& c : cases) {
        const ModuleNavigation navigation = ModuleNavigation::make(settings, c.height, c.rowHeight);
        EXPECT_EQ(navigation.primary, c.primary) << c.height << " " << c.rowHeight;
        EXPECT_EQ(navigation.all, settings.navigationOrder());
        EXPECT_EQ(navigation.all.size(), 14);
        EXPECT_TRUE(navigation.catalogue);
    }
}

TEST(ModuleNavigation, OpeningModuleKeepsOrChoosesThePage) {
    const struct {
        const char* name;
        bool expanded;
        std::optional<M> destination;
        bool preserving;
        std::optional<M> opens;
    } cases[] = {
        {"collapsed, nothing asked", false, std::nullopt, false, M::inbox},
        {"collapsed, navigation kept", false, std::nullopt, true, std::nullopt},
        {"collapsed, with a destination", false, M::weather, true, M::weather},
        {"expanded, nothing asked", true, std::nullopt, false, std::nullopt},
        {"expanded, with a destination", true, M::notes, false, M::notes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleNavigation::openingModule(c.expanded, c.destination, c.preserving), c.opens) << c.name;
}

}  // namespace
}  // namespace quillmoor
