/*
 * Picks a project's headline metric, builds its dashboard links and converts it to and from JSON.
 * The links all go through RevenueCatSignals::dashboard with the project id, so only the path
 * after the id is chosen here. Metrics bring their own rules: isMRR decides the headline and
 * chartName the chart path.
 */
#include "core/signals/revenue_project.h"

#include "core/foundation/json.h"
#include "core/signals/revenue_cat_signals.h"

namespace quillmoor {

std::optional<RevenueMetric> RevenueProject::headline() const {
    for (const RevenueMetric& metric : metrics) {
        if (metric.isMRR())
            return metric;
    }
    if (metrics.isEmpty())
        return std::nullopt;
    // The empty case has to be ruled out before this, because first() needs a list with at least
    // one element.
    return metrics.first();
}

QUrl RevenueProject::dashboardURL(const ServiceEndpoints& endpoints) const {
    return RevenueCatSignals::dashboard(id, QStringLiteral("overview"), endpoints);
}

QUrl RevenueProject::customersURL(const ServiceEndpoints& endpoints) const {
    return RevenueCatSignals::dashboard(id, QStringLiteral("customers"), endpoints);
}

QUrl RevenueProject::url(const RevenueMetric& metric, const ServiceEndpoints& endpoints) const {
    // A metric with the id "active_trials" has the chart "trials" and so opens "charts/trials".
    if (const auto chart = metric.chartName())
        return RevenueCatSignals::dashboard(id, QStringLiteral("charts/") + *chart, endpoints);
    return dashboardURL(endpoints);
}

json::Result<RevenueProject> RevenueProject::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    RevenueProject project;
    project.id = r.required<QString>(u"id");
    project.name = r.required<QString>(u"name");
    project.currency = r.required<QString>(u"currency");
    project.metrics = r.required<QList<RevenueMetric>>(u"metrics");
    return r.finish(std::move(project));
}

QJsonValue RevenueProject::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("id"), id);
    json::put(o, QLatin1StringView("name"), name);
    json::put(o, QLatin1StringView("currency"), currency);
    json::put(o, QLatin1StringView("metrics"), json::toJsonValue(metrics));
    return o;
}

}  // namespace quillmoor
