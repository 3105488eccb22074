/*
 * Builds the frame and the widgets that the removal sheets are made of. rebuild() empties the
 * sheet's content layout and asks the subclass's phaseView() for one widget, which a RemovalScreen
 * can assemble: texts go into its column first, then the first addButton() closes the column and
 * opens the button row. The frame keeps the owner's cancel callback and asks `busy` before it lets
 * reject() through. The functions in RemovalViews return widgets for the caller to place.
 */
#include "app/views/removal/removal_sheet_parts.h"
#include "app/ui/settings_notes.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

RemovalSheetFrame::RemovalSheetFrame(CurtainWatch* curtain, int idealHeight, std::function<void()> onCancel,
                                     QWidget* parent)
    : HookSheet(curtain, QSize(600, 440), QSize(640, idealHeight), parent), m_onCancel(std::move(onCancel)) {
    // The owner keeps and deletes the sheet.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCancelAction([this] { cancel(); });
}

// Only tells the owner, who decides whether the sheet goes; nothing is hidden here, and an empty
// callback makes this a no-op.
void RemovalSheetFrame::cancel() const {
    if (m_onCancel)
        m_onCancel();
}

void RemovalSheetFrame::reject() {
    // An unset `busy` counts as not busy, so the owner can clear it to let the sheet close.
    if (busy && busy())
        return;
    HookSheet::reject();
}

QAbstractButton* RemovalSheetFrame::button(const QString& label) const {
    for (QAbstractButton* candidate : content()->findChildren<QAbstractButton*>())
        // A button made while the sheet shows waits for its own show; only hide() takes it away.
        if (candidate->text() == label &&
            !(candidate->isHidden() && candidate->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return candidate;
    return nullptr;
}

void RemovalSheetFrame::rebuild() {
    HookViews::clearLayout(contentLayout());
    // Dropped before phaseView() runs, since that may set the new screen's default button through
    // addButton(); clearing it afterwards would undo the choice.
    setDefaultButton(nullptr);
    contentLayout()->addWidget(phaseView());
}

QWidget* RemovalSheetFrame::progress(const QString& text) {
    return RemovalViews::progress(text, content());
}

RemovalScreen::RemovalScreen(RemovalSheetFrame* sheet, const QString& title)
    : m_sheet(sheet), m_screen(new QWidget(sheet->content())), m_layout(new QVBoxLayout(m_screen)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    m_scroll = SettingsNotes::scrollArea(m_screen);
    // Has no parent until endColumn() gives it to the scroll area, so a screen needs at least one
    // button for its column to appear.
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    m_column->addWidget(HookViews::heading(title, inner));
}

QWidget* RemovalScreen::inner() const {
    return m_column->parentWidget();
}

void RemovalScreen::endColumn() {
    m_column->addStretch(1);
    // Set once the column is filled, so the area sizes it finally.
    m_scroll->setWidget(inner());
    m_layout->addWidget(m_scroll, 1);
    auto* buttons = new QWidget(m_screen);
    m_buttons = new QHBoxLayout(buttons);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(10);
    m_buttons->addStretch(1);
    m_layout->addWidget(buttons);
}

QuillmoorButton* RemovalScreen::addButton(const QString& label, Press press, std::function<void()> action) {
    // A null m_buttons means the column is still open. Everything for the column must be added
    // before the first button, or it lands below the closing stretch.
    if (!m_buttons)
        endColumn();
    QWidget* row = m_buttons->parentWidget();
    auto* button = QuillmoorButton::action(label, press == Press::closing, false, row);
    if (press == Press::destructive)
        HookViews::setColor(button, QuillmoorTheme::secondary());
    // The sheet is the connection's context, so the action can't run once the sheet is gone.
    QObject::connect(button, &QAbstractButton::clicked, m_sheet, std::move(action));
    m_buttons->addWidget(button);
    if (press == Press::closing)
        m_sheet->setDefaultButton(button);
    return button;
}

namespace RemovalViews {

QWidget* progress(const QString& text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    // This stretch and the equal one at the end centre the spinner and the text vertically.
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
    // Tagged with the ratio the symbol was drawn for, so Qt lays it out in logical pixels on a
    // dense screen.
    pixmap.setDevicePixelRatio(ratio);
    icon->setPixmap(pixmap);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignTop);
    // The content may come without a parent, as warning() passes it; from here the row owns it.
    content->setParent(row);
    layout->addWidget(content, 1);
    return row;
}

QWidget* warning(const QString& text, QWidget* parent, bool selectable) {
    auto* label = HookViews::label(text, T::Font::caption, T::secondary(), nullptr, true, selectable);
    label->setObjectName(QStringLiteral("removal.warning"));
    return symbolRow(QStringLiteral("exclamationmark.triangle"), label, parent);
}

}  // namespace RemovalViews

}  // namespace quillmoor

#include "moc_removal_sheet_parts.cpp"
