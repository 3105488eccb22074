#pragma once

// The screen colour sampler of the desktop portal (org.freedesktop.portal.Screenshot
// PickColor). The pick is asked without waiting; when the user chooses a pixel its
// "#RRGGBB" text goes to the clipboard and then to the caller. A cancelled pick, or a
// desktop without the portal, reports nothing.

#include <QtCore/QObject>
#include <QtCore/QVariantMap>

#include "app/palette/color_picking.h"

namespace quillmoor {

class PortalColorPicking final : public QObject, public ColorPicking {
    Q_OBJECT

public:
    explicit PortalColorPicking(QObject* parent = nullptr);

    void pick(std::function<void(const QString& hex)> completion) override;

    // The hex text of a portal response: code 0 and a "color" of three doubles; none
    // for a cancelled or malformed answer.
    static std::optional<QString> hexOfResponse(uint code, const QVariantMap& results);

private Q_SLOTS:
    void response(uint code, const QVariantMap& results);

private:
    QString m_requestPath;
    std::function<void(const QString&)> m_completion;
    quint64 m_serial = 0;
};

}  // namespace quillmoor
