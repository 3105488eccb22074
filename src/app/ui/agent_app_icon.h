#pragma once

// The icon of an agent's own desktop app, when one is installed: the application that
// opens the agent's links (the scheme's default handler), else the desktop entry named
// after the app's identifier. Each agent is looked up once per process, hit or miss, so
// marks drawn in many rows cost nothing after the first.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

#include "core/sessions/agent_fwd.h"

namespace quillmoor::AgentAppIcon {

// "codex://", "claude://", "opencode://".
QString schemeURL(Agent agent);
// The identifier whose desktop entry is tried second ("com.openai.codex", …).
QString bundleIdentifier(Agent agent);

// The app icon, from the cache after the first call for `agent`. Main thread only.
std::optional<QIcon> image(Agent agent);

// The uncached lookup behind image().
std::optional<QIcon> lookup(Agent agent);

// The desktop entry file of the application that opens links of `scheme` (without
// "://"): the first installed entry the mimeapps.list files name as its default, else
// one they add, else one the desktop database lists for it; empty when none.
QString schemeHandlerEntry(const QString& scheme);
// The installed desktop entry file of a desktop file id ("org.example.App.desktop");
// empty when there is none or it is hidden.
QString desktopEntryFile(const QString& desktopId);
// The icon an entry names in its Icon= key: a file for an absolute path, else the
// current icon theme's; none when the entry names none or it cannot be found.
std::optional<QIcon> entryIcon(const QString& entryFile);

// Forgets every cached lookup, so a test can look again.
void clearCacheForTesting();

}  // namespace quillmoor::AgentAppIcon
