#include "core/approvals/approval_detail.h"

#include <algorithm>
#include <array>
#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTextBoundaryFinder>

#include "core/approvals/hidden_characters.h"
#include "core/approvals/request_flag_memory.h"
#include "core/foundation/count_text.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 4> kApprovalDetailKindRaw{"command", "diff", "input", "plan"};

std::optional<QString> revealed(std::optional<QString> text) {
    if (text)
        *text = HiddenCharacters::reveal(*text);
    return text;
}

// Length of the line's first user-perceived character, its marker.
qsizetype markerLength(const QString& line) {
    if (line.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    const qsizetype next = finder.toNextBoundary();
    return next > 0 ? next : line.size();
}

// A marker with a combining mark on it is no marker: the line is context.
ApprovalDiffLine::Change changeOf(QStringView marker) {
    if (marker == u"+")
        return ApprovalDiffLine::Change::added;
    if (marker == u"-")
        return ApprovalDiffLine::Change::removed;
    if (marker == u"@")
        return ApprovalDiffLine::Change::gap;
    return ApprovalDiffLine::Change::context;
}

qint64 count(json::ObjectReader& r, QStringView field) {
    return std::max<qint64>(0, r.optional<qint64>(field).value_or(0));
}

}  // namespace

QString toRaw(ApprovalDetail::Kind kind) {
    return raw_enum::toRaw(kApprovalDetailKindRaw, kind);
}

std::optional<ApprovalDetail::Kind> approvalDetailKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ApprovalDetail::Kind>(kApprovalDetailKindRaw, raw);
}

json::Result<ApprovalDetail::Kind> decodeJson(const json::Value& value, std::type_identity<ApprovalDetail::Kind>) {
    return raw_enum::decode<ApprovalDetail::Kind>(kApprovalDetailKindRaw, value, "detail kind");
}

ApprovalDetail::ApprovalDetail(Kind kind, std::optional<QString> command, std::optional<QString> cwd,
                               std::optional<QString> path, QStringList lines, qint64 added, qint64 removed,
                               qint64 omitted, bool truncated, bool newFile, bool replaceAll)
    : kind(kind),
      command(revealed(std::move(command))),
      cwd(revealed(std::move(cwd))),
      path(revealed(std::move(path))),
      lines(std::move(lines)),
      added(added),
      removed(removed),
      omitted(omitted),
      truncated(truncated),
      newFile(newFile),
      replaceAll(replaceAll) {
    for (QString& line : this->lines)
        line = HiddenCharacters::reveal(line);
    // Flags are found on the texts the card shows, so every range fits them.
    flags = RequestFlagMemory::flagsOf(kind == Kind::command ? this->command : std::nullopt,
                                       kind == Kind::diff ? this->path : std::nullopt, this->cwd);
}

QStringList ApprovalDetail::texts() const {
    QStringList result;
    for (const auto* text : {&command, &cwd, &path}) {
        if (*text)
            result.append(**text);
    }
    result.append(lines);
    return result;
}

QList<ApprovalDiffLine> ApprovalDetail::diffLines() const {
    QList<ApprovalDiffLine> result;
    result.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype marker = markerLength(line);
        result.append(ApprovalDiffLine{i, changeOf(QStringView(line).first(marker)), line.mid(marker)});
    }
    return result;
}

ApprovalDetail::Visible ApprovalDetail::visibleLines(bool expanded, qsizetype limit) const {
    QList<ApprovalDiffLine> all = diffLines();
    const qsizetype total = all.size();
    Visible visible;
    visible.lines = expanded ? std::move(all) : all.first(std::clamp<qsizetype>(limit, 0, total));
    const qint64 hidden = qint64(total - visible.lines.size());
    // omitted is never negative once read, but a hand-built detail may carry anything.
    visible.more = omitted > 0 && hidden > std::numeric_limits<qint64>::max() - omitted
                       ? std::numeric_limits<qint64>::max()
                       : hidden + omitted;
    return visible;
}

QString ApprovalDetail::changeSummary() const {
    //: Size of a file change in an approval.
    return countText("QuillmoorCore", "%Ln line(s) added, %L1 removed", added).arg(removed);
}

QString ApprovalDetail::accessibilityText() const {
    const QString shown = command.value_or(QString());
    QString sentence;
    QString note;
    switch (kind) {
    case Kind::command:
        if (cwd) {
            //: VoiceOver. %1 is a command, %2 its folder.
            sentence = QCoreApplication::translate("QuillmoorCore", "Runs %1, in %2.").arg(shown, *cwd);
        } else {
            //: VoiceOver. %1 is a command.
            sentence = QCoreApplication::translate("QuillmoorCore", "Runs %1.").arg(shown);
        }
        //: VoiceOver.
        note = QCoreApplication::translate("QuillmoorCore", "The command is shortened here.");
        break;
    case Kind::diff:
        if (path && newFile) {
            //: VoiceOver. %1 is a file path, %2 the change size.
            sentence = QCoreApplication::translate("QuillmoorCore", "Creates %1. %2.").arg(*path, changeSummary());
        } else if (path) {
            //: VoiceOver. %1 is a file path, %2 the change size.
            sentence = QCoreApplication::translate("QuillmoorCore", "Changes %1. %2.").arg(*path, changeSummary());
        } else if (newFile) {
            //: VoiceOver. %1 is the change size.
            sentence = QCoreApplication::translate("QuillmoorCore", "Creates a file. %1.").arg(changeSummary());
        } else {
            //: VoiceOver. %1 is the change size.
            sentence = QCoreApplication::translate("QuillmoorCore", "Changes a file. %1.").arg(changeSummary());
        }
        return sentence;
    case Kind::input:
        //: VoiceOver. %1 is the text the agent will type.
        sentence = QCoreApplication::translate("QuillmoorCore", "Sends this input: %1").arg(shown);
        //: VoiceOver.
        note = QCoreApplication::translate("QuillmoorCore", "The input is shortened here.");
        break;
    case Kind::plan:
        //: VoiceOver. %1 is the plan Claude wrote.
        sentence = QCoreApplication::translate("QuillmoorCore", "Plan: %1").arg(shown);
        //: VoiceOver.
        note = QCoreApplication::translate("QuillmoorCore", "The plan is shortened here.");
        break;
    }
    return truncated ? sentence + u' ' + note : sentence;
}

QString ApprovalDetail::spokenText() const {
    if (flags.isEmpty())
        return accessibilityText();
    return flags.accessibilityText() + u' ' + accessibilityText();
}

json::Result<ApprovalDetail> ApprovalDetail::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const Kind kind = r.required<Kind>(u"kind");
    auto command = r.optional<QString>(u"command");
    auto cwd = r.optional<QString>(u"cwd");
    auto path = r.optional<QString>(u"path");
    auto lines = r.optional<QStringList>(u"lines").value_or(QStringList());
    const qint64 added = count(r, u"added");
    const qint64 removed = count(r, u"removed");
    const qint64 omitted = count(r, u"omitted");
    const bool truncated = r.optional<bool>(u"truncated").value_or(false);
    const bool newFile = r.optional<bool>(u"newFile").value_or(false);
    const bool replaceAll = r.optional<bool>(u"replaceAll").value_or(false);
    if (r.failed())
        return std::unexpected(*r.error());
    return ApprovalDetail(kind, std::move(command), std::move(cwd), std::move(path), std::move(lines), added, removed,
                          omitted, truncated, newFile, replaceAll);
}

QJsonValue ApprovalDetail::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("kind"), toRaw(kind));
    json::putOptional(object, QLatin1StringView("command"), command);
    json::putOptional(object, QLatin1StringView("cwd"), cwd);
    json::putOptional(object, QLatin1StringView("path"), path);
    json::put(object, QLatin1StringView("lines"), QJsonArray::fromStringList(lines));
    json::put(object, QLatin1StringView("added"), json::toJsonValue(added));
    json::put(object, QLatin1StringView("removed"), json::toJsonValue(removed));
    json::put(object, QLatin1StringView("omitted"), json::toJsonValue(omitted));
    json::put(object, QLatin1StringView("truncated"), truncated);
    json::put(object, QLatin1StringView("newFile"), newFile);
    json::put(object, QLatin1StringView("replaceAll"), replaceAll);
    return object;
}

}  // namespace quillmoor
