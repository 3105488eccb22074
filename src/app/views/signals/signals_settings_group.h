#pragma once

// "Product analytics" on the Connections page: Mixpanel, and the way to its connections.

#include <functional>

class QWidget;

namespace quillmoor {

namespace SignalsSettingsGroup {

inline constexpr char kSetUpConnections[] = "settings.analytics.setUp";

// "Set up connections…" runs `setUpConnections`, which shows the connections in the
// settings window.
QWidget* productAnalytics(std::function<void()> setUpConnections);

}  // namespace SignalsSettingsGroup
}  // namespace quillmoor
