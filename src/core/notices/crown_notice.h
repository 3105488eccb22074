#pragma once

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"
#include "core/notices/curtain_pane.h"
#include "core/notices/notice_length.h"

namespace quillmoor {

struct QuillmoorEvent;

// The kinds of notice the crown can show; coded as their raw values (the case names).
enum class CrownNotice : quint8 {
    needsYou,
    notWatching,
    finished,
    failed,
    noOutput,
    todayCue,
    planInvitation,
    shelfKept,
    notesNotSaved,
    clipboardBlocked,
    usage,
    carryPaste,
    callEnded,
    focusEnded,
    actionResult,
    airDropSent,
    airDropFailed,
    lowBattery,
    echo,
    ambient,
};

inline constexpr std::array<CrownNotice, 20> kAllCrownNotices{
    CrownNotice::needsYou,      CrownNotice::notWatching,      CrownNotice::finished,       CrownNotice::failed,
    CrownNotice::noOutput,      CrownNotice::todayCue,         CrownNotice::planInvitation, CrownNotice::shelfKept,
    CrownNotice::notesNotSaved, CrownNotice::clipboardBlocked, CrownNotice::usage,          CrownNotice::carryPaste,
    CrownNotice::callEnded,     CrownNotice::focusEnded,       CrownNotice::actionResult,   CrownNotice::airDropSent,
    CrownNotice::airDropFailed, CrownNotice::lowBattery,       CrownNotice::echo,           CrownNotice::ambient};

QString toRaw(CrownNotice notice);
std::optional<CrownNotice> crownNoticeFromRaw(QStringView raw);
// An unknown string fails decoding.
json::Result<CrownNotice> decodeJson(const json::Value& value, std::type_identity<CrownNotice>);

// The kind of notice an event makes: its explicit `crown` kind when it has one, else
// derived from its event kind (a completed event without a session is ambient).
CrownNotice crownNotice(const QuillmoorEvent& event);

// How long a notice of this kind stays; none for ambient, which is only announced.
std::optional<NoticeLength> length(CrownNotice notice);
// Whether the crown widens for it: every kind but ambient.
bool widens(CrownNotice notice);
// Whether it breaks into a call or share: only lowBattery.
bool breaksCall(CrownNotice notice);

// The title a notice shows while the privacy curtain hides the pane it belongs to.
struct CurtainedNotice {
    CurtainPane pane = CurtainPane::clipboard;
    QString title;

    static json::Result<CurtainedNotice> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const CurtainedNotice&) const = default;
};

}  // namespace quillmoor
