/*
 * Draws small widgets by hand with QPainter and tells layouts how much room they need. Measuring
 * and painting share the same theme fonts, insets and glyph sizes, so a change to one side must be
 * made on the other or text gets cut or misplaced. The three buttons leave clicks and keys to
 * QAbstractButton and only replace its drawing, adding a ring for keyboard focus last so it lies
 * on top. Let-go and done states come in through the constructors and have no setters, so showing
 * a new state takes a new widget.
 */
#include "app/views/today/today_pane_parts.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// Shared by the step row's measuring and painting: the title starts at 14 + 8 = 22, and the row is
// never lower than the glyph.
constexpr double kStepGlyph = 14;
constexpr double kStepSpacing = 8;

// Changes its own copy of the font. Measuring goes through here as well as painting, so both use
// the same variant.
QFont struck(QFont font, bool strike) {
    font.setStrikeOut(strike);
    return font;
}

// Keyboard focus from Tab shows as a ring in the accent colour.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QPainterPath& shape) {
    if (!widget.hasFocus() || widget.focusPolicy() == Qt::NoFocus)
        return;
    QPen pen(T::accent());
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace

// ---------------------------------------------------------------- glyph button

TodayGlyphButton::TodayGlyphButton(const QString& symbol, const QColor& color, double pixelSize, int side,
                                   QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color), m_pixelSize(pixelSize), m_side(side) {
    // Fixed in both directions, so a layout keeps the button at the square its sizeHint gives.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TodayGlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color;
    // Scales the colour's own alpha instead of replacing it, so a translucent symbol still dims
    // when pressed: 0.5 becomes 0.35.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.7);
    QuillmoorSymbols::paint(painter, QRectF(rect()), m_symbol, color, m_pixelSize);
    QPainterPath ring;
    // The ring's pen is 1.5 wide and reaches 0.75 past its path; the inset of 1 keeps it within
    // the widget.
    ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintFocusRing(painter, *this, ring);
}

// ---------------------------------------------------------------- chip

TodayChip::TodayChip(const QString& title, const QString& symbol, bool outlined, bool letGo, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_symbol(symbol), m_outlined(outlined), m_letGo(letGo) {
    // The drawing uses m_title; the base class gets the text too, since accessibility reads a
    // button's name from there.
    setText(title);
    // Repainted as the pointer enters and leaves, for the hover wash.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(height);
}

QSize TodayChip::sizeHint() const {
    const QFontMetricsF metrics(struck(T::font(T::Font::control), m_letGo));
    const double symbol = T::pixelSize(T::Font::control);
    // The title's advance is rounded up by itself so that the label area in paintEvent, which
    // subtracts these same parts, is never narrower than the text. With a symbol of 13 and an
    // advance of 50.2 the chip is 24 + 13 + 6 + 51 = 94 wide, and 51 remain for the title.
    const double width = 2 * sideInset + symbol + symbolSpacing + std::ceil(metrics.horizontalAdvance(m_title));
    return {int(std::ceil(width)), height};
}

// Room for the symbol and a few letters: a crowded row shortens titles, never hides them.
QSize TodayChip::minimumSizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::control));
    const double symbol = T::pixelSize(T::Font::control);
    const double width = 2 * sideInset + symbol + symbolSpacing + metrics.horizontalAdvance(QStringLiteral("Abc…"));
    // Capped by sizeHint, because a title shorter than the sample would otherwise get a minimum
    // above its preferred width.
    return {std::min(sizeHint().width(), int(std::ceil(width))), height};
}

void TodayChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    QColor fill = m_letGo ? QColor(Qt::transparent) : T::elevated();
    if (underMouse() && !m_letGo)
        fill = fill.lighter(115);
    painter.fillPath(capsule, fill);
    if (m_outlined) {
        const double line = 0.5;
        QPen pen(T::strongLine());
        pen.setWidthF(line);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path moves in by half the line to keep the edge
        // inside the capsule. The radius shrinks equally to stay concentric: 14 becomes 13.75.
        painter.drawRoundedRect(bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius - line / 2,
                                radius - line / 2);
    }
    const QColor ink = m_letGo ? T::secondary() : T::text();
    const double symbol = T::pixelSize(T::Font::control);
    const QRectF glyph(sideInset, (bounds.height() - symbol) / 2, symbol, symbol);
    QuillmoorSymbols::paint(painter, glyph, m_symbol, ink, symbol);
    const QFont font = struck(T::font(T::Font::control), m_letGo);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF label(glyph.right() + symbolSpacing, 0, bounds.width() - glyph.right() - symbolSpacing - sideInset,
                       bounds.height());
    // Elided with the font it is painted in; at the width from sizeHint the whole title fits.
    const QString shown = QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, label.width());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    paintFocusRing(painter, *this, capsule);
}

// ---------------------------------------------------------------- step row

TodayStepRow::TodayStepRow(const QString& title, bool done, QWidget* parent) : QAbstractButton(parent), m_done(done) {
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Gives the title's place in a row of this width, for both heightForWidth and paintEvent, so the
// wrapping that was measured is the wrapping that is drawn. The huge height only leaves room to
// wrap freely. The width stays at least 1 in a row narrower than the glyph column, and an empty
// title still takes one line.
QRectF TodayStepRow::titleRect(double width) const {
    const double left = kStepGlyph + kStepSpacing;
    const QFontMetricsF metrics(struck(T::font(T::Font::body), m_done));
    const QRectF room(left, 0, std::max(1.0, width - left), 100000);
    const QRectF used = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    return QRectF(left, 0, room.width(), std::max(used.height(), metrics.height()));
}

QSize TodayStepRow::sizeHint() const {
    const QFontMetricsF metrics(T::font(T::Font::body));
    return {int(std::ceil(kStepGlyph + kStepSpacing + metrics.horizontalAdvance(text()))), heightForWidth(width())};
}

int TodayStepRow::heightForWidth(int width) const {
    // A width of zero or less is measured as 400. At 200 the title wraps within 178; two lines of
    // 17 make the row 34 high, while a single line of 12 is raised to the glyph's 14.
    return int(std::ceil(std::max(kStepGlyph, titleRect(width > 0 ? width : 400).height())));
}

void TodayStepRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF title = titleRect(width());
    const QFont font = struck(T::font(T::Font::body), m_done);
    // The box sits on the first line's middle.
    const double firstLine = QFontMetricsF(font).height();
    // Centred on one line's height, not the row's, so the box stays at the top when the title
    // wraps: a line of 18 puts it 2 down.
    const QRectF glyph(0, (firstLine - kStepGlyph) / 2, kStepGlyph, kStepGlyph);
    QuillmoorSymbols::paint(painter, glyph, m_done ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                            m_done ? T::accent() : T::secondary(), kStepGlyph);
    painter.setFont(font);
    painter.setPen(m_done ? T::tertiary() : T::text());
    painter.drawText(title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(-2, -1, 2, 1), 4, 4);
    paintFocusRing(painter, *this, ring);
}

// ---------------------------------------------------------------- outline

TodayOutline::TodayOutline(const Style& style, QWidget* parent) : QWidget(parent), m_style(style) {}

void TodayOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_style.fill.isValid())
        painter.fillPath(continuousRoundedRect(bounds, m_style.radius), m_style.fill);
    const double line = m_style.lineWidth;
    // The fill covers the full bounds while the stroke's path is inset by half its width, so their
    // outer edges meet.
    const QRectF inner = bounds.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPen pen(m_style.stroke);
    pen.setWidthF(line);
    // Dividing by the width keeps the dashes the same length for any line: at 0.5 the pattern is 8
    // and 6 widths. A dashed style therefore needs a line width above zero.
    if (m_style.dashed) {
        // Dashes of 4 and gaps of 3 points; Qt counts the pattern in line widths.
        pen.setDashPattern({4 / line, 3 / line});
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The radius is held at zero when it is smaller than half the line.
    painter.drawPath(continuousRoundedRect(inner, std::max(0.0, m_style.radius - line / 2)));
}

}  // namespace quillmoor

#include "moc_today_pane_parts.cpp"
