#pragma once

// Pure editors that put the approval hook, the settled hooks and the sandbox write
// denial of ~/.quillmoor into Claude Code's settings.json and take them out again.
// Each takes the file's bytes (none when there is no file) and returns the new bytes;
// only the app's own entries change. The bytes are read as UTF-8 strictly: a file with
// a byte-order mark or invalid UTF-8 is refused, never repaired behind the user's back.

#include <algorithm>
#include <array>
#include <expected>
#include <optional>
#include <span>

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"
#include "core/approvals/approval_wait.h"
#include "core/hooks/ordered_json.h"

namespace quillmoor::ClaudeHookSettings {

// The hook script's file name; a handler whose command contains it is the app's.
inline constexpr QStringView scriptName = u"quillmoor-approval-hook.py";
// Written unquoted into commands, so the shell expands the tilde.
inline constexpr QStringView scriptPath = u"~/.quillmoor/bin/quillmoor-approval-hook.py";
inline constexpr QStringView sandboxDenyWrite = u"~/.quillmoor";
// The largest approval wait the user can pick (120, 300 or 600 s), but at least 120.
inline constexpr int defaultTimeout = int(std::max<qint64>(ApprovalWait::longest(), 120));
// Added to the hook's wait to give Claude Code's own time limit.
inline constexpr int graceSeconds = 15;
inline constexpr QStringView statusMessage = u"Waiting for Quillmoor… answer in the notch, or wait";
// The revision of the entries that install writes.
inline constexpr int revision = 2;

struct HookEvent {
    QStringView event;
    QStringView matcher;
};

// The events that run the approval hook, with their matchers.
inline constexpr std::array<HookEvent, 2> events{{{u"PermissionRequest", u"*"}, {u"PreToolUse", u"AskUserQuestion"}}};
// The events after which the hook is run with --settled.
inline constexpr std::array<QStringView, 4> settledEvents{u"PostToolUse", u"Stop", u"SessionEnd", u"UserPromptSubmit"};

// The word bare when it is not empty and made only of safe characters, otherwise in
// single quotes with each inner single quote written as '\''.
QString shellWord(QStringView word);

// Seconds limited to 5 ... 600.
int clamped(qint64 seconds);

// "<python> ~/.quillmoor/bin/quillmoor-approval-hook.py --timeout <clamped>".
QString command(qint64 timeout, QStringView python);

// The settled command: a shell test that starts no Python while nothing is pending.
QString settledCommand(QStringView python);

// True when the file holds only white space and line breaks (the empty file included);
// bytes that are not UTF-8 are never blank.
bool isBlank(QByteArrayView bytes);

// The settings document as an object: no file or a blank one is an empty object.
std::expected<OrderedJSON, ApprovalError> parse(const std::optional<QByteArray>& bytes);

// Whether an object holds `key` more than once. Agents read the last one, while edits
// would go into the first, so such a file is refused.
bool hasDuplicate(const OrderedJSON& object, QStringView key);

// The same along a path of keys from the root, for every object an editor reads or
// changes on the way: "*" stands for every member of an object (each key must then be
// unique), "[]" for every element of an array. Gives the dotted path of the first key
// held twice, or none.
std::optional<QString> repeatedKey(const OrderedJSON& root, std::span<const QStringView> path);
// Where the editors reach the app's hooks: every event, its entries' "hooks", and
// each handler's "command".
inline constexpr std::array<QStringView, 6> hooksPath{u"hooks", u"*", u"[]", u"hooks", u"[]", u"command"};
inline constexpr std::array<QStringView, 3> sandboxPath{u"sandbox", u"filesystem", u"denyWrite"};

// A handler that is an object whose first command is a text containing scriptName.
bool isAppHandler(const OrderedJSON& handler);

// The elements of the entry's first hooks member when it is an array; else empty.
QList<OrderedJSON> handlers(const OrderedJSON& entry);

struct Removal {
    OrderedJSON value;
    bool changed = false;
    bool operator==(const Removal&) const = default;
};

// What becomes of a "hooks" object that held nothing but the app's handlers.
enum class EmptiedHooks : quint8 {
    drop,  // it goes: install writes it anew, and hooks.json exists only for hooks
    keep,  // it stays as {}: it may be the user's own, which install filled
};

// The document without any of the app's handlers, and whether anything was removed.
// A document that holds a key on hooksPath twice fails with duplicateKey.
std::expected<Removal, ApprovalError> removingHooks(const OrderedJSON& root,
                                                    EmptiedHooks emptied = EmptiedHooks::drop);

// The document as the bytes of a file in the style of `like`: its indentation (two
// spaces unless a line after the first starts with spaces or tabs), its line breaks
// (CRLF when its first line break is one) and its final line break.
QByteArray format(const OrderedJSON& value, const std::optional<QByteArray>& like);

// The settings file with the approval hook, the settled hooks and the sandbox entry.
std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& bytes, qint64 timeout,
                                                 QStringView python);

// The settings file without the app's hooks and sandbox entry; the given bytes
// unchanged when they hold none of them.
std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& bytes);

// Whether the approval hook is present for both approval events. Never fails.
bool isInstalled(const std::optional<QByteArray>& bytes);

}  // namespace quillmoor::ClaudeHookSettings
