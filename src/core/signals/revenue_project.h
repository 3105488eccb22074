#pragma once

// One RevenueCat project with its overview metrics, as the revenue views show it and
// the store copies it into the agent-state file.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/signals/revenue_metric.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct RevenueProject {
    QString id;
    QString name;
    QString currency;  // three upper-case letters
    QList<RevenueMetric> metrics;  // in the order of the overview answer

    // The first MRR metric, else the first metric.
    std::optional<RevenueMetric> headline() const;

    QUrl dashboardURL(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults()) const;
    QUrl customersURL(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults()) const;
    // The metric's chart, or the overview when it has none.
    QUrl url(const RevenueMetric& metric, const ServiceEndpoints& endpoints = ServiceEndpoints::defaults()) const;

    static json::Result<RevenueProject> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const RevenueProject&) const = default;
};

}  // namespace quillmoor
