#include "app/views/removal/removal_sheet_parts.h"
#include "app/ui/settings_notes.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

RemovalSheetFrame::RemovalSheetFrame(CurtainWatch* curtain, int idealHeight, QWidget* parent)
    : HookSheet(curtain, QSize(600, 440), QSize(640, idealHeight), parent) {
    // The owner keeps and deletes the sheet.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void RemovalSheetFrame::reject() {
    if (busy && busy())
        return;
    HookSheet::reject();
}

void RemovalSheetFrame::clearContent() {
    HookViews::clearLayout(contentLayout());
    setDefaultButton(nullptr);
}

namespace RemovalViews {

QWidget* progress(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    auto* spinner = new BusyIndicator(box);
    spinner->setAccessibleName(text);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* label = HookViews::label(text, T::Font::body, T::secondary(), box, false);
    label->setObjectName(QStringLiteral("removal.progress"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget* symbolRow(const QString& symbol, QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* icon = new QLabel(row);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QPixmap pixmap = QPixmap::fromImage(QuillmoorSymbols::image(symbol, 14, T::secondary(), ratio));
    pixmap.setDevicePixelRatio(ratio);
    icon->setPixmap(pixmap);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignTop);
    content->setParent(row);
    layout->addWidget(content, 1);
    return row;
}

QWidget* warning(const QString& text, QWidget* parent, bool selectable) {
    auto* label = HookViews::label(text, T::Font::caption, T::secondary(), nullptr, true, selectable);
    label->setObjectName(QStringLiteral("removal.warning"));
    return symbolRow(QStringLiteral("exclamationmark.triangle"), label, parent);
}

QScrollArea* scrollColumn(QWidget* parent, QVBoxLayout** column) {
    QScrollArea* scroll = SettingsNotes::scrollArea(parent);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    *column = layout;
    return scroll;
}

}  // namespace RemovalViews

}  // namespace quillmoor
