#pragma once

// The Shelf module's controller as the module center drives it: on while the module is
// enabled, its preferences, and the ingress of dropped or downloaded files.

#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include "app/crown/module_notice.h"
#include "core/foundation/preferences.h"
#include "core/media/shelf_preferences.h"

namespace quillmoor {

// One item offered to the shelf.
struct ShelfDropPayload {
    QUrl file;

    static ShelfDropPayload fromFile(QUrl url) { return {std::move(url)}; }
    bool operator==(const ShelfDropPayload&) const = default;
};

class ShelfController {
public:
    ShelfController(std::optional<QString> supportDirectory, Preferences& defaults)
        : m_supportDirectory(std::move(supportDirectory)), m_defaults(defaults) {}
    ShelfController(const ShelfController&) = delete;
    ShelfController& operator=(const ShelfController&) = delete;

    void start() { m_running = true; }
    void stop() {
        m_running = false;
        ++m_ingressGeneration;
    }
    bool running() const { return m_running; }

    const ShelfPreferences& preferences() const { return m_preferences; }
    void setPreferences(ShelfPreferences preferences) {
        if (preferences == m_preferences)
            return;
        m_preferences = std::move(preferences);
        if (onPreferencesChange)
            onPreferencesChange();
    }

    // An earlier ingress is still being prepared.
    bool preparing = false;
    quint64 ingressGeneration() const { return m_ingressGeneration; }
    // The shelf tells the user its earlier drop is still loading.
    void reportBusy() { ++m_busyReports; }
    int busyReports() const { return m_busyReports; }
    // Admits payloads of the ingress `generation`; a stale generation admits nothing.
    void prepare(const QList<ShelfDropPayload>& payloads, int omitted, int failed, int byteLimited,
                 quint64 generation) {
        Q_UNUSED(omitted)
        Q_UNUSED(failed)
        Q_UNUSED(byteLimited)
        if (generation != m_ingressGeneration)
            return;
        m_items.append(payloads);
    }
    const QList<ShelfDropPayload>& items() const { return m_items; }

    std::function<void(const ModuleNotice&)> onNotice;
    std::function<void()> onPreferencesChange;
    // Items to send with the nearby-sharing service.
    std::function<void(const QList<QUrl>&)> airDrop;

private:
    std::optional<QString> m_supportDirectory;
    Preferences& m_defaults;
    ShelfPreferences m_preferences;
    QList<ShelfDropPayload> m_items;
    bool m_running = false;
    quint64 m_ingressGeneration = 0;
    int m_busyReports = 0;
};

}  // namespace quillmoor
