#pragma once

// The screen colour sampler of the desktop portal (org.freedesktop.portal.Screenshot
// PickColor). The pick is asked without waiting; when the user chooses a pixel its
// "#RRGGBB" text goes to the clipboard and then to the caller. A cancelled pick reports
// nothing; where the portal call fails (no portal, or one without a picker) the pick
// goes to `fallback`, on X11 the app's own picker.

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include "app/platform/color_picking.h"

namespace quillmoor {

class PortalColorPicking final : public QObject, public ColorPicking {
    Q_OBJECT

public:
    explicit PortalColorPicking(QObject* parent = nullptr);
    explicit PortalColorPicking(QDBusConnection bus, QObject* parent = nullptr);

    void pick(std::function<void(const QString& hex)> completion) override;

    // The hex text of a portal response: code 0 and a "color" of three doubles; none
    // for a cancelled or malformed answer.
    static std::optional<QString> hexOfResponse(uint code, const QVariantMap& results);

    // A pick waits for the portal's answer.
    bool isPicking() const { return bool(m_completion); }
    // Where a pick goes when the portal cannot take it.
    std::function<void(std::function<void(const QString& hex)>)> fallback;

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    void fallBack();

    QDBusConnection m_bus;
    QString m_requestPath;
    std::function<void(const QString&)> m_completion;
    quint64 m_serial = 0;
};

}  // namespace quillmoor
