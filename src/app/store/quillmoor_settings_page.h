#pragma once

// The settings window's pages, in their order.

#include <array>

#include <QtCore/QString>

namespace quillmoor {

enum class QuillmoorSettingsPage : quint8 { general, machines, features, actions, personality, integrations, agents, privacy };

inline constexpr std::array<QuillmoorSettingsPage, 8> kAllQuillmoorSettingsPages{
    QuillmoorSettingsPage::general,      QuillmoorSettingsPage::machines,     QuillmoorSettingsPage::features,
    QuillmoorSettingsPage::actions,      QuillmoorSettingsPage::personality,  QuillmoorSettingsPage::integrations,
    QuillmoorSettingsPage::agents,       QuillmoorSettingsPage::privacy};

// "General", "Machines", "Features", "Actions", "Look and feel", "Connections",
// "Agent tools", "Privacy".
QString title(QuillmoorSettingsPage page);
// The sentence under the page's title.
QString subtitle(QuillmoorSettingsPage page);
// The sidebar row's symbol name.
QString symbol(QuillmoorSettingsPage page);

}  // namespace quillmoor
