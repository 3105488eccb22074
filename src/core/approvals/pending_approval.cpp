/*
 * Turns approval requests from JSON into PendingApproval values and decides which answers each one
 * can be given. fromJson gathers the raw fields in Parts; the constructor then computes the
 * hidden-character flag and stores its own texts revealed. permits() is the gate for a decision
 * and builds on showsEverything(), so a permission can be allowed only while its complete detail
 * is present. Reading a single request does not run isValid(): the list reader does so for its
 * elements, but a caller of decode() receives a request that has not been through that check.
 */
#include "core/approvals/pending_approval.h"

#include <array>
#include <cmath>

#include <QtCore/QJsonObject>

#include "core/foundation/raw_enum.h"
#include "core/sessions/codex_telemetry.h"

namespace quillmoor {
namespace {

// In the order of Kind's enumerators, permission then question. Writing, parsing and decoding
// share this one table, so a new kind needs its text here at the matching position.
constexpr std::array<const char*, 2> kPendingApprovalKindRaw{"permission", "question"};

}  // namespace

QString toRaw(PendingApproval::Kind kind) {
    return raw_enum::toRaw(kPendingApprovalKindRaw, kind);
}

std::optional<PendingApproval::Kind> pendingApprovalKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<PendingApproval::Kind>(kPendingApprovalKindRaw, raw);
}

json::Result<PendingApproval::Kind> decodeJson(const json::Value& value, std::type_identity<PendingApproval::Kind>) {
    return raw_enum::decode<PendingApproval::Kind>(kPendingApprovalKindRaw, value, "approval kind");
}

// --- ApprovalOption ---

json::Result<ApprovalOption> ApprovalOption::fromJson(const json::Value& value) {
    // The reads below go on without checking each one; finish() decides at the end whether the
    // caller gets the option or an error.
    json::ObjectReader r(value);
    ApprovalOption option;
    option.label = HiddenCharacters::reveal(r.required<QString>(u"label"));
    option.description = r.optional<QString>(u"description");
    if (option.description)
        option.description = HiddenCharacters::reveal(*option.description);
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
    // Revealed here because the PendingApproval constructor takes its questions over unchanged and
    // expects them to be revealed already.
    question.question = HiddenCharacters::reveal(r.required<QString>(u"question"));
    question.header = r.optional<QString>(u"header");
    if (question.header)
        question.header = HiddenCharacters::reveal(*question.header);
    question.options = r.required<QList<ApprovalOption>>(u"options");
    // A missing multiSelect means a single choice; a missing options list, by contrast, fails the
    // read.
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

PendingApproval::PendingApproval(Parts parts)
    : id(std::move(parts.id)),
      kind(parts.kind),
      agent(std::move(parts.agent)),
      sessionId(std::move(parts.sessionId)),
      createdAt(parts.createdAt),
      expiresAt(parts.expiresAt),
      canAlwaysAllow(parts.canAlwaysAllow),
      questions(std::move(parts.questions)),
      pid(parts.pid),
      detail(std::move(parts.detail)),
      notifyOnly(parts.notifyOnly && parts.kind == Kind::permission) {
    // The flag is found on the texts as given; the detail and the questions hold their
    // texts revealed already, and revealed tokens count as hidden characters too.
    QStringList texts{parts.project, parts.toolName, parts.summary, parts.reason.value_or(QString()),
                      parts.alwaysLabel.value_or(QString())};
    // The initialiser list has moved questions and detail out of parts, so from here on the
    // members must be read, not parts. The plain texts were left in parts because both the flag
    // and the reveal below need them as given.
    if (questions) {
        for (const ApprovalQuestion& question : *questions) {
            texts.append(question.question);
            for (const ApprovalOption& option : question.options)
                texts.append(option.label);
        }
    }
    if (detail)
        texts.append(detail->texts());
    hiddenCharacters = HiddenCharacters::flag(texts);

    project = HiddenCharacters::reveal(parts.project);
    toolName = HiddenCharacters::reveal(parts.toolName);
    summary = HiddenCharacters::reveal(parts.summary);
    if (parts.reason && !parts.reason->isEmpty())
        reason = HiddenCharacters::reveal(*parts.reason);
    if (parts.alwaysLabel)
        alwaysLabel = HiddenCharacters::reveal(*parts.alwaysLabel);
}

// Lower-case hex only: "0af3" could be part of an id, "0AF3" could not. No slash or dot gets
// through either, which matters for paths built from an id.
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
    // NaN and infinity are refused because comparisons with them would not give a usable expiry.
    // The two times are not compared with each other here.
    if (!validID(id) || !std::isfinite(createdAt) || !std::isfinite(expiresAt))
        return false;
    // An absent list and an empty one both fail, since the user would have nothing to answer. A
    // permission needs no questions.
    if (kind == Kind::question)
        return questions.has_value() && !questions->isEmpty();
    return true;
}

// The match is exact, so "Claude" with a capital counts as codex, as does an empty name; only an
// absent one falls back to claude.
Agent PendingApproval::agentKind() const {
    const QString name = agent.value_or(QStringLiteral("claude"));
    if (name == u"claude")
        return Agent::claude;
    if (name == u"opencode")
        return Agent::opencode;
    return Agent::codex;
}

bool PendingApproval::showsEverything() const {
    return kind == Kind::permission && detail && detail->isComplete();
}

// Stricter than a plain allow, because the answer reaches beyond this one request: the request
// must permit it, the agent must be Claude, and the complete detail must be there without hidden
// characters.
bool PendingApproval::offersAlwaysAllow() const {
    return canAlwaysAllow && agentKind() == Agent::claude && showsEverything() && !hiddenCharacters;
}

bool PendingApproval::offersDenyWithNote() const {
    return kind == Kind::permission && agentKind() == Agent::claude && !notifyOnly;
}

// For a permission without a complete detail, allow and alwaysAllow are refused while deny and
// skip remain, so the user can still turn down what cannot be shown in full. A question accepts
// answer alone. A notify-only request accepts no choice.
bool PendingApproval::permits(ApprovalDecision::Choice choice) const {
    if (notifyOnly)
        return false;
    switch (choice) {
    case ApprovalDecision::Choice::allow:
        return showsEverything();
    case ApprovalDecision::Choice::deny:
    case ApprovalDecision::Choice::skip:
        return kind == Kind::permission;
    case ApprovalDecision::Choice::alwaysAllow:
        return offersAlwaysAllow();
    case ApprovalDecision::Choice::answer:
        return kind == Kind::question;
    }
    // Reached only by a value outside the enumerators, which permits nothing.
    return false;
}

// showsEverything() has to come first: it proves that detail is present before the arrows below
// read it. The summary must equal the command exactly, so a shortened one fails, and so does a
// two-line command even when both texts match.
bool PendingApproval::compactLineIsWholeCommand() const {
    return showsEverything() && !hiddenCharacters && detail->kind == ApprovalDetail::Kind::command &&
           detail->command == summary && !summary.contains(u'\n');
}

// The tool name alone is not enough: without a detail of kind plan there is no plan to show.
bool PendingApproval::isPlan() const {
    return kind == Kind::permission && toolName == u"ExitPlanMode" && detail &&
           detail->kind == ApprovalDetail::Kind::plan;
}

// Both the id and the agent must match, so an equal session id under another agent does not count.
bool PendingApproval::blocks(const CodexThread& thread) const {
    return thread.id == sessionId && thread.kind() == agentKind();
}

// Returns a reference; with a detail it points into this request and is valid only as long as that
// detail is.
const ApprovalFlags& PendingApproval::flags() const {
    return detail ? detail->flags : ApprovalFlags::none();
}

json::Result<PendingApproval> PendingApproval::decode(const QByteArray& bytes) {
    return json::decode<PendingApproval>(bytes, json::KeyStyle::SnakeCase);
}

// The result has no detail, so showsEverything() is false and permits() refuses allow and
// alwaysAllow. Its hidden-character flag leaves out the detail's texts too. Read the request again
// with decode() before offering it to the user.
json::Result<PendingApproval> PendingApproval::decodeWithoutDetail(const QByteArray& bytes) {
    auto parsed = json::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    // Anything but an object goes on unchanged, leaving fromJson to deal with it.
    if (parsed->isObject()) {
        QJsonObject object = parsed->toObject();
        object.remove(QStringLiteral("detail"));
        *parsed = object;
    }
    return fromJson(json::Value(*parsed, json::KeyStyle::SnakeCase));
}

json::Result<PendingApproval> PendingApproval::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Parts parts;
    parts.id = r.required<QString>(u"id");
    parts.kind = r.required<Kind>(u"kind");
    parts.agent = r.optional<QString>(u"agent");
    parts.sessionId = r.required<QString>(u"sessionId");
    parts.project = r.required<QString>(u"project");
    parts.toolName = r.required<QString>(u"toolName");
    parts.summary = r.required<QString>(u"summary");
    parts.reason = r.optional<QString>(u"reason");
    parts.createdAt = r.required<double>(u"createdAt");
    parts.expiresAt = r.required<double>(u"expiresAt");
    parts.canAlwaysAllow = r.required<bool>(u"canAlwaysAllow");
    parts.alwaysLabel = r.optional<QString>(u"alwaysLabel");
    parts.questions = r.optional<QList<ApprovalQuestion>>(u"questions");
    parts.pid = r.optional<qint64>(u"pid");
    parts.notifyOnly = r.optional<bool>(u"notifyOnly").value_or(false);
    // A request that failed is dropped, so its detail (and the flags of its command)
    // is never built.
    if (r.failed())
        return std::unexpected(*r.error());
    // A detail that cannot be read never costs the request; it is simply not there.
    parts.detail = r.tolerant<ApprovalDetail>(u"detail");
    return PendingApproval(std::move(parts));
}

// The hidden-character flag is left out; fromJson computes it again from the revealed texts, whose
// tokens still count. The keys are given in camel case, whereas decode() reads snake-case ones.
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
    json::putOptional(object, QLatin1StringView("detail"), detail);
    json::put(object, QLatin1StringView("notifyOnly"), notifyOnly);
    return object;
}

// --- PendingApprovals ---

json::Result<PendingApprovals> PendingApprovals::fromJson(const json::Value& value) {
    if (!value.raw().isArray())
        return std::unexpected(value.typeMismatch("array"));
    const QJsonArray array = value.raw().toArray();
    PendingApprovals list;
    // The limit counts kept requests, not elements. With 20 elements of which the first two are
    // bad, indexes 2 to 17 fill the 16 places and the last two are never read.
    for (qsizetype i = 0; i < array.size() && list.items.size() < maximum; ++i) {
        // Value takes the address of this step, so the step must live until as() has returned.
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
