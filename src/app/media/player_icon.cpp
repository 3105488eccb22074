#include "app/media/player_icon.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

PlayerIcon::PlayerIcon(const QString& bundleID, const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playerIcon"));
    setPlayer(bundleID, label);
}

void PlayerIcon::setPlayer(const QString& bundleID, const QString& label) {
    if (bundleID != m_bundleID) {
        m_bundleID = bundleID;
        update();
    }
    if (accessibleName() != label) {
        setAccessibleName(label);
        setAccessibleRole(this, QAccessible::Graphic);
    }
}

bool PlayerIcon::hasOwnIcon(const QString& bundleID) {
    return !bundleID.isEmpty() && QIcon::hasThemeIcon(bundleID);
}

void PlayerIcon::paint(QPainter& painter, const QRectF& rect, const QString& bundleID) {
    const QRectF square(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    if (hasOwnIcon(bundleID)) {
        QIcon::fromTheme(bundleID).paint(&painter, square.toRect());
        return;
    }
    QuillmoorSymbols::paint(painter, square, QStringLiteral("music.note"), QuillmoorTheme::text(), size);
}

void PlayerIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_bundleID);
}

}  // namespace quillmoor
