/*
 * Turns one overview metric into what a view needs: display text, a period label and the name of a
 * dashboard chart. Formatting starts from the unit, which picks between a plain count and money,
 * while chart choice and MRR detection look for words in the id and name. The JSON pair at the end
 * reads and writes the same six keys, so a stored metric comes back as it was.
 */
#include "core/signals/revenue_metric.h"

#include <cmath>

#include <QtCore/QLocale>

#include "core/foundation/json.h"

namespace quillmoor {

QString RevenueMetric::formatted(const QString& currency) const {
    const QLocale locale;
    // Adding 0.0 turns a negative zero into a plain one: -0.3 rounds to -0.0, which could
    // otherwise show with a minus sign.
    if (unit == u"#" || unit.isEmpty()) {
        // The rounded double itself: a count beyond the 64-bit range still formats.
        return locale.toString(std::round(value) + 0.0, 'f', 0);
    }
    const QString code = unit == u"$" ? currency : unit;
    // The locale's own symbol for its own currency; the code for any other.
    const QString symbol = locale.currencySymbol(QLocale::CurrencyIsoCode) == code
                               ? locale.currencySymbol(QLocale::CurrencySymbol)
                               : code;
    return locale.toCurrencyString(value, symbol, value >= 1000 ? 0 : 2);
}

QString RevenueMetric::periodLabel() const {
    return period == u"P28D" ? QStringLiteral("28 days") : QStringLiteral("now");
}

std::optional<QString> RevenueMetric::chartName() const {
    static constexpr std::pair<const char*, const char*> kCharts[] = {
        {"mrr", "mrr"},           {"revenue", "revenue"},       {"trial", "trials"},
        {"subscription", "actives"}, {"new", "customers_new"}, {"customer", "customers_active"},
        {"user", "customers_active"},
    };
    // The first word found wins, so the table's order matters: "new_customers" holds both "new"
    // and "customer" and gives "customers_new" only because "new" stands earlier.
    const QString lower = id.toLower();
    for (const auto& [word, chart] : kCharts) {
        if (lower.contains(QLatin1StringView(word)))
            return QString::fromLatin1(chart);
    }
    return std::nullopt;
}

bool RevenueMetric::isMRR() const {
    return id.toLower() == u"mrr" || name.toUpper().contains(u"MRR");
}

json::Result<RevenueMetric> RevenueMetric::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    RevenueMetric metric;
    metric.id = r.required<QString>(u"id");
    metric.name = r.required<QString>(u"name");
    metric.value = r.required<double>(u"value");
    metric.unit = r.required<QString>(u"unit");
    metric.period = r.required<QString>(u"period");
    metric.updatedAt = r.optional<double>(u"updatedAt");
    // The reads above do not stop at a bad field; the reader holds the failure and finish gives it
    // back in place of the metric.
    return r.finish(std::move(metric));
}

QJsonValue RevenueMetric::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("id"), id);
    json::put(o, QLatin1StringView("name"), name);
    json::put(o, QLatin1StringView("value"), value);
    json::put(o, QLatin1StringView("unit"), unit);
    json::put(o, QLatin1StringView("period"), period);
    json::putOptional(o, QLatin1StringView("updatedAt"), updatedAt);
    return o;
}

}  // namespace quillmoor
