/*
 * Three buttons for the crown whose pictures are supplied from outside: one draws a symbol in the
 * colour and size it is given, the other two call a painter function. The owner pushes glyphs,
 * painters and texts in, and the paint methods draw what was last stored.
 */
#include "app/crown/crown_controls.h"

#include <QtGui/QPainter>

#include "app/ui/button_chrome.h"
#include "app/ui/quillmoor_symbols.h"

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
    : QuillmoorButton(iconChrome(size), parent) {
    setSymbol(symbol);
    // The first symbol stays the object name: setGlyph() changes the symbol but not the name, so a
    // lookup by name keeps working.
    setObjectName(symbol);
    setFocusPolicy(Qt::TabFocus);
}

void CrownIconButton::setGlyph(const QString& symbol, const QColor& color, double pixelSize) {
    // The parameter hides the method, hence this->symbol(). A change of colour or size alone is
    // enough to go on.
    if (symbol == this->symbol() && color == m_color && pixelSize == m_pixelSize)
        return;
    m_color = color;
    m_pixelSize = pixelSize;
    setSymbol(symbol);
}

void CrownIconButton::setTexts(const QString& help, const QString& spoken) {
    // Qt sends a ToolTipChange event even for an equal text, so repeated updates are filtered
    // here.
    if (toolTip() != help)
        setToolTip(help);
    if (accessibleName() != spoken)
        setAccessibleName(spoken);
}

void CrownIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chrome gives the wash; the glyph keeps the crown's own colour.
    chrome().paint(painter, QRectF(rect()), chromeState(), [this](QPainter& p, const QRectF& area, const QColor&) {
        // A square of m_pixelSize around the centre: for a centre of (20, 10) and a size of 12 it
        // starts at (14, 4).
        const QRectF glyph(area.center().x() - m_pixelSize / 2, area.center().y() - m_pixelSize / 2, m_pixelSize,
                           m_pixelSize);
        QuillmoorSymbols::paint(p, glyph, symbol(), m_color, m_pixelSize);
    });
}

CrownLabelButton::CrownLabelButton(const QString& name, QWidget* parent) : PressDownButton(parent) {
    setObjectName(name);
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
    // The opacity is not set back afterwards, so a focus ring drawn while the button is down is
    // dimmed with the label.
    if (isDown())
        painter.setOpacity(0.6);
    if (m_painter)
        m_painter(painter, QRectF(rect()));
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
}

}  // namespace quillmoor
