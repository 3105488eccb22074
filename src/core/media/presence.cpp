#include "core/media/presence.h"

#include "core/approvals/claude_hook_settings.h"
#include "core/approvals/ordered_json.h"

namespace quillmoor::Presence {
namespace {

// The first env member's first presence-file member, when it is text.
std::optional<QString> presenceValue(const OrderedJSON& root) {
    const std::optional<OrderedJSON> env = root[u"env"];
    if (!env || !env->isObject())
        return std::nullopt;
    const std::optional<OrderedJSON> value = (*env)[environmentKey];
    return value ? value->stringValue() : std::nullopt;
}

}  // namespace

Setting setting(const std::optional<QString>& text) {
    if (!text)
        return Setting::absent();
    const auto root = OrderedJSON::parse(*text);
    if (!root || !root->isObject())
        return Setting::absent();
    const std::optional<QString> value = presenceValue(*root);
    if (!value)
        return Setting::absent();
    if (value->endsWith(ownFileSuffix))
        return Setting::quillmoor();
    return Setting::other(*value);
}

std::expected<QString, ApprovalError> remove(const std::optional<QString>& text) {
    if (!text)
        return QString();
    auto parsed = OrderedJSON::parse(*text);
    if (!parsed || !parsed->isObject())
        return *text;
    OrderedJSON root = std::move(*parsed);
    const std::optional<QString> value = presenceValue(root);
    if (!value || !value->endsWith(ownFileSuffix))
        return *text;

    OrderedJSON env = *root[u"env"];
    env.set(environmentKey, std::nullopt);
    root.set(u"env", env.members().isEmpty() ? std::nullopt : std::optional(std::move(env)));
    return ClaudeHookSettings::format(root, text);
}

}  // namespace quillmoor::Presence
