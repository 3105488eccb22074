#include "app/palette/shortcut_center.h"

#include "app/modules/module_center.h"
#include "app/platform/global_hot_key.h"

namespace quillmoor {

ShortcutCenter::ShortcutCenter(Preferences& defaults, QObject* parent)
    : QObject(parent), m_registry(ShortcutRegistry::load(defaults)) {}

ShortcutCenter::~ShortcutCenter() {
    stop();
}

void ShortcutCenter::start(Handler handler) {
    stop();
    m_running = true;
    m_handler = std::move(handler);
    for (auto it = m_registry.bindings.constBegin(); it != m_registry.bindings.constEnd(); ++it) {
        const ShortcutAction action = it.key();
        auto made = GlobalHotKey::make(it->keyCode, it->carbonModifiers(), [this, action] {
            if (m_handler)
                m_handler(action);
        });
        if (made)
            m_hotKeys.emplace(action, std::move(*made));
        else
            m_failed.insert(action);
    }
    Q_EMIT changed();
}

void ShortcutCenter::stop() {
    // Each grab is released before its instance goes.
    for (auto& [action, hotKey] : m_hotKeys)
        hotKey->unregister();
    m_hotKeys.clear();
    m_failed.clear();
    m_handler = nullptr;
    if (std::exchange(m_running, false))
        Q_EMIT changed();
}

ShortcutCenter& ModuleCenter::shortcuts() {
    if (!m_shortcuts)
        m_shortcuts = std::make_shared<ShortcutCenter>(m_defaults);
    return *m_shortcuts;
}

}  // namespace quillmoor
