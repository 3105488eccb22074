#pragma once

// The crown's clickable controls: icon buttons in the shared chrome whose glyph keeps
// its own colour (pin, collapse, search), and press-down buttons whose label the crown
// paints (machines, the focus clock).

#include <functional>

#include <QtGui/QColor>

#include "app/ui/press_down_button.h"
#include "app/ui/quillmoor_buttons.h"

namespace quillmoor {

class SymbolView;

class CrownIconButton : public QuillmoorButton {
    Q_OBJECT

public:
    // An icon button `size` on a side; laid out bleeding it takes a 16-wide column.
    static constexpr double bleedColumn = 16;

    CrownIconButton(const QString& symbol, double size, QWidget* parent = nullptr);

    // The glyph, its colour and its pixel size; repaints only on a change.
    void setGlyph(const QString& symbol, const QColor& color, double pixelSize);
    const QColor& glyphColor() const { return m_color; }
    double pixelSize() const { return m_pixelSize; }
    // The hover help and the spoken label.
    void setTexts(const QString& help, const QString& spoken);
    // How far the control reaches past its layout column on each side.
    double overhang() const { return (chrome().iconSize - bleedColumn) / 2; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void placeGlyph();

    QColor m_color;
    double m_pixelSize = 13;
    // The glyph swaps with the design system's cross-fade (at once under reduced motion).
    SymbolView* m_glyph;
};

class CrownLabelButton : public PressDownButton {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;

    explicit CrownLabelButton(const QString& name, QWidget* parent = nullptr);

    void setLabelPainter(Painter painter);
    void setTexts(const QString& help, const QString& spoken);

protected:
    void paintContent(QPainter& painter) override;

private:
    Painter m_painter;
};

// A plain button: no chrome, acts on release; the crown paints its label.
class CrownPlainButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CrownPlainButton(const QString& name, QWidget* parent = nullptr);

    void setLabelPainter(CrownLabelButton::Painter painter);
    void setTexts(const QString& help, const QString& spoken);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CrownLabelButton::Painter m_painter;
    bool m_keyboardFocus = false;
};

}  // namespace quillmoor
