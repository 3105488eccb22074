/*
 * Edits the app's handlers in Codex's hooks.json and keeps a record of where they are installed
 * and have run. The file side borrows parsing, removal and formatting from ClaudeHookSettings:
 * install() strips the app's old handlers and appends fresh groups, and mode() reads the choice
 * back from the command text. The record side is separate state per machine: installed() sets the
 * mode and clears trust, saw() grants trust once a Codex permission request arrives, and status()
 * combines the two. Neither side calls the other, so the caller has to keep file and record in
 * step.
 */
#include "core/hooks/codex_hook_settings.h"

#include <algorithm>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/ordered_json.h"
#include "core/foundation/raw_enum.h"
#include "core/sessions/agent.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Listed in the order of Mode's values, notifyOnly then answer. toJson() writes these words into
// the stored record, so renaming one makes older records fail to decode.
constexpr std::array<const char*, 2> kCodexHookSettingsModeRaw{"notify", "answer"};

// Builds one group with a single handler and no matcher; the timeout is the limit written for
// Codex, apart from the --timeout inside the command.
OrderedJSON group(const QString& command, int timeout) {
    const OrderedJSON handler = OrderedJSON::object({
        {u"type"_s, OrderedJSON::string(u"command"_s)},
        {u"command"_s, OrderedJSON::string(command)},
        {u"timeout"_s, OrderedJSON::number(qint64(timeout))},
    });
    return OrderedJSON::object({{u"hooks"_s, OrderedJSON::array({handler})}});
}

}  // namespace

QString toRaw(CodexHookSettings::Mode mode) {
    return raw_enum::toRaw(kCodexHookSettingsModeRaw, mode);
}

std::optional<CodexHookSettings::Mode> codexHookModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<CodexHookSettings::Mode>(kCodexHookSettingsModeRaw, raw);
}

namespace CodexHookSettings {

json::Result<Mode> decodeJson(const json::Value& value, std::type_identity<Mode>) {
    return raw_enum::decode<Mode>(kCodexHookSettingsModeRaw, value, "Codex hook mode");
}

// Both modes pass the same wait, so --notify-only is the one difference between them, and mode()
// looks for exactly that flag.
QString command(Mode mode, QStringView python) {
    return ClaudeHookSettings::shellWord(python) + u' ' + ClaudeHookSettings::scriptPath + u" --agent codex"_s +
           (mode == Mode::answer ? u" --timeout "_s : u" --notify-only --timeout "_s) +
           QString::number(ClaudeHookSettings::defaultTimeout);
}

std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& text, Mode mode,
                                                 QStringView python) {
    const auto unreadable = std::unexpected(ApprovalError::codexHooksUnreadable());
    const auto parsed = ClaudeHookSettings::parse(text);
    if (!parsed)
        return unreadable;
    // The old handlers go before new ones are added, so a repeated install does not pile up
    // duplicates and a change of mode leaves no handler of the earlier mode.
    auto removal = ClaudeHookSettings::removingHooks(*parsed);
    if (!removal)
        return unreadable;
    OrderedJSON root = std::move(removal->value);

    const std::optional<OrderedJSON> hooksValue = root[u"hooks"];
    if (hooksValue && !hooksValue->isObject())
        return unreadable;
    // The hooks member may be absent because removingHooks() drops it when it held nothing but the
    // app's handlers.
    OrderedJSON hooks = hooksValue.value_or(OrderedJSON::object());

    QList<std::pair<QStringView, OrderedJSON>> additions;
    additions.append({approvalEvent,
                      group(command(mode, python), mode == Mode::answer ? answerTimeout : notifyOnlyTimeout)});
    for (const QStringView event : settledEvents)
        additions.append({event, group(ClaudeHookSettings::settledCommand(python), settledTimeout)});

    for (auto& [event, newGroup] : additions) {
        const std::optional<OrderedJSON> current = hooks[event];
        // An event of another shape ends the install with an error; the edits so far are only in
        // the local copy, so the caller gets no half-changed file.
        if (current && !current->isArray())
            return unreadable;
        QList<OrderedJSON> groups = current ? current->elements() : QList<OrderedJSON>{};
        // The app's group goes last, behind the groups the user already has for the event.
        groups.append(std::move(newGroup));
        hooks.set(event, OrderedJSON::array(std::move(groups)));
    }
    root.set(u"hooks", std::move(hooks));
    return ClaudeHookSettings::format(root, text);
}

std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& text) {
    const auto parsed = ClaudeHookSettings::parse(text);
    if (!parsed)
        return std::unexpected(ApprovalError::codexHooksUnreadable());
    const auto removal = ClaudeHookSettings::removingHooks(*parsed);
    if (!removal)
        return std::unexpected(ApprovalError::codexHooksUnreadable());
    // Without a change the original bytes go back unformatted; when there was no file, the result
    // is empty bytes.
    if (!removal->changed)
        return text.value_or(QByteArray());
    return ClaudeHookSettings::format(removal->value, text);
}

std::optional<Mode> mode(const std::optional<QByteArray>& text) {
    if (!text)
        return std::nullopt;
    const auto root = ClaudeHookSettings::parse(text);
    // A file that is unreadable or repeats a key on the path gives no mode, the same answer as one
    // without the hook.
    if (!root || ClaudeHookSettings::repeatedKey(*root, ClaudeHookSettings::hooksPath))
        return std::nullopt;
    const std::optional<OrderedJSON> hooks = (*root)[u"hooks"];
    if (!hooks)
        return std::nullopt;
    const std::optional<OrderedJSON> groups = (*hooks)[approvalEvent];
    if (!groups || !groups->isArray())
        return std::nullopt;
    for (const OrderedJSON& g : groups->elements()) {
        for (const OrderedJSON& handler : ClaudeHookSettings::handlers(g)) {
            if (!ClaudeHookSettings::isAppHandler(handler))
                continue;
            // isAppHandler() has accepted this handler, so its command exists and is a text, and
            // both dereferences hold.
            const QString commandText = *(*handler[u"command"]).stringValue();
            return commandText.contains(u"--notify-only") ? Mode::notifyOnly : Mode::answer;
        }
    }
    return std::nullopt;
}

}  // namespace CodexHookSettings

void CodexHookRecord::installed(std::optional<Mode> mode, const QString& machine) {
    if (mode)
        modes.insert(machine, *mode);
    else
        modes.remove(machine);
    // Trust belongs to the hook that was seen running, so even reinstalling the same mode takes
    // status() from on back to waitingForTrust.
    trusted.remove(machine);
}

bool CodexHookRecord::saw(const QList<PendingApproval>& approvals, const QString& machine) {
    // Without an installed mode nothing can be trusted, and a machine already trusted returns
    // false, so the caller stores the record once and not on each request.
    if (!modes.contains(machine) || trusted.contains(machine))
        return false;
    const bool ranHook = std::any_of(approvals.cbegin(), approvals.cend(), [](const PendingApproval& request) {
        return request.kind == PendingApproval::Kind::permission && request.agentKind() == Agent::codex;
    });
    if (ranHook)
        trusted.insert(machine);
    return ranHook;
}

CodexHookRecord::Status CodexHookRecord::status(const QString& machine) const {
    const auto found = modes.constFind(machine);
    // The mode is looked up first, so a machine that a decoded record lists only under trusted
    // still reads as off.
    if (found == modes.cend())
        return Status::off();
    return trusted.contains(machine) ? Status::on(*found) : Status::waitingForTrust(*found);
}

json::Result<CodexHookRecord> CodexHookRecord::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    CodexHookRecord record;
    const QJsonValue modesValue = r.required<QJsonValue>(u"modes");
    const QList<QString> trustedList = r.required<QList<QString>>(u"trusted");
    // Both members are read before this one check, since the reader remembers a failure.
    if (r.failed())
        return r.finish(std::move(record));
    if (!modesValue.isObject()) {
        json::PathStep step{value.pathStep(), u"modes", -1};
        r.fail(json::Value(modesValue, value.keyStyle(), &step).typeMismatch("object"));
        return r.finish(std::move(record));
    }
    const QJsonObject modesObject = modesValue.toObject();
    for (auto it = modesObject.begin(); it != modesObject.end(); ++it) {
        const QString machine = it.key();
        // The steps link by pointer to locals, so an error can name the path modes, then the
        // machine; they must outlive the decoding below.
        json::PathStep modesStep{value.pathStep(), u"modes", -1};
        json::PathStep step{&modesStep, machine, -1};
        auto mode = json::Value(it.value(), value.keyStyle(), &step).as<Mode>();
        if (!mode) {
            r.fail(mode.error());
            return r.finish(std::move(record));
        }
        record.modes.insert(machine, *mode);
    }
    record.trusted = QSet<QString>(trustedList.cbegin(), trustedList.cend());
    return r.finish(std::move(record));
}

QJsonValue CodexHookRecord::toJson() const {
    QJsonObject modesObject;
    for (auto it = modes.cbegin(); it != modes.cend(); ++it)
        modesObject.insert(it.key(), toRaw(it.value()));
    // A QSet has no fixed order, so sorting gives equal records the same JSON.
    QStringList machines(trusted.cbegin(), trusted.cend());
    machines.sort();
    QJsonObject object;
    json::put(object, QLatin1StringView("modes"), modesObject);
    json::put(object, QLatin1StringView("trusted"), QJsonArray::fromStringList(machines));
    return object;
}

}  // namespace quillmoor
