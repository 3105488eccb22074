/*
 * Pins the registry of modules: its order, the raw id, title, symbol and flags of each entry, and
 * the way ids are parsed. One table serves as the expected registry and is walked in step with
 * kAllQuillmoorModules, so adding, removing or moving a module means editing the table too. The
 * remaining tests cover a few full summaries and the strictness of id parsing.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/modules/quillmoor_modules.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

TEST(QuillmoorModuleID, RegistryOrderTitlesAndSymbols) {
    using M = QuillmoorModuleID;
    // Rows stand in registry order. The raw id need not match the enumerator or the title:
    // yearView is stored as "perspective", and devices is titled "Headphones".
    const struct {
        M module;
        const char* raw;
        const char* title;
        const char* symbol;
        bool primary;
    } table[] = {
        {M::inbox, "inbox", "Inbox", "tray", true},
        {M::today, "today", "Today", "checklist", false},
        {M::focus, "focus", "Focus", "timer", true},
        {M::sounds, "sounds", "Sounds", "waveform", false},
        {M::audio, "audio", "Audio", "speaker.wave.2", true},
        {M::devices, "devices", "Headphones", "airpodspro", false},
        {M::clipboard, "clipboard", "Clipboard", "doc.on.clipboard", false},
        {M::shelf, "shelf", "Shelf", "shippingbox", true},
        {M::notes, "notes", "Notes", "note.text", false},
        {M::prompter, "prompter", "Prompter", "text.line.first.and.arrowtriangle.forward", false},
        {M::weather, "weather", "Weather", "cloud.sun", false},
        {M::flights, "flights", "Flights", "airplane", false},
        {M::yearView, "perspective", "Perspective", "circle.grid.3x3", false},
        {M::calendar, "calendar", "Calendar", "calendar", false},
    };
    // Must stop the test on a mismatch, because the loop uses one index for both arrays and could
    // read past the end of the shorter one.
    ASSERT_EQ(std::size(table), kAllQuillmoorModules.size());
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        EXPECT_EQ(kAllQuillmoorModules[i], row.module) << row.raw;
        EXPECT_EQ(toRaw(row.module), QString::fromLatin1(row.raw));
        EXPECT_EQ(quillmoorModuleIDFromRaw(QString::fromLatin1(row.raw)), row.module);
        EXPECT_EQ(title(row.module), QString::fromLatin1(row.title));
        EXPECT_EQ(symbol(row.module), QString::fromLatin1(row.symbol));
        EXPECT_EQ(isPrimary(row.module), row.primary) << row.raw;
        // The same column is used twice: the modules on by default are exactly the primary ones.
        EXPECT_EQ(enabledByDefault(row.module), row.primary) << row.raw;
        EXPECT_FALSE(summary(row.module).isEmpty()) << row.raw;
    }
}

TEST(QuillmoorModuleID, SummariesAreTheFixedSentences) {
    EXPECT_EQ(summary(QuillmoorModuleID::inbox),
              u"Claude Code, Codex and OpenCode sessions that need you, finished or working."_s);
    EXPECT_EQ(summary(QuillmoorModuleID::flights),
              u"Nearby aircraft from Vantorel’s live Ireland coverage, with optional spoken callouts."_s);
    EXPECT_EQ(summary(QuillmoorModuleID::calendar),
              u"Today’s meetings, a reminder before each, and Join for video calls."_s);
}

TEST(QuillmoorModuleID, OnlyTheExactLowerCaseIdsAreKnown) {
    // Neither case nor surrounding spaces are forgiven, and an empty text is no id.
    for (const char* raw : {"Inbox", " inbox", "inbox ", "", "airpods"})
        EXPECT_EQ(quillmoorModuleIDFromRaw(QString::fromLatin1(raw)), std::nullopt) << raw;
    // Decoded as a plain list, one unknown id fails the whole list, whereas the enabled list of
    // the module settings drops it.
    EXPECT_FALSE(json::decode<QList<QuillmoorModuleID>>(R"(["inbox", "Inbox"])", json::KeyStyle::Exact).has_value());
    const auto decoded = json::decode<QList<QuillmoorModuleID>>(R"(["shelf", "inbox"])", json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    // The order written is kept; nothing is sorted into registry order here.
    EXPECT_EQ(*decoded, (QList<QuillmoorModuleID>{QuillmoorModuleID::shelf, QuillmoorModuleID::inbox}));
}

}  // namespace
}  // namespace quillmoor
