/*
 * Converts crown notices to and from their raw strings, and curtained notices to and from JSON
 * objects. One string table serves all three enum conversions, so writing and reading share the
 * same spelling.
 */
#include "core/presentation/crown_notice.h"

#include <array>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// Strings stand in the order of the enumerators, and position is their only link: `failed` has
// value 3 and its string index 3. Insert or move both together.
constexpr std::array<const char*, 20> kCrownNoticeRaw{
    "needsYou",    "notWatching",      "finished",   "failed",       "noOutput",     "todayCue",      "planInvitation",
    "shelfKept",   "notesNotSaved",    "clipboardBlocked", "usage",  "carryPaste",   "callEnded",     "focusEnded",
    "actionResult", "airDropSent",     "airDropFailed",    "lowBattery", "echo",     "ambient"};

}  // namespace

QString toRaw(CrownNotice notice) {
    return raw_enum::toRaw(kCrownNoticeRaw, notice);
}

std::optional<CrownNotice> crownNoticeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<CrownNotice>(kCrownNoticeRaw, raw);
}

json::Result<CrownNotice> decodeJson(const json::Value& value, std::type_identity<CrownNotice>) {
    return raw_enum::decode<CrownNotice>(kCrownNoticeRaw, value, "crown notice");
}

json::Result<CurtainedNotice> CurtainedNotice::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    CurtainedNotice notice;
    // Both keys are read as required. toJson() writes the same two names, so a rename must change
    // both methods.
    notice.pane = r.required<CurtainPane>(u"pane");
    notice.title = r.required<QString>(u"title");
    return r.finish(std::move(notice));
}

QJsonValue CurtainedNotice::toJson() const {
    QJsonObject object;
    object.insert(QLatin1StringView("pane"), toRaw(pane));
    object.insert(QLatin1StringView("title"), title);
    return object;
}

}  // namespace quillmoor
