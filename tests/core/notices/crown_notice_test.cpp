/*
 * Checks how an event is mapped to a crown notice, and how the notice then determines its length
 * in seconds and its flags. An event's kind gives the notice unless the event names one, the
 * notice gives a NoticeLength, and the user's scale multiplies the base seconds of that length.
 * The tests take these stages one at a time, so a failure points at the stage that changed.
 */
#include <gtest/gtest.h>

#include "core/foundation/json.h"
#include "core/notices/crown_notice.h"
#include "core/notices/notice_length.h"
#include "core/notices/quillmoor_event.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Sets only the fields the table varies. Without a crown argument the event names no notice, and
// the kind decides.
QuillmoorEvent event(QuillmoorEventKind kind, bool withThread, std::optional<CrownNotice> crown = {}) {
    QuillmoorEvent e;
    e.id = u"e"_s;
    e.kind = kind;
    if (withThread)
        e.threadID = u"t"_s;
    e.crown = crown;
    return e;
}

TEST(CrownNotice, EventKindGivesTheNoticeUnlessTheEventNamesOne) {
    using K = QuillmoorEventKind;
    // A thread matters for completed: with one the notice is finished, without one it is ambient.
    // In the last two rows the named notice wins over the kind.
    const struct {
        QuillmoorEvent event;
        CrownNotice expected;
    } cases[] = {
        {event(K::completed, true), CrownNotice::finished},
        {event(K::completed, false), CrownNotice::ambient},
        {event(K::needsAttention, false), CrownNotice::needsYou},
        {event(K::disconnected, false), CrownNotice::notWatching},
        {event(K::failed, true), CrownNotice::failed},
        {event(K::reconnected, true), CrownNotice::ambient},
        {event(K::nudge, true), CrownNotice::ambient},
        {event(K::failed, true, CrownNotice::usage), CrownNotice::usage},
        {event(K::needsAttention, true, CrownNotice::echo), CrownNotice::echo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crownNotice(c.event), c.expected) << toRaw(c.event.kind).toStdString();
}

TEST(CrownNotice, LengthsAndFlagsFollowTheKind) {
    for (CrownNotice notice : kAllCrownNotices) {
        // Standard is the expectation for each notice not listed in the switch, so a newly added
        // one fails here unless its length is standard.
        std::optional<NoticeLength> expected = NoticeLength::standard;
        switch (notice) {
        case CrownNotice::needsYou:
            expected = NoticeLength::untilHandled;
            break;
        case CrownNotice::planInvitation:
        case CrownNotice::usage:
        case CrownNotice::callEnded:
        case CrownNotice::focusEnded:
        case CrownNotice::airDropFailed:
            expected = NoticeLength::long_;
            break;
        case CrownNotice::echo:
            expected = NoticeLength::brief;
            break;
        case CrownNotice::ambient:
            // Ambient has no length at all, which differs from untilHandled: that is a length, but
            // one without seconds.
            expected.reset();
            break;
        default:
            break;
        }
        EXPECT_EQ(length(notice), expected) << toRaw(notice).toStdString();
        EXPECT_EQ(widens(notice), notice != CrownNotice::ambient) << toRaw(notice).toStdString();
        // Low battery is the single notice allowed to break into a call.
        EXPECT_EQ(breaksCall(notice), notice == CrownNotice::lowBattery) << toRaw(notice).toStdString();
    }
}

TEST(NoticeLength, SecondsAreTheBaseTimesTheScale) {
    using L = NoticeLength;
    using S = NoticeLengthScale;
    // A brief notice lasts 1.5 seconds, so the longer scale gives 1.5 * 1.5 = 2.25 and longest 1.5
    // * 2.5 = 3.75. These values are exact in binary, which is why plain equality works. No scale
    // can give untilHandled a number, so it yields nullopt.
    const struct {
        L length;
        S scale;
        std::optional<double> seconds;
    } cases[] = {
        {L::brief, S::default_, 1.5}, {L::brief, S::longer, 2.25},
        {L::brief, S::longest, 3.75}, {L::standard, S::default_, 4},
        {L::standard, S::longer, 6},  {L::standard, S::longest, 10},
        {L::long_, S::default_, 8},   {L::long_, S::longer, 12},
        {L::long_, S::longest, 20},   {L::untilHandled, S::longest, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seconds(c.length, c.scale), c.seconds) << int(c.length) << " " << toRaw(c.scale).toStdString();
    EXPECT_EQ(factor(S::default_), 1);
    EXPECT_EQ(factor(S::longer), 1.5);
    EXPECT_EQ(factor(S::longest), 2.5);
}

TEST(NoticeLengthScale, CodedAsItsCaseNames) {
    // The stored word is "default"; the enumerator has a trailing underscore because default is a
    // C++ keyword.
    const QStringList raw{u"default"_s, u"longer"_s, u"longest"_s};
    for (qsizetype i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(toRaw(kAllNoticeLengthScales[i]), raw[i]);
        EXPECT_EQ(noticeLengthScaleFromRaw(raw[i]), kAllNoticeLengthScales[i]);
    }
    EXPECT_EQ(noticeLengthScaleFromRaw(u"Default"), std::nullopt);
    // Decoding the scale by itself is strict; falling back to the default is left to the module
    // settings.
    EXPECT_FALSE(json::decode<QList<NoticeLengthScale>>(R"(["long"])", json::KeyStyle::Exact).has_value());
}

}  // namespace
}  // namespace quillmoor
