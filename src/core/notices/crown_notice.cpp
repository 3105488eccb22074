/*
 * Maps notice kinds to and from their raw text, derives a kind from an event, and holds the
 * display rules for each kind. An event goes through crownNotice first; the kind it returns is
 * what length, widens and breaksCall then take. These functions work from their arguments alone
 * and share no changing state. CurtainedNotice adds its own JSON form and relies on the text
 * coding of CurtainPane for its pane.
 */
#include "core/notices/crown_notice.h"

#include <array>

#include "core/foundation/raw_enum.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {
namespace {

// The helpers get only this table and a value, so position is the sole link between a string and
// its enumerator. A kind inserted in the enum needs its string at the same index here, or the
// later kinds take their neighbours' text.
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

CrownNotice crownNotice(const QuillmoorEvent& event) {
    if (event.crown)
        return *event.crown;
    switch (event.kind) {
    case QuillmoorEventKind::completed:
        // Presence alone decides: a threadID that holds an empty string still gives finished.
        return event.threadID ? CrownNotice::finished : CrownNotice::ambient;
    case QuillmoorEventKind::needsAttention:
        return CrownNotice::needsYou;
    case QuillmoorEventKind::disconnected:
        return CrownNotice::notWatching;
    case QuillmoorEventKind::failed:
        return CrownNotice::failed;
    case QuillmoorEventKind::reconnected:
    case QuillmoorEventKind::nudge:
        return CrownNotice::ambient;
    }
    return CrownNotice::ambient;
}

std::optional<NoticeLength> length(CrownNotice notice) {
    switch (notice) {
    case CrownNotice::needsYou:
        return NoticeLength::untilHandled;
    case CrownNotice::planInvitation:
    case CrownNotice::usage:
    case CrownNotice::callEnded:
    case CrownNotice::focusEnded:
    case CrownNotice::airDropFailed:
        // At the longer scale, for example, airDropFailed resolves to long_ and seconds() then
        // gives 12.
        return NoticeLength::long_;
    case CrownNotice::echo:
        return NoticeLength::brief;
    case CrownNotice::ambient:
        // Empty here means no stay at all, whereas an empty result from seconds() means a stay
        // without a time limit. Callers must keep the two apart.
        return std::nullopt;
    case CrownNotice::notWatching:
    case CrownNotice::finished:
    case CrownNotice::failed:
    case CrownNotice::noOutput:
    case CrownNotice::todayCue:
    case CrownNotice::shelfKept:
    case CrownNotice::notesNotSaved:
    case CrownNotice::clipboardBlocked:
    case CrownNotice::carryPaste:
    case CrownNotice::actionResult:
    case CrownNotice::airDropSent:
    case CrownNotice::lowBattery:
        return NoticeLength::standard;
    }
    return std::nullopt;
}

bool widens(CrownNotice notice) {
    // Written as one exclusion, so a kind added later widens unless it is named here.
    return notice != CrownNotice::ambient;
}

bool breaksCall(CrownNotice notice) {
    return notice == CrownNotice::lowBattery;
}

json::Result<CurtainedNotice> CurtainedNotice::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    CurtainedNotice notice;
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
