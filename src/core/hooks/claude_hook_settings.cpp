#include "core/hooks/claude_hook_settings.h"

#include <algorithm>

#include <QtCore/QSet>
#include <QtCore/QStringDecoder>

using namespace Qt::StringLiterals;

namespace quillmoor::ClaudeHookSettings {
namespace {

constexpr QStringView kSafeWordCharacters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+";

OrderedJSON handler(const QString& command, qint64 timeout, bool withStatusMessage) {
    QList<OrderedJSON::Member> members{
        {u"type"_s, OrderedJSON::string(u"command"_s)},
        {u"command"_s, OrderedJSON::string(command)},
        {u"timeout"_s, OrderedJSON::number(timeout)},
    };
    if (withStatusMessage)
        members.append({u"statusMessage"_s, OrderedJSON::string(statusMessage.toString())});
    return OrderedJSON::object(std::move(members));
}

OrderedJSON entry(std::optional<QStringView> matcher, const OrderedJSON& handler) {
    QList<OrderedJSON::Member> members;
    if (matcher)
        members.append({u"matcher"_s, OrderedJSON::string(matcher->toString())});
    members.append({u"hooks"_s, OrderedJSON::array({handler})});
    return OrderedJSON::object(std::move(members));
}

std::expected<OrderedJSON, ApprovalError> addingSandbox(OrderedJSON root) {
    const std::optional<OrderedJSON> sandboxValue = root[u"sandbox"];
    if (sandboxValue && !sandboxValue->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"sandbox"_s));
    OrderedJSON sandbox = sandboxValue.value_or(OrderedJSON::object());

    const std::optional<OrderedJSON> filesystemValue = sandbox[u"filesystem"];
    if (filesystemValue && !filesystemValue->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"sandbox.filesystem"_s));
    OrderedJSON filesystem = filesystemValue.value_or(OrderedJSON::object());

    const std::optional<OrderedJSON> denyWriteValue = filesystem[u"denyWrite"];
    if (denyWriteValue && !denyWriteValue->isArray())
        return std::unexpected(ApprovalError::unexpectedShape(u"sandbox.filesystem.denyWrite"_s));
    QList<OrderedJSON> denyWrite = denyWriteValue ? denyWriteValue->elements() : QList<OrderedJSON>{};

    const OrderedJSON ours = OrderedJSON::string(sandboxDenyWrite.toString());
    if (denyWrite.contains(ours))
        return root;
    denyWrite.append(ours);
    filesystem.set(u"denyWrite", OrderedJSON::array(std::move(denyWrite)));
    sandbox.set(u"filesystem", std::move(filesystem));
    root.set(u"sandbox", std::move(sandbox));
    return root;
}

// None when there is nothing of the app's to remove.
std::optional<OrderedJSON> removingSandbox(OrderedJSON root) {
    std::optional<OrderedJSON> sandbox = root[u"sandbox"];
    if (!sandbox)
        return std::nullopt;
    std::optional<OrderedJSON> filesystem = (*sandbox)[u"filesystem"];
    if (!filesystem)
        return std::nullopt;
    const std::optional<OrderedJSON> denyWrite = (*filesystem)[u"denyWrite"];
    if (!denyWrite || !denyWrite->isArray())
        return std::nullopt;
    const OrderedJSON ours = OrderedJSON::string(sandboxDenyWrite.toString());
    QList<OrderedJSON> rest = denyWrite->elements();
    if (rest.removeAll(ours) == 0)
        return std::nullopt;

    filesystem->set(u"denyWrite", rest.isEmpty() ? std::nullopt : std::optional(OrderedJSON::array(std::move(rest))));
    const bool filesystemEmpty = filesystem->isObject() && filesystem->members().isEmpty();
    sandbox->set(u"filesystem", filesystemEmpty ? std::nullopt : std::move(filesystem));
    const bool sandboxEmpty = sandbox->isObject() && sandbox->members().isEmpty();
    root.set(u"sandbox", sandboxEmpty ? std::nullopt : std::move(sandbox));
    return root;
}

bool holdsAppHandler(const OrderedJSON& entries) {
    for (const OrderedJSON& entry : entries.elements()) {
        const QList<OrderedJSON> list = handlers(entry);
        if (std::any_of(list.cbegin(), list.cend(), isAppHandler))
            return true;
    }
    return false;
}

QString below(const QString& at, QStringView key) {
    return at.isEmpty() ? key.toString() : at + u'.' + key;
}

// repeatedKey() for the value at the dotted path `at`; the depth is the path's length.
std::optional<QString> repeatedKeyBelow(const OrderedJSON& value, std::span<const QStringView> path,
                                        const QString& at) {
    if (path.empty())
        return std::nullopt;
    const QStringView step = path.front();
    const std::span<const QStringView> rest = path.subspan(1);
    if (step == u"[]") {
        for (const OrderedJSON& element : value.elements()) {
            if (std::optional<QString> found = repeatedKeyBelow(element, rest, at))
                return found;
        }
        return std::nullopt;
    }
    const QList<OrderedJSON::Member>& members = value.members();
    if (step == u"*") {
        QSet<QString> seen;
        for (const OrderedJSON::Member& member : members) {
            const QString canonical = member.key.normalized(QString::NormalizationForm_C);
            if (seen.contains(canonical))
                return below(at, member.key);
            seen.insert(canonical);
        }
        for (const OrderedJSON::Member& member : members) {
            if (std::optional<QString> found = repeatedKeyBelow(member.value, rest, below(at, member.key)))
                return found;
        }
        return std::nullopt;
    }
    if (hasDuplicate(value, step))
        return below(at, step);
    const std::optional<OrderedJSON> next = value[step];
    return next ? repeatedKeyBelow(*next, rest, below(at, step)) : std::nullopt;
}

}  // namespace

bool isBlank(QByteArrayView bytes) {
    const bool asciiSpace = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
    if (asciiSpace)
        return true;
    // A byte-order mark is kept as U+FEFF, which is no white space.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    return !decoder.hasError() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool hasDuplicate(const OrderedJSON& object, QStringView key) {
    const QList<OrderedJSON::Member>& members = object.members();
    return std::count_if(members.cbegin(), members.cend(), [&](const OrderedJSON::Member& member) {
               return orderedJSONKeysEqual(member.key, key);
           }) > 1;
}

std::optional<QString> repeatedKey(const OrderedJSON& root, std::span<const QStringView> path) {
    return repeatedKeyBelow(root, path, {});
}

QString shellWord(QStringView word) {
    const bool safe = !word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](QChar c) {
        return kSafeWordCharacters.contains(c);
    });
    if (safe)
        return word.toString();
    QString quoted = word.toString();
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

int clamped(qint64 seconds) {
    return int(std::clamp<qint64>(seconds, 5, 600));
}

QString command(qint64 timeout, QStringView python) {
    return shellWord(python) + u' ' + scriptPath + u" --timeout "_s + QString::number(clamped(timeout));
}

QString settledCommand(QStringView python) {
    return u"[ -z \"$(ls ~/.quillmoor/approvals/pending 2>/dev/null)\" ] || "_s + shellWord(python) + u' ' +
           scriptPath + u" --settled"_s;
}

std::expected<OrderedJSON, ApprovalError> parse(const std::optional<QByteArray>& bytes) {
    if (!bytes || isBlank(*bytes))
        return OrderedJSON::object();
    // The parser reads the bytes themselves: decoding them first would drop a byte-order
    // mark and turn invalid UTF-8 into replacement characters.
    auto value = OrderedJSON::parseUtf8(*bytes);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isObject())
        return std::unexpected(ApprovalError::settingsNotObject());
    return value;
}

bool isAppHandler(const OrderedJSON& handler) {
    const std::optional<OrderedJSON> command = handler[u"command"];
    if (!command)
        return false;
    const std::optional<QString> text = command->stringValue();
    return text && text->contains(scriptName);
}

QList<OrderedJSON> handlers(const OrderedJSON& entry) {
    const std::optional<OrderedJSON> hooks = entry[u"hooks"];
    if (!hooks || !hooks->isArray())
        return {};
    return hooks->elements();
}

std::expected<Removal, ApprovalError> removingHooks(const OrderedJSON& root, EmptiedHooks emptied) {
    if (const std::optional<QString> key = repeatedKey(root, hooksPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));
    const std::optional<OrderedJSON> hooks = root[u"hooks"];
    if (!hooks)
        return Removal{root, false};
    if (!hooks->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"hooks"_s));

    bool changed = false;
    QList<OrderedJSON::Member> keptEvents;
    for (const OrderedJSON::Member& event : hooks->members()) {
        if (!event.value.isArray()) {
            keptEvents.append(event);
            continue;
        }
        const QList<OrderedJSON>& entries = event.value.elements();
        QList<OrderedJSON> kept;
        for (const OrderedJSON& entry : entries) {
            const QList<OrderedJSON> all = handlers(entry);
            QList<OrderedJSON> remaining;
            for (const OrderedJSON& h : all) {
                if (!isAppHandler(h))
                    remaining.append(h);
            }
            if (remaining.size() == all.size()) {
                kept.append(entry);
                continue;
            }
            changed = true;
            if (remaining.isEmpty())
                continue;
            OrderedJSON trimmed = entry;
            trimmed.set(u"hooks", OrderedJSON::array(std::move(remaining)));
            kept.append(std::move(trimmed));
        }
        if (!entries.isEmpty() && kept.isEmpty())
            continue;
        keptEvents.append({event.key, OrderedJSON::array(std::move(kept))});
    }
    if (!changed)
        return Removal{root, false};

    OrderedJSON result = root;
    const bool dropHooks = keptEvents.isEmpty() && emptied == EmptiedHooks::drop;
    result.set(u"hooks", dropHooks ? std::nullopt : std::optional(OrderedJSON::object(std::move(keptEvents))));
    return Removal{std::move(result), true};
}

QByteArray format(const OrderedJSON& value, const std::optional<QByteArray>& like) {
    QString indent = u"  "_s;
    bool crlf = false;
    if (like) {
        qsizetype nonEmpty = 0;
        for (const QByteArray& line : like->split('\n')) {
            if (line.isEmpty())
                continue;
            if (++nonEmpty == 1)
                continue;  // the first line is never looked at
            qsizetype run = 0;
            while (run < line.size() && (line[run] == ' ' || line[run] == '\t'))
                ++run;
            if (run > 0) {
                indent = QString::fromLatin1(line.first(run));
                break;
            }
        }
        const qsizetype firstBreak = like->indexOf('\n');
        crlf = firstBreak > 0 && like->at(firstBreak - 1) == '\r';
    }
    const bool finalLineFeed = !like || like->endsWith('\n') || isBlank(*like);
    QByteArray bytes = value.serialized(indent).toUtf8();
    if (finalLineFeed)
        bytes += '\n';
    // Strings are written with their line breaks escaped, so every line feed is a line break.
    if (crlf)
        bytes.replace("\n", "\r\n");
    return bytes;
}

std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& text, qint64 timeout,
                                                 QStringView python) {
    auto parsed = parse(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (const std::optional<QString> key = repeatedKey(*parsed, sandboxPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));
    auto removal = removingHooks(*parsed);
    if (!removal)
        return std::unexpected(removal.error());
    OrderedJSON root = std::move(removal->value);

    const std::optional<OrderedJSON> hooksValue = root[u"hooks"];
    if (hooksValue && !hooksValue->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"hooks"_s));
    OrderedJSON hooks = hooksValue.value_or(OrderedJSON::object());

    const OrderedJSON approval = handler(command(timeout, python), qint64(clamped(timeout)) + graceSeconds, true);
    const OrderedJSON settled = handler(settledCommand(python), 10, false);
    QList<std::pair<QStringView, OrderedJSON>> additions;
    for (const HookEvent& event : events)
        additions.append({event.event, entry(event.matcher, approval)});
    for (const QStringView event : settledEvents)
        additions.append({event, entry(std::nullopt, settled)});

    for (auto& [event, newEntry] : additions) {
        const std::optional<OrderedJSON> current = hooks[event];
        if (current && !current->isArray())
            return std::unexpected(ApprovalError::unexpectedShape(event.toString()));
        QList<OrderedJSON> entries = current ? current->elements() : QList<OrderedJSON>{};
        entries.append(std::move(newEntry));
        hooks.set(event, OrderedJSON::array(std::move(entries)));
    }
    root.set(u"hooks", std::move(hooks));

    auto withSandbox = addingSandbox(std::move(root));
    if (!withSandbox)
        return std::unexpected(withSandbox.error());
    return format(*withSandbox, text);
}

std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& text) {
    auto parsed = parse(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (const std::optional<QString> key = repeatedKey(*parsed, sandboxPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));
    // Install fills a "hooks" object the user kept empty; it stays for them.
    auto removal = removingHooks(*parsed, EmptiedHooks::keep);
    if (!removal)
        return std::unexpected(removal.error());
    std::optional<OrderedJSON> withoutSandbox = removingSandbox(removal->value);
    if (!removal->changed && !withoutSandbox)
        return text.value_or(QByteArray());
    if (!text)
        return QByteArray();
    return format(withoutSandbox ? *withoutSandbox : removal->value, text);
}

bool isInstalled(const std::optional<QByteArray>& text) {
    if (!text)
        return false;
    const auto root = parse(text);
    if (!root || repeatedKey(*root, hooksPath))
        return false;
    const std::optional<OrderedJSON> hooks = (*root)[u"hooks"];
    if (!hooks || !hooks->isObject())
        return false;
    return std::all_of(events.cbegin(), events.cend(), [&](const HookEvent& event) {
        const std::optional<OrderedJSON> entries = (*hooks)[event.event];
        return entries && entries->isArray() && holdsAppHandler(*entries);
    });
}

}  // namespace quillmoor::ClaudeHookSettings
