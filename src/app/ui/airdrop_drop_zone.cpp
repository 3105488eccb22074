#include "app/ui/airdrop_drop_zone.h"

#include <algorithm>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/accessible_roles.h"
#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

constexpr double kSymbolSize = 15;
constexpr double kFaintWave = 0.3;

// The symbol over its circle; decoration only.
class AirDropSymbol : public QWidget {
public:
    explicit AirDropSymbol(AirDropDropZone* zone) : QWidget(zone), m_zone(zone) {
        setFixedSize(int(AirDropDropZone::circleSize), int(AirDropDropZone::circleSize));
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(T::white(1, m_zone->circleOpacity()));
        painter.drawEllipse(QRectF(rect()));
        const QRectF glyph(QPointF(0, 0), QSizeF(kSymbolSize, kSymbolSize));
        AirDropDropZone::paintSymbol(painter, glyph.translated(QRectF(rect()).center() - glyph.center()), T::text(),
                                     m_zone->litWave());
    }

private:
    AirDropDropZone* m_zone;
};

}  // namespace

AirDropDropZone::AirDropDropZone(bool targeted, bool available, QWidget* parent)
    : QWidget(parent), m_targeted(targeted), m_available(available), m_title(new QLabel(this)),
      m_subtitle(new QLabel(this)), m_symbol(new AirDropSymbol(this)), m_waves(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMinimumHeight(int(minimumHeight));
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setFont(T::font(T::Font::headline));
    m_subtitle->setFont(T::font(T::Font::callout));
    m_subtitle->setWordWrap(true);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, T::text());
    m_title->setPalette(titlePalette);
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, T::secondary());
    m_subtitle->setPalette(subtitlePalette);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);

    // One element: the title and the subtitle are read together, the symbol not at all.
    setAccessibleRole(this, QAccessible::StaticText, true);

    m_waves->setStartValue(0.0);
    m_waves->setEndValue(3.0);
    m_waves->setDuration(waveCycleMs);
    m_waves->setLoopCount(-1);
    // Redraw only when another wave lights, not on every frame.
    connect(m_waves, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int lit = std::min(2, int(value.toDouble()));
        if (lit != m_drawnWave) {
            m_drawnWave = lit;
            m_symbol->update();
        }
    });
    connect(&SystemAccessibility::shared(), &SystemAccessibility::changed, this, &AirDropDropZone::refresh);
    refresh();
}

void AirDropDropZone::setTargeted(bool targeted) {
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    refresh();
}

void AirDropDropZone::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    refresh();
}

QString AirDropDropZone::title() const {
    // Sending goes through KDE Connect's share plugin, the Linux counterpart.
    return m_available ? QCoreApplication::translate("Quillmoor", "Drop to send with KDE Connect")
                       : QCoreApplication::translate("Quillmoor", "Sending to a device is unavailable");
}

QString AirDropDropZone::subtitle() const {
    return m_available ? QCoreApplication::translate("Quillmoor", "Choose a nearby device next")
                       : QCoreApplication::translate("Quillmoor", "Start KDE Connect with a paired device nearby");
}

bool AirDropDropZone::wavesAnimating() const {
    return m_targeted && !SystemAccessibility::shared().flags().reduceMotion;
}

std::optional<int> AirDropDropZone::litWave() const {
    if (!wavesAnimating() || m_waves->state() != QAbstractAnimation::Running)
        return std::nullopt;
    return std::min(2, int(m_waves->currentValue().toDouble()));
}

void AirDropDropZone::refresh() {
    m_title->setText(title());
    m_subtitle->setText(subtitle());
    setAccessibleName(title());
    setAccessibleDescription(subtitle());
    if (wavesAnimating() && isVisible()) {
        if (m_waves->state() != QAbstractAnimation::Running)
            m_waves->start();
    } else {
        m_waves->stop();
        m_drawnWave = -1;
    }
    update();
    m_symbol->update();
}

void AirDropDropZone::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void AirDropDropZone::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_waves->stop();
    m_drawnWave = -1;
}

void AirDropDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), T::white(1, backgroundOpacity()));
}

void AirDropDropZone::paintSymbol(QPainter& painter, const QRectF& rect, const QColor& color,
                                  std::optional<int> litWave) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = rect.width() / 15;
    // Waves radiate up and forward from a dot near the lower left corner.
    const QPointF origin(rect.left() + 2.5 * unit, rect.bottom() - 2.5 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(origin, 1.9 * unit, 1.9 * unit);
    const double radii[] = {5.5, 8.75, 12};
    for (int i = 0; i < 3; ++i) {
        QColor wave = color;
        if (litWave && *litWave != i)
            wave.setAlphaF(color.alphaF() * kFaintWave);
        QPen pen(wave, 1.7 * unit, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double r = radii[i] * unit;
        QPainterPath arc;
        const QRectF box(origin.x() - r, origin.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, 5);
        arc.arcTo(box, 5, 80);
        painter.drawPath(arc);
    }
    painter.restore();
}

}  // namespace quillmoor

#include "moc_airdrop_drop_zone.cpp"
