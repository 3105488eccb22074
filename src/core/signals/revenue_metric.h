#pragma once

// One overview metric of a RevenueCat project.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct RevenueMetric {
    QString id;     // RevenueCat's metric id, for example "mrr"
    QString name;   // at most 60 characters from the decoder
    double value = 0;  // finite and at least 0 from the decoder
    QString unit;   // "#" a count, "$" money in the project currency, else a currency code
    QString period;  // ISO 8601 duration, "P0D" when the answer gives none
    std::optional<double> updatedAt;  // seconds since 1970

    // The value for display in the current locale: a whole count with grouping, or
    // money (no fraction digits from 1000 on, two below).
    QString formatted(const QString& currency) const;
    // "28 days" for "P28D", otherwise "now".
    QString periodLabel() const;
    // The dashboard chart that shows this metric, if any.
    std::optional<QString> chartName() const;
    // Monthly recurring revenue: the id "mrr" in any case, or "MRR" in the name.
    bool isMRR() const;

    static json::Result<RevenueMetric> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const RevenueMetric&) const = default;
};

}  // namespace quillmoor
