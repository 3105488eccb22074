#pragma once

// The Mixpanel metric cards and their 60-second refresh loop.

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/feeds/integration_card.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

class IntegrationMonitor {
public:
    explicit IntegrationMonitor(Preferences& defaults) : m_defaults(defaults) {}

    const QList<IntegrationCard>& cards() const { return m_cards; }
    void setCards(QList<IntegrationCard> cards) { m_cards = std::move(cards); }

    // The store marks the monitor running at start and clears the mark at stop.
    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

    void refresh(bool resetting);
    // Starts the refresh loop when it is not running.
    void updateLoop();
    void cancelWork();
    bool looping() const { return m_looping; }
    int refreshes() const { return m_refreshes; }

private:
    Preferences& m_defaults;
    QList<IntegrationCard> m_cards;
    bool m_running = false;
    bool m_looping = false;
    int m_refreshes = 0;
};

}  // namespace quillmoor
