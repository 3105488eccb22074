#include "app/ui/settings_notes.h"

#include <QtWidgets/QScrollArea>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_symbols.h"

namespace quillmoor::SettingsNotes {

QLabel* label(const QString& value, QuillmoorTheme::Font font, const QColor& color, QWidget* parent) {
    auto* result = new QLabel(value, parent);
    result->setFont(QuillmoorTheme::font(font));
    result->setTextFormat(Qt::PlainText);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    result->setPalette(palette);
    result->setWordWrap(true);
    return result;
}

QLabel* note(const QString& value, QWidget* parent) {
    QLabel* result = label(value, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), parent);
    result->setObjectName(QStringLiteral("settingsNote"));
    return result;
}

QWidget* symbolLabel(const QString& symbol, const QString& value, QuillmoorTheme::Font font, const QColor& color,
                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const int size = QuillmoorTheme::pixelSize(font);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(symbol, size, color, row->devicePixelRatioF())));
    glyph->setAccessibleName(QString());
    layout->addWidget(glyph, 0, Qt::AlignTop);
    QLabel* words = label(value, font, color, row);
    words->setObjectName(QStringLiteral("settingsLabelText"));
    layout->addWidget(words, 1);
    row->setAccessibleName(value);
    return row;
}

QWidget* headingLabel(const QString& symbol, const QString& value, QWidget* parent) {
    return symbolLabel(symbol, value, QuillmoorTheme::Font::body, QuillmoorTheme::text(), parent);
}

QWidget* column(int spacing, QWidget* parent) {
    auto* result = new QWidget(parent);
    auto* layout = new QVBoxLayout(result);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return result;
}

QScrollArea* scrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace quillmoor::SettingsNotes
