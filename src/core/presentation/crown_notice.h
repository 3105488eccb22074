#pragma once

#include <optional>

#include <QtCore/QString>

#include "core/foundation/json.h"
#include "core/presentation/curtain.h"

namespace quillmoor {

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

QString toRaw(CrownNotice notice);
std::optional<CrownNotice> crownNoticeFromRaw(QStringView raw);
// An unknown string fails decoding.
json::Result<CrownNotice> decodeJson(const json::Value& value, std::type_identity<CrownNotice>);

// The title a notice shows while the privacy curtain hides the pane it belongs to.
struct CurtainedNotice {
    CurtainPane pane = CurtainPane::clipboard;
    QString title;

    static json::Result<CurtainedNotice> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const CurtainedNotice&) const = default;
};

}  // namespace quillmoor
