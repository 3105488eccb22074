/*
 * Draws and sizes the small text widgets that approval views are built from. The two painted
 * labels measure their size hints from the stored text, so a new text has to reach the accessible
 * name, the layout and the paint together. The text box works the other way round: it wraps its
 * document at the current width, fixes its own height to the result and tells its ancestors. The
 * make functions return styled widgets that belong to the parent they are given.
 */
#include "app/views/approvals/approval_view_parts.h"

#include <cmath>

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QTextEdit>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/ui/tabular_digits.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode mode,
                         QWidget* parent)
    : QWidget(parent), m_text(HiddenCharacters::revealLine(text)), m_color(color), m_mode(mode) {
    setFont(font);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& value) {
    // Titles and place lines quote the agent and the machine: shown on one line in their own order.
    const QString text = HiddenCharacters::revealLine(value);
    // m_text holds the revealed form, so the comparison uses that form too; compared raw, a text
    // that revealLine alters would look changed on every call.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint is measured from the full text, so the layout has to ask for it again; a
    // repaint alone would keep the old width.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(m_text, m_mode, width()); }

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The advance is in whole pixels, so one spare pixel keeps rounding from eliding a text that
    // was given exactly its hinted width.
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

// Room for two ellipses lets a layout squeeze the label well below its text, leaving shownText to
// shorten what is drawn.
QSize ElidedLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    if (m_leftToRight) {
        option.setTextDirection(Qt::LeftToRight);
        // AlignLeft alone can be mirrored for right-to-left layouts; AlignAbsolute pins the text
        // to the physical left edge.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(rect()), shownText(), option);
}

DigitsLabel::DigitsLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setFont(font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DigitsLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize DigitsLabel::sizeHint() const {
    // Rounded up so the last digit is not clipped: a measured width of 31.2 asks for 32 pixels.
    return {int(std::ceil(TabularDigits::width(font(), m_text))), fontMetrics().height()};
}

void DigitsLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    const QFontMetricsF metrics(font());
    // Centres the line, then steps down to its baseline: in a height of 20 with a font height of
    // 16 and ascent of 12, it lands at 2 + 12 = 14.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    TabularDigits::draw(painter, QPointF(0, baseline), font(), m_text);
}

ApprovalTextBox::ApprovalTextBox(QWidget* parent) : QTextEdit(parent) {
    // Edits to the document refit the box from here; changes of width refit it from resizeEvent.
    connect(document(), &QTextDocument::contentsChanged, this, &ApprovalTextBox::fitHeight);
}

void ApprovalTextBox::setScrollHeight(int height) {
    m_scrollHeight = height;
    setVerticalScrollBarPolicy(height > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    fitHeight();
}

void ApprovalTextBox::fitHeight() {
    if (m_scrollHeight > 0) {
        setFixedHeight(m_scrollHeight);
        return;
    }
    // The wrap width must be set before the height is read, since a narrower viewport breaks the
    // text into more lines.
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    // Setting the height can bring on a resizeEvent and so another fitHeight; that pass finds the
    // same height and stops here. The minimum is checked as well because a layout may have given
    // the box this height without it being fixed. A document 50.4 high with no frame gives 51.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        // Layouts up the tree cache their children's wrapped heights; a new height here
        // changes every one of them.
        for (QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow(); ancestor = ancestor->parentWidget())
            ancestor->updateGeometry();
    }
}

void ApprovalTextBox::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    fitHeight();
}

ApprovalTextBox* makeReadOnlyText(QWidget* parent, const QFont& font, const QColor& color, bool leftToRight) {
    auto* text = new ApprovalTextBox(parent);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(font);
    text->document()->setDefaultFont(font);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // This is a copy of the document's option, so the changes below take effect only once it is
    // set back.
    QTextOption option = text->document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (leftToRight) {
        text->setLayoutDirection(Qt::LeftToRight);
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    }
    text->document()->setDefaultTextOption(option);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    text->setPalette(palette);
    text->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    // The vertical policy is Fixed because fitHeight decides the height; a layout may stretch the
    // width only.
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return text;
}

QLabel* makeCaption(const QString& text, const QColor& color, QWidget* parent, QFont::Weight weight) {
    auto* label = new QLabel(text, parent);
    // Captions carry agents' texts (reasons, errors, option descriptions): never markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = T::font(T::Font::caption);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
    return label;
}

QWidget* makeSymbolLine(const QString& symbol, const QString& text, const QColor& symbolColor, const QFont& font,
                        const QColor& textColor, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QFontMetricsF metrics(font);
    // The symbol is sized a little under the line height, so a 20 pixel line gets a 16 pixel icon.
    auto* icon = new SymbolView(symbol, std::round(metrics.height() * 0.8), symbolColor, line);
    hideFromAccessibility(icon);
    auto* label = new QLabel(text, line);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    label->setPalette(palette);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return line;
}

}  // namespace quillmoor

#include "moc_approval_view_parts.cpp"
