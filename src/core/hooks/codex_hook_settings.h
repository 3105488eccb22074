#pragma once

// The approval hook in Codex's hooks.json, and the per-machine record of which hook
// mode is installed and whether Codex has been seen to run it.

#include <array>
#include <expected>
#include <optional>
#include <type_traits>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_error.h"
#include "core/approvals/pending_approval.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

namespace CodexHookSettings {

enum class Mode : quint8 {
    notifyOnly,  // the hook only reports the request; Codex asks in its own prompt
    answer,      // Codex waits for the user's answer from the notch
};

inline constexpr std::array<QStringView, 3> settledEvents{u"PostToolUse", u"Stop", u"UserPromptSubmit"};
inline constexpr QStringView approvalEvent = u"PermissionRequest";
inline constexpr int answerTimeout = 615;  // the longest hook wait, 600 s, plus 15 s of grace
inline constexpr int notifyOnlyTimeout = 10;
inline constexpr int settledTimeout = 10;

// "<python> ~/.quillmoor/bin/quillmoor-approval-hook.py --agent codex [--notify-only] --timeout 600".
QString command(Mode mode, QStringView python);

// The hooks.json file with the approval group of the mode and the settled groups; every
// earlier handler of the app goes first. The bytes are read as ClaudeHookSettings::parse
// reads them; every fault is codexHooksUnreadable.
std::expected<QByteArray, ApprovalError> install(const std::optional<QByteArray>& bytes, Mode mode,
                                                 QStringView python);

// The file without the app's handlers; unchanged when it holds none.
std::expected<QByteArray, ApprovalError> remove(const std::optional<QByteArray>& bytes);

// The mode of the first app handler for PermissionRequest, or none.
std::optional<Mode> mode(const std::optional<QByteArray>& bytes);

// Only "notify" and "answer" decode (found by argument-dependent lookup).
json::Result<Mode> decodeJson(const json::Value& value, std::type_identity<Mode>);

}  // namespace CodexHookSettings

QString toRaw(CodexHookSettings::Mode mode);
std::optional<CodexHookSettings::Mode> codexHookModeFromRaw(QStringView raw);

// Which Codex hook mode is installed on each machine and on which machines Codex has
// been seen to run it. The machine key is the empty text for this computer and the SSH
// destination for a remote machine.
struct CodexHookRecord {
    using Mode = CodexHookSettings::Mode;

    // The user-defaults key under which the record is stored as JSON data.
    static constexpr QStringView defaultsKey = u"codexHookRecord";

    struct Status {
        enum class Kind : quint8 { waitingForTrust, on, off };
        Kind kind = Kind::off;
        Mode mode = Mode::answer;  // meaningful for waitingForTrust and on

        static Status waitingForTrust(Mode mode) { return {Kind::waitingForTrust, mode}; }
        static Status on(Mode mode) { return {Kind::on, mode}; }
        static Status off() { return {Kind::off, Mode::answer}; }

        bool operator==(const Status& other) const {
            return kind == other.kind && (kind == Kind::off || mode == other.mode);
        }
    };

    QMap<QString, Mode> modes;
    QSet<QString> trusted;

    // Records what is now installed on the machine (none: nothing). Either way the
    // machine must be trusted again.
    void installed(std::optional<Mode> mode, const QString& machine);

    // Notes the requests that arrived from the machine; true when the machine became
    // trusted by this call (the caller then stores the record).
    bool saw(const QList<PendingApproval>& approvals, const QString& machine);

    Status status(const QString& machine) const;

    static json::Result<CodexHookRecord> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const CodexHookRecord&) const = default;
};

}  // namespace quillmoor
