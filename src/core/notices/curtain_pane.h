#pragma once

#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// The panes the privacy curtain can hide; coded as their raw values (the case names).
enum class CurtainPane : quint8 {
    clipboard,
    shelf,
    notes,
    today,
    machines,
    audio,
    devices,
    weather,
    yearView,
    calendar,
    flights,
    palette,
    approvals,
    connections,
};

QString toRaw(CurtainPane pane);
std::optional<CurtainPane> curtainPaneFromRaw(QStringView raw);
json::Result<CurtainPane> decodeJson(const json::Value& value, std::type_identity<CurtainPane>);

}  // namespace quillmoor
