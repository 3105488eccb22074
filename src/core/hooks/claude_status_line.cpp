/*
 * Recognises, composes and installs the app's helper as the statusLine command of a settings file.
 * classify() decides whose a command is by looking for the helper's file name, and detect(),
 * status() and install() rest on that answer. command() puts a user's own command after " -- " and
 * classify() takes it out again, so a change to the quoting on one side needs the same change on
 * the other. install() checks the shapes it will touch before it edits the parsed document, then
 * returns new bytes.
 */
#include "core/hooks/claude_status_line.h"

#include <algorithm>
#include <array>

#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/ordered_json.h"

using namespace Qt::StringLiterals;

namespace quillmoor::ClaudeStatusLine {
namespace {

// Quotes, $, | and ; are left out, so a command holding one goes through sh -c; the space is in,
// so a plain command may be several words.
constexpr QStringView kPlainCharacters =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+~=:,@% ";
constexpr QStringView kWrapSeparator = u" -- ";
constexpr QStringView kShellPrefix = u"sh -c '";
// The status line and its command, each of which Claude Code reads last.
constexpr std::array<QStringView, 2> kPath{u"statusLine", u"command"};

bool isPlain(QStringView command) {
    return std::all_of(command.cbegin(), command.cend(), [](QChar c) { return kPlainCharacters.contains(c); });
}

// Each inner quote closes the text, adds an escaped quote and reopens it: echo 'hi' becomes sh -c
// 'echo '\''hi'\'''.
QString quotedForShell(const QString& command) {
    QString inner = command;
    inner.replace(u"'"_s, u"'\\''"_s);
    return kShellPrefix + inner + u"'"_s;
}

// Spaces of any kind and tabs; line breaks stay.
bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpaces(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

// Undoes the quoting that command() applies, but only when it gives back exactly what
// command() would have written; anything else is the user's own text as it stands.
QString unwrapped(const QString& tail) {
    // The prefix has 7 characters and the closing quote is 1, so more than 8 means some inner
    // text; the prefix alone would pass both other tests and give a slice length of 7 - 7 - 1 =
    // -1.
    if (tail.startsWith(kShellPrefix) && tail.endsWith(u'\'') && tail.size() > 8) {
        QString inner = tail.sliced(kShellPrefix.size(), tail.size() - kShellPrefix.size() - 1);
        inner.replace(u"'\\''"_s, u"'"_s);
        // For sh -c 'a' 'b' the inner text a' 'b is quoted back as sh -c 'a'\'' '\''b', which
        // differs, so that tail stays whole.
        if (quotedForShell(inner) == tail)
            return inner;
    }
    return tail;
}

}  // namespace

std::optional<QString> Detection::helperCommand() const {
    if (kind == Kind::installed || kind == Kind::wrapped)
        return command;
    return std::nullopt;
}

Detection classify(const QString& command) {
    const qsizetype found = command.indexOf(script);
    if (found < 0)
        return Detection::someoneElse(command);
    const QStringView rest = QStringView(command).sliced(found + script.size());
    // The first separator after the script name counts, so a " -- " inside the user's own command
    // stays part of it.
    const qsizetype separator = rest.indexOf(kWrapSeparator);
    if (separator >= 0) {
        const QString tail = trimmedSpaces(rest.sliced(separator + kWrapSeparator.size()));
        if (!tail.isEmpty())
            return Detection::wrapped(command, unwrapped(tail));
    }
    return Detection::installed(command);
}

Detection detect(const std::optional<QByteArray>& text) {
    if (!text || ClaudeHookSettings::isBlank(*text))
        return Detection::absent();
    const auto root = OrderedJSON::parseUtf8(*text);
    if (!root || !root->isObject())
        return Detection::malformed();
    const std::optional<OrderedJSON> line = (*root)[u"statusLine"];
    if (!line)
        return Detection::absent();
    const std::optional<OrderedJSON> command = (*line)[u"command"];
    const std::optional<QString> commandText = command ? command->stringValue() : std::nullopt;
    if (!commandText)
        return Detection::malformed();
    return classify(*commandText);
}

Status status(const std::optional<QByteArray>& text, const std::optional<QString>& recorded) {
    const std::optional<QString> helper = detect(text).helperCommand();
    // A missing helper is unequal to the recorded command too, so a line the user deleted reads as
    // changedSinceInstall, not notInstalled.
    if (recorded)
        return helper == recorded ? Status::installed : Status::changedSinceInstall;
    return helper ? Status::installed : Status::notInstalled;
}

QString command(QStringView python, const std::optional<QString>& wrapping) {
    QString result = ClaudeHookSettings::shellWord(python) + u' ' + scriptPath;
    if (wrapping && !wrapping->isEmpty()) {
        result += kWrapSeparator;
        // The text git status -s stays bare, while date | cut -c1-5 is quoted so that its pipe
        // stays inside the user's command.
        result += isPlain(*wrapping) ? *wrapping : quotedForShell(*wrapping);
    }
    return result;
}

std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& text, QStringView python) {
    OrderedJSON root = OrderedJSON::object();
    if (text && !ClaudeHookSettings::isBlank(*text)) {
        auto parsed = OrderedJSON::parseUtf8(*text);
        if (!parsed)
            return std::unexpected(parsed.error());
        if (!parsed->isObject())
            return std::unexpected(ApprovalError::settingsNotObject());
        root = std::move(*parsed);
    }
    if (const std::optional<QString> key = ClaudeHookSettings::repeatedKey(root, kPath))
        return std::unexpected(ApprovalError::duplicateKey(*key));

    const std::optional<OrderedJSON> existing = root[u"statusLine"];
    if (existing && !existing->isObject())
        return std::unexpected(ApprovalError::unexpectedShape(u"statusLine"_s));
    // An existing object is taken whole, so its members other than command and type come through
    // unchanged.
    OrderedJSON line = existing.value_or(OrderedJSON::object({{u"type"_s, OrderedJSON::string(u"command"_s)}}));

    std::optional<QString> previous;
    std::optional<QString> current;
    if (const std::optional<OrderedJSON> commandValue = line[u"command"]) {
        current = commandValue->stringValue();
        if (!current)
            return std::unexpected(ApprovalError::unexpectedShape(u"statusLine"_s));
        const Detection found = classify(*current);
        switch (found.kind) {
        case Detection::Kind::installed:
            break;  // the app's own entry is replaced, not wrapped
        case Detection::Kind::wrapped:
            // Only the user's part is carried over, so installing again for another interpreter
            // does not wrap the helper in itself.
            previous = found.own;
            break;
        default:
            previous = *current;
            break;
        }
    }

    const QString fresh = command(python, previous);
    // Returning the given bytes keeps the file's formatting; an entry without a type still has to
    // be completed.
    if (text && current == fresh && line.contains(u"type"))
        return *text;

    if (!line.contains(u"type"))
        line.set(u"type", OrderedJSON::string(u"command"_s));
    line.set(u"command", OrderedJSON::string(fresh));
    root.set(u"statusLine", std::move(line));
    return ClaudeHookSettings::format(root, text);
}

}  // namespace quillmoor::ClaudeStatusLine
