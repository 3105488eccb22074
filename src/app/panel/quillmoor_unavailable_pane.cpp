#include "app/panel/quillmoor_unavailable_pane.h"

#include <algorithm>

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// The light "bubble.left" symbol, decorative only.
class UnavailableSymbolView final : public QWidget {
public:
    explicit UnavailableSymbolView(QWidget* parent) : QWidget(parent) {
        setFixedSize(28, 28);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QuillmoorSymbols::paint(painter, QRectF(rect()), QStringLiteral("bubble.left"), T::secondary(), 22);
    }
};

QString colorStyle(const QColor& color) {
    return QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb));
}

}  // namespace

QuillmoorUnavailablePane::QuillmoorUnavailablePane(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("unavailablePane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    auto* stack = new QWidget(this);
    m_stack = stack;
    stack->setFixedWidth(maximumTextWidth);
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* symbol = new UnavailableSymbolView(stack);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    m_title = new QLabel(stack);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    m_title->setFont(T::font(T::Font::headline));
    m_title->setStyleSheet(colorStyle(T::text()));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_detail = new QLabel(stack);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setText(detail);
    m_detail->setFont(T::font(T::Font::body));
    m_detail->setStyleSheet(colorStyle(T::secondary()));
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    // Centred by stretches, not an alignment flag: an aligned item loses its
    // height-for-width and the wrapped detail would be cut.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(stack);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    setAccessibleName(title + QStringLiteral(", ") + detail);
}

void QuillmoorUnavailablePane::resizeEvent(QResizeEvent* event) {
    // A fixed width lets the wrapped detail take every line it needs.
    m_stack->setFixedWidth(std::min(maximumTextWidth, width()));
    QWidget::resizeEvent(event);
}

}  // namespace quillmoor

#include "moc_quillmoor_unavailable_pane.cpp"
