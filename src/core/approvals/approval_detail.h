#pragma once

// What a waiting request would run or change: a shell command with its folder, a file
// change as diff lines, text the agent will type, or a plan. Texts are stored revealed
// and the risky-command flags are computed once, when the detail is built.

#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include "core/approvals/approval_flags.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

// One line of a diff, without its marker.
struct ApprovalDiffLine {
    enum class Change : quint8 { added, removed, context, gap };

    qsizetype id = 0;  // index in the detail's lines
    Change change = Change::context;
    QString text;

    bool operator==(const ApprovalDiffLine&) const = default;
};

struct ApprovalDetail {
    enum class Kind : quint8 { command, diff, input, plan };

    // Diff lines a collapsed diff shows.
    static constexpr qsizetype previewLines = 12;

    Kind kind = Kind::command;
    std::optional<QString> command;  // the command, the input text or the plan's Markdown
    std::optional<QString> cwd;
    std::optional<QString> path;
    QStringList lines;  // each starts with its marker: "+", "-", "@" or a blank
    qint64 added = 0;
    qint64 removed = 0;
    qint64 omitted = 0;  // diff lines the hook left out
    bool truncated = false;
    bool newFile = false;
    bool replaceAll = false;
    ApprovalFlags flags;  // computed, never read or written

    ApprovalDetail() = default;
    // Reveals every text and computes the flags from the revealed texts.
    ApprovalDetail(Kind kind, std::optional<QString> command, std::optional<QString> cwd,
                   std::optional<QString> path, QStringList lines, qint64 added, qint64 removed, qint64 omitted,
                   bool truncated, bool newFile, bool replaceAll);

    // Not truncated and no lines omitted.
    bool isComplete() const { return !truncated && omitted == 0; }
    // command, cwd and path when present, then every line.
    QStringList texts() const;
    QList<ApprovalDiffLine> diffLines() const;

    struct Visible {
        QList<ApprovalDiffLine> lines;
        qint64 more = 0;  // lines not shown, omitted ones included
        bool operator==(const Visible&) const = default;
    };
    // limit is a count of lines, 0 or more; a negative limit counts as 0.
    Visible visibleLines(bool expanded, qsizetype limit) const;

    // "3 lines added, 0 removed", localized.
    QString changeSummary() const;
    // One sentence describing the detail for a screen reader.
    QString accessibilityText() const;
    // The flags' text before the sentence when anything is flagged.
    QString spokenText() const;

    // "kind" is required and exact; the counts read negative as 0; a wrongly typed
    // member fails the detail.
    static json::Result<ApprovalDetail> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ApprovalDetail&) const = default;
};

QString toRaw(ApprovalDetail::Kind kind);
std::optional<ApprovalDetail::Kind> approvalDetailKindFromRaw(QStringView raw);
json::Result<ApprovalDetail::Kind> decodeJson(const json::Value& value, std::type_identity<ApprovalDetail::Kind>);

}  // namespace quillmoor
