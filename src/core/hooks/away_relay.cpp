#include "core/hooks/away_relay.h"

#include <array>

#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/ordered_json.h"

using namespace Qt::StringLiterals;

namespace quillmoor::AwayRelay {
namespace {

// The env object and the variable in it, each of which Claude Code reads last.
constexpr std::array<QStringView, 2> kPath{u"env", variable};

// The first env member's first presence-file member, when it is text.
std::optional<QString> presenceValue(const OrderedJSON& root) {
    const std::optional<OrderedJSON> env = root[u"env"];
    if (!env || !env->isObject())
        return std::nullopt;
    const std::optional<OrderedJSON> value = (*env)[variable];
    return value ? value->stringValue() : std::nullopt;
}

}  // namespace

QString path(QStringView home) {
    QString result = home.toString();
    if (!result.endsWith(u'/'))
        result += u'/';
    return result + relativePath;
}

bool fileShouldExist(const Event& after) {
    switch (after.kind) {
    case Event::Kind::launched:
        return !after.screenLocked;
    case Event::Kind::unlocked:
        return true;
    case Event::Kind::locked:
    case Event::Kind::quit:
        return false;
    }
    return false;
}

std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& text, QStringView path) {
    auto parsed = ClaudeHookSettings::parse(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    OrderedJSON root = std::move(*parsed);
    if (const std::optional<QString> key = ClaudeHookSettings::repeatedKey(root, kPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));

    const std::optional<OrderedJSON> existingEnv = root[u"env"];
    if (existingEnv && !existingEnv->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"env"_s));
    OrderedJSON env = existingEnv.value_or(OrderedJSON::object());

    if (const std::optional<OrderedJSON> current = env[variable]) {
        const std::optional<QString> value = current->stringValue();
        if (!value)
            return std::unexpected(ApprovalError::unexpectedShape(variable.toString()));
        if (*value == path)
            return *text;
        // An entry the app wrote for another home folder is the app's to replace; any
        // other value is the user's own and is never overwritten.
        if (!value->endsWith(ownFileSuffix))
            return std::unexpected(ApprovalError::unexpectedShape(variable.toString()));
    }
    env.set(variable, OrderedJSON::string(path.toString()));
    root.set(u"env", std::move(env));
    return ClaudeHookSettings::format(root, text);
}

Setting setting(const std::optional<QByteArray>& text) {
    if (!text)
        return Setting::absent();
    const auto root = OrderedJSON::parseUtf8(*text);
    if (!root || !root->isObject())
        return Setting::absent();
    const std::optional<QString> value = presenceValue(*root);
    if (!value)
        return Setting::absent();
    if (value->endsWith(ownFileSuffix))
        return Setting::quillmoor();
    return Setting::other(*value);
}

std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& text) {
    if (!text)
        return QByteArray();
    auto parsed = OrderedJSON::parseUtf8(*text);
    if (!parsed || !parsed->isObject())
        return *text;
    OrderedJSON root = std::move(*parsed);
    if (const std::optional<QString> key = ClaudeHookSettings::repeatedKey(root, kPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));
    const std::optional<QString> value = presenceValue(root);
    if (!value || !value->endsWith(ownFileSuffix))
        return *text;

    OrderedJSON env = *root[u"env"];
    env.set(variable, std::nullopt);
    root.set(u"env", env.members().isEmpty() ? std::nullopt : std::optional(std::move(env)));
    return ClaudeHookSettings::format(root, text);
}

}  // namespace quillmoor::AwayRelay
