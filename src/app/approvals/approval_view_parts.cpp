#include "app/approvals/approval_view_parts.h"

#include <cmath>

#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QTextEdit>

#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

ApprovalTextBox::ApprovalTextBox(QWidget* parent) : QTextEdit(parent) {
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
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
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
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return text;
}

QLabel* makeCaption(const QString& text, const QColor& color, QWidget* parent, QFont::Weight weight) {
    auto* label = new QLabel(text, parent);
    QFont font = T::font(T::Font::caption);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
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
    auto* icon = new SymbolView(symbol, std::round(metrics.height() * 0.8), symbolColor, line);
    hideFromAccessibility(icon);
    auto* label = new QLabel(text, line);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    label->setPalette(palette);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return line;
}

}  // namespace quillmoor
