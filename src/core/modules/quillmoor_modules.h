#pragma once

// The closed list of the panel's modules, in registry order, with each module's fixed
// presentation data. Stored settings, links, palette commands and notice destinations
// refer to a module by its raw id.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

enum class QuillmoorModuleID : quint8 {
    inbox,
    today,
    focus,
    sounds,
    audio,
    devices,
    clipboard,
    shelf,
    notes,
    prompter,
    weather,
    flights,
    yearView,
    calendar,
};

// Registry order.
inline constexpr std::array<QuillmoorModuleID, 14> kAllQuillmoorModules{
    QuillmoorModuleID::inbox,       QuillmoorModuleID::today,   QuillmoorModuleID::focus,
    QuillmoorModuleID::sounds,      QuillmoorModuleID::audio,   QuillmoorModuleID::devices,
    QuillmoorModuleID::clipboard,   QuillmoorModuleID::shelf,   QuillmoorModuleID::notes,
    QuillmoorModuleID::prompter,    QuillmoorModuleID::weather, QuillmoorModuleID::flights,
    QuillmoorModuleID::yearView, QuillmoorModuleID::calendar};

QString toRaw(QuillmoorModuleID module);
// Exact, case-sensitive match of a raw id; anything else is none.
std::optional<QuillmoorModuleID> quillmoorModuleIDFromRaw(QStringView raw);
// A text that is not one of the raw ids fails.
json::Result<QuillmoorModuleID> decodeJson(const json::Value& value, std::type_identity<QuillmoorModuleID>);

// Display name in the panel strip and settings, localized.
QString title(QuillmoorModuleID module);
// Name of the symbol image drawn for the module.
QString symbol(QuillmoorModuleID module);
// One localized sentence on what the module does.
QString summary(QuillmoorModuleID module);
// Inbox, Focus, Audio and Shelf: the only modules that can be direct tabs.
bool isPrimary(QuillmoorModuleID module);
// The same four modules are on in a fresh install.
bool enabledByDefault(QuillmoorModuleID module);

}  // namespace quillmoor
