/*
 * Works out which calmer schedules would still change the given settings and applies the chosen
 * one to a copy. The conditions in choices() mirror the effects in apply(), so a change to one
 * needs the same change in the other.
 */
#include "core/today/morning_plan_back_off.h"

#include <algorithm>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 3> kMorningPlanBackOffRaw = {"later", "weekdaysOnly", "stop"};
// The latest the window of a later start ends.
constexpr int kLaterEnd = 720;
// A later start keeps at least this many minutes of window.
constexpr int kShortestWindow = 60;

}  // namespace

namespace morning_plan_back_off {

QList<MorningPlanBackOff> choices(const MorningPlanSettings& settings) {
    QList<MorningPlanBackOff> result;
    // A start of 600 or later can still qualify through a short window: 600 to 630 ends before
    // both 720 and 660. A window that already ends at 720 or later would not be extended by
    // apply(), so it is left out.
    if (settings.start < laterStart ||
        (settings.end < kLaterEnd && settings.end < std::max(settings.start, laterStart) + kShortestWindow))
        result.append(MorningPlanBackOff::later);
    if (!settings.weekdaysOnly)
        result.append(MorningPlanBackOff::weekdaysOnly);
    if (settings.enabled)
        result.append(MorningPlanBackOff::stop);
    return result;
}

MorningPlanSettings apply(MorningPlanBackOff choice, MorningPlanSettings settings) {
    switch (choice) {
    case MorningPlanBackOff::later:
        settings.start = std::max(settings.start, laterStart);
        // Moving 480 to 640 to a start of 600 leaves 40 minutes, so the end becomes 720; an end of
        // 700 would stay. The maximum keeps an end already past 720 from being pulled back.
        if (settings.end < settings.start + kShortestWindow)
            settings.end = std::max(settings.end, kLaterEnd);
        break;
    case MorningPlanBackOff::weekdaysOnly:
        settings.weekdaysOnly = true;
        break;
    case MorningPlanBackOff::stop:
        settings.enabled = false;
        break;
    }
    return settings;
}

}  // namespace morning_plan_back_off

QString toRaw(MorningPlanBackOff choice) {
    return raw_enum::toRaw(kMorningPlanBackOffRaw, choice);
}

std::optional<MorningPlanBackOff> morningPlanBackOffFromRaw(QStringView raw) {
    return raw_enum::fromRaw<MorningPlanBackOff>(kMorningPlanBackOffRaw, raw);
}

}  // namespace quillmoor
