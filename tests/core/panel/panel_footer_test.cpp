/*
 * Checks which line the panel's footer shows when an update note, a curtain line, both or neither
 * are present. PanelFooter::make yields nothing when both are absent.
 */
#include <gtest/gtest.h>

#include "core/panel/panel_footer.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(PanelFooter, UpdateNoteWinsOverTheCurtainLine) {
    const QString update = u"Quillmoor 2.1 is ready"_s;
    const QString curtain = u"On a call · details hidden"_s;
    EXPECT_EQ(PanelFooter::make(update, curtain), PanelFooter::update(update));
    EXPECT_EQ(PanelFooter::make(std::nullopt, curtain), PanelFooter::curtain(curtain));
    EXPECT_EQ(PanelFooter::make(std::nullopt, curtain)->text(), curtain);
    EXPECT_EQ(PanelFooter::make(std::nullopt, curtain)->kind(), PanelFooter::Kind::curtain);
    EXPECT_EQ(PanelFooter::make(std::nullopt, std::nullopt), std::nullopt);
    // Equal text is not enough: the kind takes part in the comparison.
    EXPECT_NE(PanelFooter::update(curtain), PanelFooter::curtain(curtain));
}

}  // namespace
}  // namespace quillmoor
