/*
 * Keeps two records in step: the registry, which holds the chosen chords, and the map of live
 * grabs, which holds what was really grabbed. A change works on a copy of the registry, calls
 * install() where a grab is needed, and hands the copy to assign(), which emits only when
 * something differs. start() supplies the handler, grabs the chords and listens for wakes; stop()
 * undoes those three and leaves the registry alone.
 */
#include "app/controllers/shortcuts/shortcut_center.h"

#include "app/platform/global_hot_key.h"
#include "app/platform/system_wake.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

ShortcutCenter::ShortcutCenter(Preferences& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_registry(ShortcutRegistry::load(defaults)) {}

ShortcutCenter::~ShortcutCenter() {
    stop();
}

// An explicit choice counts even when it is null: start() takes the shared listener only while
// nothing was chosen, so passing null turns the wake retries off.
void ShortcutCenter::watchWake(SystemWake* wake) {
    m_wake = wake;
    m_wakeChosen = true;
    if (m_running) {
        QObject::disconnect(m_wakeConnection);
        if (m_wake)
            m_wakeConnection = connect(m_wake, &SystemWake::woke, this, &ShortcutCenter::retryUnavailable);
    }
}

bool ShortcutCenter::install(const KeyCombo& combo, ShortcutAction action) {
    // The grab looks its handler up when it fires, so a chord grabbed while stopped
    // runs nothing until start supplies one.
    QPointer<ShortcutCenter> self(this);
    auto made = GlobalHotKey::make(combo.keyCode, combo.carbonModifiers(), [self, action] {
        if (self && self->m_handler)
            self->m_handler(action);
    });
    if (!made)
        return false;  // the action's old grab, if any, stays in force
    // The old grab is released only now that make() has succeeded, and before the assignment below
    // destroys its instance.
    if (auto it = m_hotKeys.find(action); it != m_hotKeys.end())
        it->second->unregister();
    m_hotKeys[action] = std::move(*made);
    return true;
}

// Saving is left to the callers, because retryUnavailable() goes through here and stores nothing.
void ShortcutCenter::assign(ShortcutRegistry registry) {
    if (registry == m_registry)
        return;
    m_registry = std::move(registry);
    Q_EMIT changed();
}

void ShortcutCenter::start(Handler handler) {
    if (m_running)
        stop();
    m_running = true;
    // In place before the first install(), so a chord that fires right after its grab already has
    // something to run.
    m_handler = std::move(handler);
    ShortcutRegistry next = m_registry;
    for (auto it = m_registry.bindings.constBegin(); it != m_registry.bindings.constEnd(); ++it)
        next.setRegistered(it.key(), install(it.value(), it.key()));
    assign(std::move(next));
    m_registry.save(m_defaults);
    if (!m_wakeChosen)
        m_wake = &SystemWake::shared();
    if (m_wake)
        m_wakeConnection = connect(m_wake, &SystemWake::woke, this, &ShortcutCenter::retryUnavailable);
}

void ShortcutCenter::stop() {
    // Each grab is released before its instance goes.
    for (auto& [action, hotKey] : m_hotKeys)
        hotKey->unregister();
    m_hotKeys.clear();
    m_handler = nullptr;
    QObject::disconnect(m_wakeConnection);
    m_running = false;
}

void ShortcutCenter::retryUnavailable() {
    // Only the set of refused chords changes, and it is never stored: nothing is saved.
    ShortcutRegistry next = m_registry;
    // An action listed as unavailable but without a binding is skipped, as there is no chord to
    // grab.
    for (const ShortcutAction action : m_registry.unavailable) {
        if (const auto it = m_registry.bindings.constFind(action); it != m_registry.bindings.constEnd())
            next.setRegistered(action, install(*it, action));
    }
    assign(std::move(next));
}

ShortcutOutcome ShortcutCenter::record(const KeyCombo& combo, ShortcutAction action) {
    ShortcutRegistry next = m_registry;
    // The lambda is the registry's way to try the grab; a chord turned down without calling it
    // leaves m_hotKeys untouched.
    const ShortcutOutcome outcome = next.record(combo, action, [this, action](const KeyCombo& chord) {
        return install(chord, action);
    });
    assign(std::move(next));
    m_registry.save(m_defaults);
    return outcome;
}

void ShortcutCenter::clear(ShortcutAction action) {
    // A bound chord whose grab was refused has no entry here, so finding none is normal and the
    // binding is still cleared.
    if (auto it = m_hotKeys.find(action); it != m_hotKeys.end()) {
        it->second->unregister();
        m_hotKeys.erase(it);
    }
    ShortcutRegistry next = m_registry;
    next.clear(action);
    assign(std::move(next));
    m_registry.save(m_defaults);
}

std::optional<ShortcutUpgradeNote> ShortcutCenter::takeUpgradeNote() {
    ShortcutRegistry next = m_registry;
    const std::optional<ShortcutUpgradeNote> note = next.takeUpgradeNote();
    assign(std::move(next));
    // Saving makes the taking last beyond this run; without a note there is nothing new to store.
    if (note)
        m_registry.save(m_defaults);
    return note;
}

}  // namespace quillmoor

#include "moc_shortcut_center.cpp"
