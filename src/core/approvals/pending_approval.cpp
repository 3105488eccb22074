#include "core/approvals/pending_approval.h"

#include <array>
#include <cmath>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 2> kKindRaw{"permission", "question"};

}  // namespace

QString toRaw(PendingApproval::Kind kind) {
    return raw_enum::toRaw(kKindRaw, kind);
}

std::optional<PendingApproval::Kind> pendingApprovalKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<PendingApproval::Kind>(kKindRaw, raw);
}

json::Result<PendingApproval::Kind> decodeJson(const json::Value& value, std::type_identity<PendingApproval::Kind>) {
    return raw_enum::decode<PendingApproval::Kind>(kKindRaw, value, "approval kind");
}

// --- ApprovalOption ---

json::Result<ApprovalOption> ApprovalOption::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ApprovalOption option;
    option.label = r.required<QString>(u"label");
    option.description = r.optional<QString>(u"description");
    return r.finish(std::move(option));
}

QJsonValue ApprovalOption::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("label"), label);
    json::putOptional(object, QLatin1StringView("description"), description);
    return object;
}

// --- ApprovalQuestion ---

json::Result<ApprovalQuestion> ApprovalQuestion::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ApprovalQuestion question;
    question.question = r.required<QString>(u"question");
    question.header = r.optional<QString>(u"header");
    question.options = r.required<QList<ApprovalOption>>(u"options");
    question.multiSelect = r.optional<bool>(u"multiSelect").value_or(false);
    return r.finish(std::move(question));
}

QJsonValue ApprovalQuestion::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("question"), question);
    json::putOptional(object, QLatin1StringView("header"), header);
    json::put(object, QLatin1StringView("options"), json::toJsonValue(options));
    json::put(object, QLatin1StringView("multiSelect"), multiSelect);
    return object;
}

// --- PendingApproval ---

bool PendingApproval::validID(QStringView id) {
    // Every accepted character is one byte in UTF-8, so 32 of them are exactly 32 bytes,
    // and anything outside ASCII is rejected on its own.
    if (id.size() != 32)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

bool PendingApproval::isValid() const {
    if (!validID(id) || !std::isfinite(createdAt) || !std::isfinite(expiresAt))
        return false;
    if (kind == Kind::question)
        return questions.has_value() && !questions->isEmpty();
    return true;
}

json::Result<PendingApproval> PendingApproval::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    PendingApproval request;
    request.id = r.required<QString>(u"id");
    request.kind = r.required<Kind>(u"kind");
    request.agent = r.optional<QString>(u"agent");
    request.sessionId = r.required<QString>(u"sessionId");
    request.project = r.required<QString>(u"project");
    request.toolName = r.required<QString>(u"toolName");
    request.summary = r.required<QString>(u"summary");
    request.reason = r.optional<QString>(u"reason");
    if (request.reason && request.reason->isEmpty())
        request.reason.reset();
    request.createdAt = r.required<double>(u"createdAt");
    request.expiresAt = r.required<double>(u"expiresAt");
    request.canAlwaysAllow = r.required<bool>(u"canAlwaysAllow");
    request.alwaysLabel = r.optional<QString>(u"alwaysLabel");
    request.questions = r.optional<QList<ApprovalQuestion>>(u"questions");
    request.pid = r.optional<qint64>(u"pid");
    // A detail that cannot be read never costs the request; it is simply not there.
    if (const auto detail = r.tolerant<QJsonValue>(u"detail"); detail && detail->isObject())
        request.detail = detail->toObject();
    // A question is always answerable; only a permission can be for information only.
    request.notifyOnly = r.optional<bool>(u"notifyOnly").value_or(false) && request.kind == Kind::permission;
    return r.finish(std::move(request));
}

QJsonValue PendingApproval::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), id);
    json::put(object, QLatin1StringView("kind"), toRaw(kind));
    json::putOptional(object, QLatin1StringView("agent"), agent);
    json::put(object, QLatin1StringView("sessionId"), sessionId);
    json::put(object, QLatin1StringView("project"), project);
    json::put(object, QLatin1StringView("toolName"), toolName);
    json::put(object, QLatin1StringView("summary"), summary);
    json::putOptional(object, QLatin1StringView("reason"), reason);
    json::put(object, QLatin1StringView("createdAt"), createdAt);
    json::put(object, QLatin1StringView("expiresAt"), expiresAt);
    json::put(object, QLatin1StringView("canAlwaysAllow"), canAlwaysAllow);
    json::putOptional(object, QLatin1StringView("alwaysLabel"), alwaysLabel);
    json::putOptional(object, QLatin1StringView("questions"), questions);
    json::putOptional(object, QLatin1StringView("pid"), pid);
    if (detail)
        json::put(object, QLatin1StringView("detail"), *detail);
    json::put(object, QLatin1StringView("notifyOnly"), notifyOnly);
    return object;
}

// --- PendingApprovals ---

json::Result<PendingApprovals> PendingApprovals::fromJson(const json::Value& value) {
    if (!value.raw().isArray())
        return std::unexpected(value.typeMismatch("array"));
    const QJsonArray array = value.raw().toArray();
    PendingApprovals list;
    for (qsizetype i = 0; i < array.size() && list.items.size() < maximum; ++i) {
        json::PathStep step{value.pathStep(), {}, i};
        auto request = json::Value(array.at(i), value.keyStyle(), &step).as<PendingApproval>();
        // One bad request must not hide the others from the user.
        if (request && request->isValid())
            list.items.append(std::move(*request));
    }
    return list;
}

QJsonValue PendingApprovals::toJson() const {
    return json::toJsonValue(items);
}

}  // namespace quillmoor
