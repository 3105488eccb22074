#pragma once

// The review the user sees before the app replaces or removes the approval hook script
// installed on a machine: what is there, what would replace it, and the line differences.

#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// What the approvals helper found at the installed script's path.
struct HookScriptInspection {
    enum class State : quint8 {
        missing,   // no script at the path
        readable,  // the helper read it
        blocked,   // the path holds something the helper will not read or touch
    };

    QString path;
    State state = State::missing;
    std::optional<QString> text;
    std::optional<QString> sha256;  // lower-case hexadecimal, as the helper computed it
    std::optional<QString> reason;  // why a blocked script cannot be read

    // The helper's reply: "path" and "state" required; "text", "sha256" and "reason"
    // optional strings (missing or null).
    static json::Result<HookScriptInspection> fromJson(const json::Value& value);
    bool operator==(const HookScriptInspection&) const = default;
};

QString toRaw(HookScriptInspection::State state);
std::optional<HookScriptInspection::State> hookScriptStateFromRaw(QStringView raw);
json::Result<HookScriptInspection::State> decodeJson(const json::Value& value,
                                                     std::type_identity<HookScriptInspection::State>);

// The user's choice in a review.
enum class HookScriptAction : quint8 { keep, replace, remove };

struct HookReviewSnapshot;

// "Keep current hook": the installed script the user chose to keep against which
// replacement, so the warning stays away for exactly that pair.
struct HookReviewDismissal {
    QString target;
    std::optional<QString> installedDigest;  // none: nothing was installed
    QString replacementDigest;

    // True when the snapshot has a dismissal equal to this one; never for a blocked script.
    bool matches(const HookReviewSnapshot& snapshot) const;

    static json::Result<HookReviewDismissal> fromJson(const json::Value& value);
    QJsonValue toJson() const;  // "installedDigest" left out when absent
    bool operator==(const HookReviewDismissal&) const = default;
};

struct HookReviewSnapshot {
    // The largest script a review accepts, replacement and installed text alike.
    static constexpr qsizetype maximumBytes = 262144;

    // The app's own copy of the hook is too large or not UTF-8.
    struct InvalidReplacement {
        QString description() const;
        bool operator==(const InvalidReplacement&) const = default;
    };

    // The installed script as far as it can be trusted.
    struct Installed {
        enum class Kind : quint8 { readable, blocked, missing };
        Kind kind = Kind::missing;
        QString text;     // readable: the exact text
        QString digest;   // readable: its SHA-256, lower-case hexadecimal
        QString problem;  // blocked: the sentence shown to the user

        static Installed readable(QString text, QString digest) { return {Kind::readable, std::move(text), std::move(digest), {}}; }
        static Installed blocked(QString problem) { return {Kind::blocked, {}, {}, std::move(problem)}; }
        static Installed missing() { return {Kind::missing, {}, {}, {}}; }

        bool operator==(const Installed&) const = default;
    };

    QString target;  // the machine key: empty for this computer
    QString path;
    Installed installed;
    QString replacement;
    QString replacementDigest;
    QString diff;         // installed text to replacement
    QString removalDiff;  // installed text to nothing

    static std::expected<HookReviewSnapshot, InvalidReplacement> make(const QString& target,
                                                                      const HookScriptInspection& inspection,
                                                                      const QByteArray& replacement);

    std::optional<QString> expectedDigest() const;
    std::optional<QString> currentText() const;
    std::optional<QString> problem() const;
    bool canApply() const;
    bool changesScript() const;
    bool replacesScript() const;
    std::optional<HookReviewDismissal> dismissal() const;

    bool operator==(const HookReviewSnapshot&) const = default;
};

// Lower-case hexadecimal SHA-256 of the bytes.
QString hookDigest(const QByteArray& bytes);

}  // namespace quillmoor
