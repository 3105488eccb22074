#include "app/ui/surfaces.h"

#include <cmath>

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/view_environment.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

QColor surfaceFill(bool highContrast) { return highContrast ? T::white(0.16) : T::surface(); }

void paintSurface(QPainter& painter, const QRectF& rect, double radius, bool highContrast) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, radius), surfaceFill(highContrast));
    painter.restore();
}

QuillmoorSurface::QuillmoorSurface(double radius, QWidget* parent) : QWidget(parent), m_radius(radius) {
    watchViewContext(this);
}

void QuillmoorSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), m_radius, ViewContext::of(this).environment().highContrast());
}

QuillmoorPanelBackground::QuillmoorPanelBackground(QWidget* parent) : QWidget(parent) {}

void QuillmoorPanelBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), T::canvas());
}

ContentLook islandContentHidden(bool hidden, bool grows) {
    return {hidden && grows ? 0.96 : 1.0, hidden ? 0.0 : 1.0};
}

ContentTransition contentTransition(const MotionPolicy& motion) {
    switch (motion.transitions) {
    case MotionPolicy::Transitions::spring:
        return {true, motionAnimation(motion.transitions, 120, 150)};
    case MotionPolicy::Transitions::quickEase:
        return {false, motionAnimation(motion.transitions, 120, 150)};
    case MotionPolicy::Transitions::fade:
        return {false, motionAnimation(motion.transitions, 120, 150)};
    }
    return {};
}

namespace {

// Paints a snapshot with a look (scale from the top centre, opacity).
class SnapshotOverlay : public QWidget {
public:
    SnapshotOverlay(const QPixmap& snapshot, QWidget* parent) : QWidget(parent), m_snapshot(snapshot) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLook(ContentLook look) {
        m_look = look;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_look.opacity);
        painter.translate(width() / 2.0, 0);
        painter.scale(m_look.scale, m_look.scale);
        painter.translate(-width() / 2.0, 0);
        painter.drawPixmap(0, 0, m_snapshot);
    }

private:
    QPixmap m_snapshot;
    ContentLook m_look;
};

}  // namespace

IslandContentReveal::IslandContentReveal(QWidget* content) : QObject(content), m_content(content) {
    QSizePolicy policy = content->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    content->setSizePolicy(policy);
    m_animation = new QVariantAnimation(this);
}

bool IslandContentReveal::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void IslandContentReveal::setShown(bool shown, const MotionPolicy& motion) {
    if (shown == m_shown && !isAnimating())
        return;
    m_shown = shown;
    m_animation->stop();
    if (m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    const bool grows = motion.transitions == MotionPolicy::Transitions::spring;
    const MotionAnimation how = motionAnimation(motion.transitions, 120, 150);
    QWidget* parent = m_content->parentWidget();
    // Nothing to animate off screen.
    if (!how.animates() || !parent || !parent->isVisible()) {
        m_content->setVisible(shown);
        return;
    }
    // The animation runs on a picture; the content itself stays hidden until it ends.
    const QPixmap snapshot = m_content->grab();
    m_content->setVisible(false);
    auto* overlay = new SnapshotOverlay(snapshot, parent);
    overlay->setGeometry(m_content->geometry());
    overlay->show();
    m_overlay = overlay;
    const ContentLook from = islandContentHidden(shown, grows);
    const ContentLook to = islandContentHidden(!shown, grows);
    overlay->setLook(from);
    m_animation->disconnect(this);
    m_animation->setDuration(how.durationMs);
    m_animation->setEasingCurve(how.easing);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [overlay, from, to](const QVariant& value) {
        const double t = value.toDouble();
        overlay->setLook({from.scale + (to.scale - from.scale) * t, from.opacity + (to.opacity - from.opacity) * t});
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, overlay] {
        m_content->setVisible(m_shown);
        if (m_overlay == overlay) {
            overlay->deleteLater();
            m_overlay = nullptr;
        }
    });
    m_animation->start();
}

SymbolView::SymbolView(const QString& symbol, double size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_previous(symbol), m_size(size), m_color(color) {
    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool SymbolView::isSwapping() const { return m_animation->state() == QAbstractAnimation::Running; }

QSize SymbolView::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void SymbolView::setSymbol(const QString& symbol) {
    if (symbol == m_symbol)
        return;
    m_previous = m_symbol;
    m_symbol = symbol;
    m_animation->stop();
    const ViewEnvironment environment = ViewContext::of(this).environment();
    const MotionAnimation how = motionAnimation(environment.motion().transitions, 180);
    if (environment.reduceMotion() || !how.animates()) {
        m_progress = 1;
    } else {
        m_progress = 0;
        m_animation->setDuration(how.durationMs);
        m_animation->setEasingCurve(how.easing);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->start();
    }
    update();
}

void SymbolView::setColor(const QColor& color) {
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(rect());
    if (m_progress < 1) {
        // Replace: the old glyph shrinks away as the new one grows in.
        const double t = std::clamp(m_progress, 0.0, 1.0);
        painter.setOpacity(1 - t);
        QuillmoorSymbols::paint(painter, box, m_previous, m_color, m_size * (1 - 0.3 * t));
        painter.setOpacity(t);
        QuillmoorSymbols::paint(painter, box, m_symbol, m_color, m_size * (0.7 + 0.3 * t));
        return;
    }
    QuillmoorSymbols::paint(painter, box, m_symbol, m_color, m_size);
}

}  // namespace quillmoor

#include "moc_surfaces.cpp"
