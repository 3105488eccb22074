#pragma once

// Reads the RevenueCat figures of up to twelve keys: each key's project list (pages of
// 100, at most 300 summaries, ending at an empty page), then each project's overview
// metrics, one request at a time. A project seen by an earlier key is read once; a
// failing list drops that key's projects, a failing overview leaves a placeholder in the
// project's place. Never fails: the first problem becomes one sentence. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/platform/bounded_network_reader.h"
#include "core/signals/revenue_cat_signals.h"
#include "core/signals/revenue_project.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

struct RevenueReading {
    QList<RevenueProject> projects;
    std::optional<QString> problem;
    bool operator==(const RevenueReading&) const = default;
};

class RevenueCatFeed {
public:
    static constexpr int keysRead = 12;
    static constexpr qsizetype summariesPerKey = 300;
    static constexpr qsizetype maximumBytes = 2'097'152;
    static constexpr int idleMilliseconds = 20'000;  // without progress
    static constexpr double overallSeconds = 60;     // a whole request

    using Done = std::function<void(RevenueReading)>;

    RevenueCatFeed(BoundedNetworkReader& reader, TimerSource& timers, ServiceEndpoints endpoints);
    ~RevenueCatFeed();

    void read(const QStringList& keys, Done done);
    // Drops the reading under way; its `done` never runs.
    void cancel();

private:
    struct Reading;
    // What one request gave: a body, or the problem sentence for its scope.
    using Fetched = std::expected<QByteArray, std::function<QString(const QString& scope)>>;

    void fetch(const HttpRequest& request, std::function<void(Fetched)> then);
    void nextKey();
    void requestPage(const std::optional<QString>& path);
    void nextProject();
    void finish();

    BoundedNetworkReader& m_reader;
    TimerSource& m_timers;
    ServiceEndpoints m_endpoints;
    std::unique_ptr<Reading> m_reading;
};

}  // namespace quillmoor
