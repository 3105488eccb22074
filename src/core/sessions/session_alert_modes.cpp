#include "core/sessions/session_alert_modes.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QRegularExpression>

#include "core/foundation/preferences.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {

namespace {
constexpr std::array<const char*, 3> kSessionAlertModeRaw{"interrupt", "watch", "mute"};

// The last path component; trailing slashes do not make an empty one.
QString lastPathComponent(const QUrl& url) {
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1StringView("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}
}  // namespace

QString toRaw(SessionAlertMode mode) {
    return raw_enum::toRaw(kSessionAlertModeRaw, mode);
}

std::optional<SessionAlertMode> sessionAlertModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<SessionAlertMode>(kSessionAlertModeRaw, raw);
}

json::Result<SessionAlertMode> decodeJson(const json::Value& value, std::type_identity<SessionAlertMode>) {
    return raw_enum::decode<SessionAlertMode>(kSessionAlertModeRaw, value, "alert mode");
}

std::optional<SessionAlertMode> defaultMode(const QString& link) {
    // QUrl folds the scheme and the host to lower case, so their spelling is checked on
    // the link's own text: "QUILLMOOR://" and "ALERTS" are other links.
    static constexpr QLatin1StringView prefix("quillmoor://");
    if (!link.startsWith(prefix))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1StringView("quillmoor") || url.host() != QLatin1StringView("alerts"))
        return std::nullopt;
    QStringView authority = QStringView(link).sliced(prefix.size());
    if (const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]"))); end >= 0)
        authority.truncate(end);
    QStringView host = authority.sliced(authority.lastIndexOf(u'@') + 1);
    if (const qsizetype port = host.indexOf(u':'); port >= 0)
        host.truncate(port);
    if (host != QLatin1StringView("alerts"))
        return std::nullopt;
    const QString last = lastPathComponent(url);
    if (last == QLatin1StringView("interrupt"))
        return SessionAlertMode::interrupt;
    if (last == QLatin1StringView("watch"))
        return SessionAlertMode::watch;
    return std::nullopt;
}

SessionAlertMode SessionAlertModes::mode(const std::optional<QString>& id, SessionAlertMode fallback) const {
    if (!id || entries.isEmpty())
        return fallback;
    const auto it = entries.constFind(*id);
    return it == entries.constEnd() ? fallback : it->mode;
}

void SessionAlertModes::set(SessionAlertMode mode, const QString& id, double time) {
    if (id.isEmpty() || id.toUtf8().size() > maximumIDBytes || !std::isfinite(time))
        return;
    entries.insert(id, Entry{mode, time});
    forget(time);
    if (entries.size() <= maximum)
        return;
    // Newest first; among equal times the entry just set, then the ids in order, so the
    // cut is the same on every run.
    QList<QString> ids = entries.keys();
    std::ranges::sort(ids, [&](const QString& a, const QString& b) {
        const double atA = entries.value(a).at;
        const double atB = entries.value(b).at;
        if (atA != atB)
            return atA > atB;
        if ((a == id) != (b == id))
            return a == id;
        return a < b;
    });
    for (qsizetype i = maximum; i < ids.size(); ++i)
        entries.remove(ids[i]);
}

void SessionAlertModes::forget(double now) {
    entries.removeIf([now](const QHash<QString, Entry>::iterator it) { return now - it->at > retention; });
}

SessionAlertModes SessionAlertModes::load(const Preferences& defaults) {
    const auto data = defaults.data(QString::fromLatin1(defaultsKey));
    if (!data)
        return {};
    auto decoded = json::decode<SessionAlertModes>(*data, json::KeyStyle::Exact);
    return decoded ? std::move(*decoded) : SessionAlertModes{};
}

void SessionAlertModes::save(Preferences& defaults) const {
    const QByteArray bytes = json::toBytes(toJson());
    if (!bytes.isEmpty())
        defaults.setData(defaultsKey, bytes);
}

json::Result<SessionAlertModes::Entry> SessionAlertModes::Entry::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Entry entry;
    entry.mode = r.required<SessionAlertMode>(u"mode");
    entry.at = r.required<double>(u"at");
    return r.finish(std::move(entry));
}

QJsonValue SessionAlertModes::Entry::toJson() const {
    QJsonObject object;
    object.insert(QLatin1StringView("mode"), toRaw(mode));
    object.insert(QLatin1StringView("at"), at);
    return object;
}

json::Result<SessionAlertModes> SessionAlertModes::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    SessionAlertModes modes;
    if (r.failed())
        return r.finish(std::move(modes));
    const auto stored = r.tolerant<QJsonValue>(u"entries");
    if (!stored || !stored->isObject())
        return modes;
    const QJsonObject object = stored->toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        auto entry = json::Value(it.value(), value.keyStyle()).as<Entry>();
        if (!entry)
            return SessionAlertModes{};
        modes.entries.insert(it.key(), *entry);
    }
    return modes;
}

QJsonValue SessionAlertModes::toJson() const {
    QJsonObject object;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        object.insert(it.key(), it->toJson());
    QJsonObject record;
    record.insert(QLatin1StringView("entries"), object);
    return record;
}

}  // namespace quillmoor
