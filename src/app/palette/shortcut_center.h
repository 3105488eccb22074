#pragma once

// The global shortcuts: one X11 key grab per bound action of the shortcut registry,
// each running the handler with its action. A binding that cannot be grabbed is marked
// as not registered.

#include <functional>
#include <map>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QSet>

#include "core/presentation/shortcut_registry.h"

namespace quillmoor {

class GlobalHotKey;
class Preferences;

class ShortcutCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutCenter)

public:
    using Handler = std::function<void(ShortcutAction)>;

    explicit ShortcutCenter(Preferences& defaults, QObject* parent = nullptr);
    ~ShortcutCenter() override;

    const ShortcutRegistry& registry() const { return m_registry; }
    // Grabs every bound chord; a running center starts over.
    void start(Handler handler);
    // Releases every grab.
    void stop();
    bool running() const { return m_running; }
    bool isRegistered(ShortcutAction action) const { return m_hotKeys.contains(action); }
    const QSet<ShortcutAction>& notRegistered() const { return m_failed; }

Q_SIGNALS:
    void changed();

private:
    ShortcutRegistry m_registry;
    Handler m_handler;
    std::map<ShortcutAction, std::unique_ptr<GlobalHotKey>> m_hotKeys;
    QSet<ShortcutAction> m_failed;
    bool m_running = false;
};

}  // namespace quillmoor
