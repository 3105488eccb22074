#pragma once

// Turns the Mixpanel configuration into one card per project: the project's unique users
// of the past 24 hours, or a placeholder that says why not. Projects are asked one after
// the other through the bounded reader (20 s without progress, 2 MiB at most). The
// last cards are served again for ten minutes; reset() drops them and makes a read under
// way come back empty. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "app/platform/bounded_network_reader.h"
#include "core/signals/signal_card.h"
#include "core/signals/signals_configuration.h"
#include "core/network/service_endpoints.h"

namespace quillmoor {

class MixpanelFeedClient {
public:
    static constexpr double cacheLifetime = 600;
    static constexpr qsizetype maximumBytes = 2'097'152;
    static constexpr int timeoutMilliseconds = 20'000;

    // The cards, or none when the read was overtaken by reset() or cancelled.
    using Done = std::function<void(std::optional<QList<SignalCard>>)>;

    MixpanelFeedClient(BoundedNetworkReader& reader, ServiceEndpoints endpoints, std::function<double()> now);
    ~MixpanelFeedClient();

    void reset();
    // May answer at once from the cache.
    void read(const SignalsConfiguration& configuration, const std::optional<QString>& secret, Done done);
    // Drops the read under way; its `done` never runs and the cache is left as it was.
    void cancel();

private:
    struct Read;

    void next();
    void answered(NetworkResult result);
    SignalCard card(const MixpanelProject& project) const;

    BoundedNetworkReader& m_reader;
    ServiceEndpoints m_endpoints;
    std::function<double()> m_now;
    std::optional<double> m_lastMixpanelAt;
    QList<SignalCard> m_mixpanelCards;
    qint64 m_generation = 0;
    std::unique_ptr<Read> m_read;
};

}  // namespace quillmoor
