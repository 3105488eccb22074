#pragma once

// The global shortcuts: one X11 key grab per bound action of the shortcut registry,
// each running the handler with its action. New chords go through the registry's rules
// before they are grabbed; the registry is saved after every change. A binding that
// cannot be grabbed is marked as not registered and tried again after the machine wakes.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "core/shortcuts/shortcut_registry.h"

namespace quillmoor {

class GlobalHotKey;
class Preferences;
class SystemWake;

class ShortcutCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutCenter)

public:
    using Handler = std::function<void(ShortcutAction)>;

    // Loads the registry (the first run seeds and saves it); nothing is grabbed yet.
    explicit ShortcutCenter(Preferences& defaults, QObject* parent = nullptr);
    ~ShortcutCenter() override;

    const ShortcutRegistry& registry() const { return m_registry; }
    // Grabs every bound chord and retries failed ones after each wake; a running center
    // starts over.
    void start(Handler handler);
    // Releases every grab; the registry stays as it is.
    void stop();
    bool running() const { return m_running; }
    bool isRegistered(ShortcutAction action) const { return m_hotKeys.contains(action); }

    // Applies a newly pressed chord to an action: refused by the rules or another
    // action, not registered (the old chord stays in force), or saved. Saves either way.
    ShortcutOutcome record(const KeyCombo& combo, ShortcutAction action);
    // Removes an action's chord and its grab.
    void clear(ShortcutAction action);
    // The pending upgrade note, handed out once.
    std::optional<ShortcutUpgradeNote> takeUpgradeNote();

    // Where wakes come from while started; the app's logind listener unless set.
    void watchWake(SystemWake* wake);

Q_SIGNALS:
    // The registry changed.
    void changed();

private:
    bool install(const KeyCombo& combo, ShortcutAction action);
    void retryUnavailable();
    void assign(ShortcutRegistry registry);

    Preferences& m_defaults;
    ShortcutRegistry m_registry;
    Handler m_handler;
    std::map<ShortcutAction, std::unique_ptr<GlobalHotKey>> m_hotKeys;
    QPointer<SystemWake> m_wake;
    bool m_wakeChosen = false;
    QMetaObject::Connection m_wakeConnection;
    bool m_running = false;
};

}  // namespace quillmoor
