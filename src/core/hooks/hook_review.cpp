/*
 * Builds a snapshot of a proposed hook change and answers questions about it. An inspection
 * decoded from JSON and the bytes of the replacement go into make(), which checks both, settles
 * what counts as installed and computes two diffs. The queries then read that result: whether it
 * may be applied, whether the script would change, and which dismissal describes the pair.
 * hookDigest ties the steps together, since installed and replacement scripts are compared by
 * digest and a dismissal carries the same digests.
 */
#include "core/hooks/hook_review.h"

#include <array>

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonObject>

#include "core/hooks/line_diff.h"
#include "core/foundation/raw_enum.h"
#include "core/foundation/text.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Listed in the order of State. Writing, reading and JSON decoding share this table, so the words
// agree in both directions.
constexpr std::array<const char*, 3> kHookReviewStateRaw{"missing", "readable", "blocked"};

}  // namespace

QString toRaw(HookScriptInspection::State state) {
    return raw_enum::toRaw(kHookReviewStateRaw, state);
}

std::optional<HookScriptInspection::State> hookScriptStateFromRaw(QStringView raw) {
    return raw_enum::fromRaw<HookScriptInspection::State>(kHookReviewStateRaw, raw);
}

json::Result<HookScriptInspection::State> decodeJson(const json::Value& value,
                                                     std::type_identity<HookScriptInspection::State>) {
    return raw_enum::decode<HookScriptInspection::State>(kHookReviewStateRaw, value, "hook script state");
}

// Digests are compared as plain strings, so letter case counts: toHex gives lower case, and an
// upper-case digest from the helper would not match in make().
QString hookDigest(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Nothing here ties the fields to the state: a readable reply may lack text or sha256, and make()
// then treats the script as blocked.
json::Result<HookScriptInspection> HookScriptInspection::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    HookScriptInspection inspection;
    inspection.path = r.required<QString>(u"path");
    inspection.state = r.required<State>(u"state");
    inspection.text = r.optional<QString>(u"text");
    inspection.sha256 = r.optional<QString>(u"sha256");
    inspection.reason = r.optional<QString>(u"reason");
    return r.finish(std::move(inspection));
}

// Compares the target and both digests, so an edited installed script or a new bundled hook ends
// the match.
bool HookReviewDismissal::matches(const HookReviewSnapshot& snapshot) const {
    const std::optional<HookReviewDismissal> current = snapshot.dismissal();
    return current && *current == *this;
}

json::Result<HookReviewDismissal> HookReviewDismissal::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    HookReviewDismissal dismissal;
    dismissal.target = r.required<QString>(u"target");
    dismissal.installedDigest = r.optional<QString>(u"installedDigest");
    dismissal.replacementDigest = r.required<QString>(u"replacementDigest");
    return r.finish(std::move(dismissal));
}

QJsonValue HookReviewDismissal::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("target"), target);
    json::putOptional(object, QLatin1StringView("installedDigest"), installedDigest);
    json::put(object, QLatin1StringView("replacementDigest"), replacementDigest);
    return object;
}

QString HookReviewSnapshot::InvalidReplacement::description() const {
    return u"The bundled approval hook is missing or cannot be read as UTF-8. Rebuild Quillmoor."_s;
}

std::expected<HookReviewSnapshot, HookReviewSnapshot::InvalidReplacement> HookReviewSnapshot::make(
    const QString& target, const HookScriptInspection& inspection, const QByteArray& replacement) {
    // Counts bytes, not characters; exactly 262144 is still accepted.
    if (replacement.size() > maximumBytes)
        return std::unexpected(InvalidReplacement{});
    std::optional<QString> replacementText = strictUtf8(replacement);
    if (!replacementText)
        return std::unexpected(InvalidReplacement{});

    HookReviewSnapshot snapshot;
    snapshot.target = target;
    snapshot.path = inspection.path;
    snapshot.replacement = std::move(*replacementText);
    snapshot.replacementDigest = hookDigest(replacement);

    switch (inspection.state) {
    case HookScriptInspection::State::missing:
        snapshot.installed = Installed::missing();
        break;
    case HookScriptInspection::State::readable: {
        // Only the exact file the helper hashed can be reviewed.
        const QByteArray bytes = inspection.text ? inspection.text->toUtf8() : QByteArray();
        // The text is encoded and hashed again here, so a file whose bytes changed on the way
        // through a string, such as malformed UTF-8 turned into U+FFFD, fails the comparison and
        // is blocked. An empty file has text that is present but empty, and passes if its digest
        // matches.
        if (inspection.text && bytes.size() <= maximumBytes && inspection.sha256 && hookDigest(bytes) == *inspection.sha256)
            snapshot.installed = Installed::readable(*inspection.text, *inspection.sha256);
        else
            snapshot.installed = Installed::blocked(u"The installed hook could not be read exactly."_s);
        break;
    }
    case HookScriptInspection::State::blocked:
        snapshot.installed = Installed::blocked(inspection.reason.value_or(u"The installed hook could not be read."_s));
        break;
    }

    // A missing or blocked script counts as empty text: diff then lists the replacement's lines as
    // added, and removalDiff reads "No changes."
    const QString old = snapshot.installed.kind == Installed::Kind::readable ? snapshot.installed.text : QString();
    snapshot.diff = LineDiff::unified(old, snapshot.replacement, 2);
    snapshot.removalDiff = LineDiff::unified(old, QString(), 2);
    return snapshot;
}

// None covers both missing and blocked; canApply() or problem() tells them apart.
std::optional<QString> HookReviewSnapshot::expectedDigest() const {
    if (installed.kind != Installed::Kind::readable)
        return std::nullopt;
    return installed.digest;
}

std::optional<QString> HookReviewSnapshot::currentText() const {
    if (installed.kind != Installed::Kind::readable)
        return std::nullopt;
    return installed.text;
}

std::optional<QString> HookReviewSnapshot::problem() const {
    if (installed.kind != Installed::Kind::blocked)
        return std::nullopt;
    return installed.problem;
}

bool HookReviewSnapshot::canApply() const {
    return installed.kind != Installed::Kind::blocked;
}

// Differs from replacesScript() for a missing script: installing one is a change, but it replaces
// nothing.
bool HookReviewSnapshot::changesScript() const {
    switch (installed.kind) {
    case Installed::Kind::blocked:
        return false;
    case Installed::Kind::missing:
        return true;
    case Installed::Kind::readable:
        return installed.digest != replacementDigest;
    }
    return false;
}

bool HookReviewSnapshot::replacesScript() const {
    return installed.kind == Installed::Kind::readable && installed.digest != replacementDigest;
}

std::optional<HookReviewDismissal> HookReviewSnapshot::dismissal() const {
    switch (installed.kind) {
    case Installed::Kind::blocked:
        return std::nullopt;
    case Installed::Kind::readable:
        return HookReviewDismissal{target, installed.digest, replacementDigest};
    // An absent digest records that nothing was installed. It takes part in the equality test, so
    // the dismissal stops matching once a script appears.
    case Installed::Kind::missing:
        return HookReviewDismissal{target, std::nullopt, replacementDigest};
    }
    return std::nullopt;
}

}  // namespace quillmoor
