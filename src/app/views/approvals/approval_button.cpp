/*
 * Paints and measures the approval buttons by laying a role-dependent background under the chrome
 * of the base button. The style functions map role, compactness and line count to a chrome, a fill
 * and a border, and hold no state. A button then takes one of three shapes: a plain title left to
 * the base class, a title with a key glyph painted here, or a content widget sized by a layout.
 * Content wins over the glyph in both sizing and painting, so a change to one of those tests has
 * to be made in the other.
 */
#include "app/views/approvals/approval_button.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/ui/continuous_corners.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

constexpr double kGlyphGap = 8;

QFont glyphFont() { return T::font(T::Font::caption); }

}  // namespace


namespace ApprovalButtonStyle {

// Multiline is settled first, so `compact` and the role make no difference to a row: a compact
// allow row is still 28 high and not prominent.
QuillmoorButtonChrome chrome(ApprovalButtonRole role, bool compact, bool multiline) {
    QuillmoorButtonChrome chrome;
    chrome.iconSize = 28;
    chrome.rowInset = 8;
    if (multiline) {
        chrome.kind = QuillmoorButtonKind::row;
        chrome.prominent = false;
        chrome.actionHeight = 28;
        return chrome;
    }
    chrome.kind = QuillmoorButtonKind::action;
    chrome.prominent = role == ApprovalButtonRole::allow || role == ApprovalButtonRole::safe;
    chrome.actionHeight = compact ? 24 : 28;
    return chrome;
}

QColor fill(ApprovalButtonRole role, bool multiline, bool highContrast) {
    if (multiline)
        return role == ApprovalButtonRole::allow ? T::withOpacity(T::text(), 0.12) : T::elevated();
    if (role == ApprovalButtonRole::flagged)
        return T::withOpacity(T::danger(), highContrast ? 0.32 : 0.12);
    // Allow and safe land here too; what sets them apart on one line is the prominent chrome.
    return Qt::transparent;
}

bool hasBorder(ApprovalButtonRole role, bool multiline) { return !multiline && role == ApprovalButtonRole::flagged; }

void paintBackground(QPainter& painter, const QRectF& bounds, ApprovalButtonRole role, bool multiline,
                     bool highContrast) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(bounds, cornerRadius), fill(role, multiline, highContrast));
    if (hasBorder(role, multiline))
        painter.fillPath(insideStroke(bounds, cornerRadius, 1), T::withOpacity(T::danger(), 0.70));
    painter.restore();
}

}  // namespace ApprovalButtonStyle

ApprovalButton::ApprovalButton(const QString& text, ApprovalButtonRole role, bool compact, bool multiline,
                               QWidget* parent)
    : QuillmoorButton(ApprovalButtonStyle::chrome(role, compact, multiline), parent),
      m_role(role),
      m_multiline(multiline) {
    // Set for rows too, where the label draws the title, so text() still returns it.
    setText(text);
    if (multiline) {
        // The row chrome leaves its label to the content, so a multiline title wraps here.
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setFont(T::font(T::Font::control));
        label->setWordWrap(true);
        setContent(label);
    }
}

ApprovalButton::ApprovalButton(QWidget* content, ApprovalButtonRole role, QWidget* parent)
    : QuillmoorButton(ApprovalButtonStyle::chrome(role, false, true), parent), m_role(role), m_multiline(true) {
    setContent(content);
}

void ApprovalButton::setContent(QWidget* content) {
    auto* layout = new QHBoxLayout(this);
    const QMarginsF p = chrome().padding();
    layout->setContentsMargins(int(p.left()), int(p.top()), int(p.right()), int(p.bottom()));
    layout->addWidget(content);
    content->setParent(this);
    // Mouse events pass through the content to the button, which would otherwise miss clicks
    // landing on the label.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content = content;
    QPalette palette = content->palette();
    const QColor color = chrome().foreground(chromeState());
    // Inside a button, labels draw in the button-text role.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    content->setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ApprovalButton::sizeHint() const {
    if (m_content && layout())
        return layout()->sizeHint();
    if (m_glyph.isEmpty())
        return QuillmoorButton::sizeHint();
    // The glyph and its gap count as part of the label before the chrome turns it into a button
    // size, matching the block paintEvent() centres: a 60 wide label with a 12 wide glyph becomes
    // 80.
    QSizeF label = labelSize(text(), symbol());
    label.rwidth() += kGlyphGap + std::ceil(QFontMetricsF(glyphFont()).horizontalAdvance(m_glyph));
    const QSizeF size = chrome().size(label);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize ApprovalButton::minimumSizeHint() const {
    if (m_content && layout())
        return layout()->minimumSize();
    return QuillmoorButton::minimumSizeHint();
}

// True for a word-wrapped title, whose row grows taller as it gets narrower.
bool ApprovalButton::hasHeightForWidth() const { return m_content && layout() && layout()->hasHeightForWidth(); }

int ApprovalButton::heightForWidth(int width) const {
    return hasHeightForWidth() ? layout()->totalHeightForWidth(width) : QuillmoorButton::heightForWidth(width);
}

void ApprovalButton::setGlyph(const QString& glyph, double opacity) {
    m_glyph = glyph;
    m_glyphOpacity = opacity;
    // The glyph changes sizeHint(), so the parent layout has to ask again; a repaint alone would
    // leave the old width.
    updateGeometry();
    update();
}

void ApprovalButton::paintEvent(QPaintEvent* event) {
    {
        // This painter ends with the block, before the base class or the painter below draws,
        // because Qt allows only one active painter on a widget at a time.
        QPainter painter(this);
        ApprovalButtonStyle::paintBackground(painter, QRectF(rect()), m_role, m_multiline,
                                             chromeState().highContrast);
    }
    if (m_glyph.isEmpty() || m_content) {
        QuillmoorButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    chrome().paint(painter, QRectF(rect()), chromeState(), [this](QPainter& p, const QRectF& area, const QColor& color) {
        const QFont font = T::font(T::Font::control);
        const double textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(text()));
        const double glyphWidth = std::ceil(QFontMetricsF(glyphFont()).horizontalAdvance(m_glyph));
        // Title, gap and glyph are centred as one block: with the centre at 100, a 60 wide title
        // and a 12 wide glyph, the title starts at 60 and the glyph at 128.
        double x = area.center().x() - (textWidth + kGlyphGap + glyphWidth) / 2;
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(x, area.top(), textWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + kGlyphGap;
        QColor faint = color;
        // Multiplied, so the glyph fades along with the title: a colour at 0.5 alpha and an
        // opacity of 0.6 give 0.3.
        faint.setAlphaF(float(color.alphaF() * m_glyphOpacity));
        p.setFont(glyphFont());
        p.setPen(faint);
        p.drawText(QRectF(x, area.top(), glyphWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft, m_glyph);
    });
}

}  // namespace quillmoor

#include "moc_approval_button.cpp"
