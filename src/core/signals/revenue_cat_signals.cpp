/*
 * Builds the GET requests for the project list and for each project's metrics, and turns the
 * answers into plain values. Both kinds of request go through request(), which ties the URL to the
 * configured origin before it attaches the key. The next page that projects() finds can be handed
 * back to projectsRequest(), and each project it lists can go to overviewRequest() and then
 * overview(), whose results totalMRR() adds up. The parsers refuse a whole answer when a required
 * part is malformed, and nothing is kept between calls.
 */
#include "core/signals/revenue_cat_signals.h"

#include <cmath>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include "core/foundation/json.h"
#include "core/foundation/text.h"

namespace quillmoor::RevenueCatSignals {
namespace {

constexpr int kTimeoutSeconds = 60;
// Equal to the limit that projectsRequest() asks for; raising one without the other would make
// projects() refuse full pages.
constexpr qsizetype kMaxItems = 100;
constexpr qsizetype kMaxMetrics = 40;
// This and the next three limits count graphemes rather than UTF-16 units, so cutting a name does
// not split a visible character.
constexpr qsizetype kProjectNameLimit = 80;
constexpr qsizetype kMetricNameLimit = 60;
constexpr qsizetype kMinKey = 8;
constexpr qsizetype kMaxKey = 256;

// The failure is the same everywhere, but each parser returns a different success type, which the
// caller has to name.
template <typename T>
std::expected<T, SignalFailure> unreadable() {
    return std::unexpected(SignalError::invalidResponse());
}

// port() is -1 when the URL names none, so a URL with an explicit default port does not match one
// without it.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace

// An empty result means that the endpoint was refused. The path set here replaces any configured
// one, and its final slash matters: resolving "projects" against "/v2/" gives "/v2/projects",
// while against "/v2" it would give "/projects".
QUrl apiBase(const ServiceEndpoints& endpoints) {
    if (!ServiceEndpoints::isAcceptable(endpoints.revenueCatAPI))
        return {};
    QUrl base = endpoints.revenueCatAPI;
    base.setPath(QStringLiteral("/v2/"));
    return base;
}

std::expected<HttpRequest, SignalError> request(const QString& path, const QString& key,
                                                     const ServiceEndpoints& endpoints) {
    const QUrl base = apiBase(endpoints);
    if (base.isEmpty())
        return std::unexpected(SignalError::invalidResponse());
    // Accepts both forms of path: "/v2/projects?limit=5" loses its first four characters and
    // becomes "projects?limit=5", relative to the base.
    const QString relative = path.startsWith(u"/v2/") ? path.mid(4) : path;
    const QUrl reference(relative, QUrl::StrictMode);
    const QUrl url = reference.isValid() ? base.resolved(reference) : base;
    // Resolving a reference that carries its own scheme or host replaces those of the base. The
    // comparison therefore has to come before the Authorization header is filled, or the key could
    // go to another host.
    if (!url.isValid() || !sameOrigin(url, base))
        return std::unexpected(SignalError::invalidResponse());

    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.timeoutSeconds = kTimeoutSeconds;
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + key.toUtf8()));
    request.headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
    return request;
}

std::expected<HttpRequest, SignalError> projectsRequest(const QString& key, const std::optional<QString>& after,
                                                             const ServiceEndpoints& endpoints) {
    // Without `after` this asks for the first page; otherwise `after` is used as the path, query
    // included.
    return request(after.value_or(QStringLiteral("projects?limit=100")), key, endpoints);
}

std::expected<HttpRequest, SignalError> overviewRequest(const QString& project, const QString& key,
                                                             const ServiceEndpoints& endpoints) {
    // The id goes into the path unescaped, so a "/" or "?" in it would change which resource is
    // addressed.
    if (!isValidProjectID(project))
        return std::unexpected(SignalError::invalidResponse());
    return request(QStringLiteral("projects/") + project + QStringLiteral("/metrics/overview"), key, endpoints);
}

// Plain ASCII ranges are compared, so letters and digits of other scripts are refused, as is an id
// of more than 64 characters.
bool isValidProjectID(const QString& id) {
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'_' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

// Splits at whitespace and commas and keeps the first appearance of each key, in order. Tokens of
// unfit length are dropped silently: "abcdefgh, abcdefgh short" gives just "abcdefgh".
QStringList normalizedKeys(const QString& text) {
    QStringList keys;
    QSet<QString> seen;
    QString token;
    // Neighbouring separators end an empty token, whose length of 0 is below kMinKey, so they add
    // nothing.
    const auto finish = [&] {
        const qsizetype length = graphemeCount(token);
        if (length >= kMinKey && length <= kMaxKey && !seen.contains(token)) {
            seen.insert(token);
            keys.append(token);
        }
        token.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace() || c == u',')
            finish();
        else
            token.append(c);
    }
    // The last token has no separator after it to end it.
    finish();
    return keys;
}

std::expected<ProjectPage, SignalFailure> projects(const QByteArray& body) {
    const auto parsed = json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return unreadable<ProjectPage>();
    const QJsonObject answer = parsed->toObject();
    // A missing "object" is undefined and so differs from the string, which refuses the answer as
    // well.
    if (answer.value(QLatin1StringView("object")) != QJsonValue(QStringLiteral("list")))
        return unreadable<ProjectPage>();
    const QJsonValue items = answer.value(QLatin1StringView("items"));
    if (!items.isArray() || items.toArray().size() > kMaxItems)
        return unreadable<ProjectPage>();

    ProjectPage page;
    // One bad item refuses the page, so a caller never gets a partial list that looks complete.
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject())
            return unreadable<ProjectPage>();
        const QJsonValue id = item.toObject().value(QLatin1StringView("id"));
        const QJsonValue name = item.toObject().value(QLatin1StringView("name"));
        if (!id.isString() || !isValidProjectID(id.toString()) || !name.isString())
            return unreadable<ProjectPage>();
        page.projects.append({id.toString(), firstGraphemes(name.toString(), kProjectNameLimit)});
    }
    // A missing, null or unexpected value is no error; nextPage just stays unset. The accepted
    // prefix is one that request() knows how to strip.
    const QJsonValue next = answer.value(QLatin1StringView("next_page"));
    if (next.isString() && next.toString().startsWith(u"/v2/projects?"))
        page.nextPage = next.toString();
    return page;
}

// The id and name are taken from `project`, not from the answer. Within a metric, "id", "name" and
// "value" are required, while the other fields fall back to defaults.
std::expected<RevenueProject, SignalFailure> overview(const QByteArray& body, const ProjectSummary& project) {
    const auto parsed = json::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isObject())
        return unreadable<RevenueProject>();
    const QJsonObject answer = parsed->toObject();
    if (answer.value(QLatin1StringView("object")) != QJsonValue(QStringLiteral("overview_metrics")))
        return unreadable<RevenueProject>();
    const QJsonValue metrics = answer.value(QLatin1StringView("metrics"));
    if (!metrics.isArray() || metrics.toArray().size() > kMaxMetrics)
        return unreadable<RevenueProject>();
    const QJsonValue currency = answer.value(QLatin1StringView("currency"));

    RevenueProject result;
    result.id = project.id;
    result.name = project.name;
    // "eur" becomes "EUR"; a missing currency or one such as "euro" becomes "USD". The upper case
    // lets totalMRR() compare currencies as plain strings.
    result.currency = currency.isString() && graphemeCount(currency.toString()) == 3 ? currency.toString().toUpper()
                                                                                     : QStringLiteral("USD");
    for (const QJsonValue& entry : metrics.toArray()) {
        if (!entry.isObject())
            return unreadable<RevenueProject>();
        const QJsonObject fields = entry.toObject();
        const QJsonValue id = fields.value(QLatin1StringView("id"));
        if (!id.isString() || id.toString().isEmpty() || graphemeCount(id.toString()) > 255)
            return unreadable<RevenueProject>();
        const QJsonValue name = fields.value(QLatin1StringView("name"));
        if (!name.isString())
            return unreadable<RevenueProject>();
        const QJsonValue value = fields.value(QLatin1StringView("value"));
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
            return unreadable<RevenueProject>();

        RevenueMetric metric;
        metric.id = id.toString();
        metric.name = firstGraphemes(name.toString(), kMetricNameLimit);
        metric.value = value.toDouble();
        const QJsonValue updated = fields.value(QLatin1StringView("last_updated_at"));
        // Scales the number down by a thousand: 1700000000000 is stored as 1700000000. Without a
        // usable number updatedAt keeps its default.
        if (updated.isDouble() && std::isfinite(updated.toDouble()))
            metric.updatedAt = updated.toDouble() / 1000;
        const QJsonValue unit = fields.value(QLatin1StringView("unit"));
        metric.unit = unit.isString() ? unit.toString() : QStringLiteral("#");
        const QJsonValue period = fields.value(QLatin1StringView("period"));
        metric.period = period.isString() ? period.toString() : QStringLiteral("P0D");
        result.metrics.append(std::move(metric));
    }
    return result;
}

// Adds the first MRR metric of each project, with no conversion between currencies. 100 and 50 in
// USD give 150 USD; a further 20 in EUR makes the whole result empty, as does a list without any
// MRR metric.
std::optional<MRRTotal> totalMRR(const QList<RevenueProject>& projects) {
    std::optional<MRRTotal> total;
    for (const RevenueProject& project : projects) {
        const auto mrr = std::find_if(project.metrics.cbegin(), project.metrics.cend(),
                                      [](const RevenueMetric& m) { return m.isMRR(); });
        // Skipped before the currency check, so a project without this metric can't spoil the
        // total with its currency.
        if (mrr == project.metrics.cend())
            continue;
        if (!total) {
            total = MRRTotal{mrr->value, project.currency};
        } else {
            if (total->currency != project.currency)
                return std::nullopt;
            total->value += mrr->value;
        }
    }
    return total;
}

// Yields the local file URL of "/" when the endpoint is refused or the result doesn't parse, so a
// caller can't detect failure by testing for an empty URL. `path` is inserted as given.
QUrl dashboard(const QString& projectID, const QString& path, const ServiceEndpoints& endpoints) {
    if (!ServiceEndpoints::isAcceptable(endpoints.revenueCatDashboard))
        return QUrl::fromLocalFile(QStringLiteral("/"));
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb". The last argument
    // lists characters to encode in addition, which would otherwise stay as they are.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(projectID, {}, "-._~"));
    const QUrl url(endpoints.revenueCatDashboard.toString(QUrl::StripTrailingSlash) + QStringLiteral("/projects/") +
                       encoded + u'/' + path,
                   QUrl::StrictMode);
    if (!url.isValid())
        return QUrl::fromLocalFile(QStringLiteral("/"));
    return url;
}

}  // namespace quillmoor::RevenueCatSignals
