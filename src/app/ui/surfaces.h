#pragma once

// The panel's common surface and motion: the rounded card surface, the black panel
// background, how island content enters, leaves and hides, and the animated swap of a
// symbol. Each follows the motion policy: spring moves, quick ease and fade only fade.

#include <QtWidgets/QWidget>

#include "app/ui/quillmoor_theme.h"

class QPainter;
class QVariantAnimation;

namespace quillmoor {

// White 0.16 in high contrast, else the surface token, in continuous corners.
QColor surfaceFill(bool highContrast);
void paintSurface(QPainter& painter, const QRectF& rect, double radius, bool highContrast);

// A container drawn on the card surface; its children are not clipped.
class QuillmoorSurface : public QWidget {
    Q_OBJECT

public:
    explicit QuillmoorSurface(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

class QuillmoorPanelBackground : public QWidget {
    Q_OBJECT

public:
    explicit QuillmoorPanelBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Scale (anchored at the top centre) and opacity of content.
struct ContentLook {
    double scale = 1;
    double opacity = 1;

    bool operator==(const ContentLook&) const = default;
};

// Hidden content fades; when it grows it also shrinks to 96 %.
ContentLook islandContentHidden(bool hidden, bool grows);

// How island content enters and leaves: only the spring scales; quick ease fades over
// 0.12 s and fade over 0.15 s.
struct ContentTransition {
    bool scales = false;
    MotionAnimation animation;
};
ContentTransition contentTransition(const MotionPolicy& motion);

// Shows and hides `content` in place: hidden content keeps its room, takes no clicks
// and leaves the accessibility tree. The change animates over a snapshot of the content
// (live widgets cannot be scaled).
class IslandContentReveal : public QObject {
    Q_OBJECT

public:
    explicit IslandContentReveal(QWidget* content);

    void setShown(bool shown, const MotionPolicy& motion);
    bool isShown() const { return m_shown; }
    bool isAnimating() const;

private:
    QWidget* m_content;
    QWidget* m_overlay = nullptr;
    QVariantAnimation* m_animation;
    bool m_shown = true;
};

// A symbol that changes glyph with a short cross-fade, or at once under reduced motion.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, double size, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    const QString& symbol() const { return m_symbol; }
    bool isSwapping() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_previous;
    double m_size;
    QColor m_color;
    double m_progress = 1;
    QVariantAnimation* m_animation;
};

}  // namespace quillmoor
