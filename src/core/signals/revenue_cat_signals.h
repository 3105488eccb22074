#pragma once

// The pure half of the RevenueCat integration (API v2): requests, the key normaliser,
// the strict readers of the project list and of a project's overview metrics, the
// dashboard links and the MRR total. Secret keys go into request headers only, never
// into an error or a printed request.

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "core/network/http_request.h"
#include "core/signals/signal_error.h"
#include "core/signals/revenue_project.h"
#include "core/network/service_endpoints.h"

namespace quillmoor::RevenueCatSignals {

inline constexpr int maxKeys = 12;

struct ProjectSummary {
    QString id;
    QString name;
    bool operator==(const ProjectSummary&) const = default;
};

struct ProjectPage {
    QList<ProjectSummary> projects;  // in answer order
    std::optional<QString> nextPage;  // path of the next page; none ends paging
    bool operator==(const ProjectPage&) const = default;
};

struct MRRTotal {
    double value = 0;
    QString currency;
    bool operator==(const MRRTotal&) const = default;
};

// The API host followed by "/v2/".
QUrl apiBase(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// A GET for an API path (a leading "/v2/" is dropped). A path that resolves to another
// scheme, host or port than the API's is refused with invalidResponse, so a next-page
// link can never carry the key elsewhere.
std::expected<HttpRequest, SignalError> request(const QString& path, const QString& key,
                                                     const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// "projects?limit=100", or the given next-page path.
std::expected<HttpRequest, SignalError> projectsRequest(
    const QString& key, const std::optional<QString>& after = std::nullopt,
    const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// "projects/<id>/metrics/overview"; invalidResponse for an id that is not valid.
std::expected<HttpRequest, SignalError> overviewRequest(
    const QString& project, const QString& key, const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// 1 to 64 ASCII letters, digits, "_" and "-".
bool isValidProjectID(const QString& id);

// The distinct keys of 8 to 256 characters in pasted text, split at white space and
// commas, in order of first appearance. No count limit: callers keep at most maxKeys.
QStringList normalizedKeys(const QString& text);

std::expected<ProjectPage, SignalFailure> projects(const QByteArray& body);
std::expected<RevenueProject, SignalFailure> overview(const QByteArray& body, const ProjectSummary& project);

// The summed MRR of the projects that have one; none without any or with mixed currencies.
std::optional<MRRTotal> totalMRR(const QList<RevenueProject>& projects);

// "<dashboard host>/projects/<id>/<path>", the id percent-encoded down to letters and
// digits; the file URL of "/" when no URL forms.
QUrl dashboard(const QString& projectID, const QString& path,
               const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

}  // namespace quillmoor::RevenueCatSignals
