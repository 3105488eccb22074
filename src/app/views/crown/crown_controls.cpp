#include "app/views/crown/crown_controls.h"

#include <cmath>

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include "app/ui/retired_widgets.h"
#include "app/ui/button_chrome.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"

namespace quillmoor {

namespace {

QuillmoorButtonChrome iconChrome(double size) {
    QuillmoorButtonChrome chrome;
    chrome.kind = QuillmoorButtonKind::icon;
    chrome.iconSize = size;
    return chrome;
}

}  // namespace

CrownIconButton::CrownIconButton(const QString& symbol, double size, QWidget* parent)
    : QuillmoorButton(iconChrome(size), parent),
      m_glyph(new SymbolView(symbol, m_pixelSize, QuillmoorTheme::text(), this)) {
    m_color = QuillmoorTheme::text();
    m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSymbol(symbol);
    setObjectName(symbol);
    setFocusPolicy(Qt::TabFocus);
    placeGlyph();
}

void CrownIconButton::setGlyph(const QString& symbol, const QColor& color, double pixelSize) {
    if (symbol == this->symbol() && color == m_color && pixelSize == m_pixelSize)
        return;
    if (pixelSize != m_pixelSize) {
        // A new size is a new glyph view; only a change of symbol cross-fades.
        retireWidget(m_glyph);
        m_glyph = new SymbolView(this->symbol(), pixelSize, color, this);
        m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_glyph->show();
    }
    m_color = color;
    m_pixelSize = pixelSize;
    m_glyph->setColor(color);
    m_glyph->setSymbol(symbol);
    setSymbol(symbol);
    placeGlyph();
}

void CrownIconButton::resizeEvent(QResizeEvent* event) {
    QuillmoorButton::resizeEvent(event);
    placeGlyph();
}

// Qt hands focus to the first focusable child when the window activates or a focused
// control hides; Space then acts only on a button the user tabbed to, else it goes on
// to the panel.
void CrownIconButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !keyboardFocused()) {
        event->ignore();
        return;
    }
    QuillmoorButton::keyPressEvent(event);
}

void CrownIconButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !keyboardFocused()) {
        event->ignore();
        return;
    }
    QuillmoorButton::keyReleaseEvent(event);
}

void CrownIconButton::placeGlyph() {
    const int side = int(std::ceil(m_pixelSize));
    m_glyph->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void CrownIconButton::setTexts(const QString& help, const QString& spoken) {
    if (toolTip() != help)
        setToolTip(help);
    if (accessibleName() != spoken)
        setAccessibleName(spoken);
}

void CrownIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chrome gives the wash; the glyph view on top keeps the crown's own colour.
    chrome().paint(painter, QRectF(rect()), chromeState(), [](QPainter&, const QRectF&, const QColor&) {});
}

CrownLabelButton::CrownLabelButton(const QString& name, QWidget* parent) : PressDownButton(parent) {
    setObjectName(name);
    // A click acts without taking the keyboard, so Space stays with the panel.
    setEnabledFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void CrownLabelButton::setLabelPainter(Painter painter) {
    m_painter = std::move(painter);
    update();
}

void CrownLabelButton::setTexts(const QString& help, const QString& spoken) {
    if (toolTip() != help)
        setToolTip(help);
    if (accessibleName() != spoken)
        setAccessibleName(spoken);
}

void CrownLabelButton::paintContent(QPainter& painter) {
    if (m_painter)
        m_painter(painter, QRectF(rect()));
}

CrownPlainButton::CrownPlainButton(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void CrownPlainButton::setLabelPainter(CrownLabelButton::Painter painter) {
    m_painter = std::move(painter);
    update();
}

void CrownPlainButton::setTexts(const QString& help, const QString& spoken) {
    if (toolTip() != help)
        setToolTip(help);
    if (accessibleName() != spoken)
        setAccessibleName(spoken);
}

void CrownPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.6);
    if (m_painter)
        m_painter(painter, QRectF(rect()));
    if (m_keyboardFocus && hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
}

// The ring shows only for focus that came from the keyboard.
void CrownPlainButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CrownPlainButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace quillmoor

#include "moc_crown_controls.cpp"
