#pragma once

#include <optional>
#include <variant>

#include <QtCore/QString>

#include "core/foundation/json.h"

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
    perspective,
    calendar,
    flights,
    palette,
    approvals,
    connections,
};

QString toRaw(CurtainPane pane);
std::optional<CurtainPane> curtainPaneFromRaw(QStringView raw);
json::Result<CurtainPane> decodeJson(const json::Value& value, std::type_identity<CurtainPane>);

// A text as the privacy curtain presents it: shown, replaced by a bar, or left out.
class CurtainedText {
public:
    struct Bar {
        bool operator==(const Bar&) const = default;
    };
    struct Omitted {
        bool operator==(const Omitted&) const = default;
    };

    static CurtainedText text(QString text) { return CurtainedText(std::move(text)); }
    static CurtainedText bar() { return CurtainedText(Bar{}); }
    static CurtainedText omitted() { return CurtainedText(Omitted{}); }

    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isBar() const { return std::holds_alternative<Bar>(m_value); }
    bool isOmitted() const { return std::holds_alternative<Omitted>(m_value); }
    // The carried text; none for a bar or an omitted text.
    std::optional<QString> shownText() const;

    bool operator==(const CurtainedText&) const = default;

private:
    template <typename T>
    explicit CurtainedText(T value) : m_value(std::move(value)) {}

    std::variant<QString, Bar, Omitted> m_value;
};

}  // namespace quillmoor

