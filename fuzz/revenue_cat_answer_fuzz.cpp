// Reads any bytes as RevenueCat's project list and as a project's overview. A next
// page from the answer never leads a request, which carries the key, off the API host;
// an accepted overview keeps finite, non-negative values and reads back from its
// stored form.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>

#include "core/foundation/json.h"
#include "core/signals/revenue_cat_signals.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmoor;
    using fuzz::require;
    namespace revenue = RevenueCatSignals;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto page = revenue::projects(bytes)) {
        for (const revenue::ProjectSummary& project : page->projects) {
            require(revenue::isValidProjectID(project.id));
            (void)revenue::overviewRequest(project.id, QStringLiteral("sk_fuzz_key"));
        }
        if (page->nextPage) {
            const auto next = revenue::projectsRequest(QStringLiteral("sk_fuzz_key"), page->nextPage);
            const QUrl api = revenue::apiBase();
            if (next) {
                require(next->url.scheme() == api.scheme() && next->url.host() == api.host() &&
                        next->url.port() == api.port());
            }
        }
    }

    const revenue::ProjectSummary project{QStringLiteral("proj1a2b3c"), QStringLiteral("App")};
    const auto overview = revenue::overview(bytes, project);
    if (!overview)
        return 0;
    require(overview->id == project.id);
    for (const RevenueMetric& metric : overview->metrics) {
        require(std::isfinite(metric.value) && metric.value >= 0);
        (void)metric.formatted(overview->currency);
        (void)metric.periodLabel();
    }
    (void)revenue::totalMRR({*overview, *overview});
    const auto stored = json::decode<RevenueProject>(json::toBytes(overview->toJson()), json::KeyStyle::Exact);
    require(stored && *stored == *overview);
    return 0;
}
