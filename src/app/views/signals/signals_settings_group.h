#pragma once

// "Product analytics" on the Connections page: Mixpanel, and the way to its connections.

class QWidget;

namespace quillmoor {

class SettingsWindow;

namespace SignalsSettingsGroup {

inline constexpr char kSetUpConnections[] = "settings.analytics.setUp";

QWidget* productAnalytics(SettingsWindow& window);

}  // namespace SignalsSettingsGroup
}  // namespace quillmoor
