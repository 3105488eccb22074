/*
 * Lays out a consent panel for a pending paste: a heading with the risk, a scrolling box with the
 * text, and a row with Cancel, Paste and a key hint. Everything shown is read from the pending
 * paste once, during construction. The panel pastes nothing itself: mouse and shortcut both end in
 * the Paste button's click, which runs the caller's callback.
 */
#include "app/views/clipboard/paste_confirmation.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/count_text.h"
#include "core/shortcuts/key_codes.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

// The count is filled in first and the name last, so a placeholder-like sequence inside the name
// is left as it stands.
QString PasteConfirmation::title(const PasteRisk& risk) {
    //: Title of the paste confirmation: %n lines, %1 the terminal's name.
    return countText("Quillmoor", "Paste %n line(s) into %1?", risk.lineCount).arg(risk.appName);
}

// One line without hidden characters gives an empty string; two lines with them give both
// sentences, joined by a space.
QString PasteConfirmation::detail(const PasteRisk& risk) {
    QStringList sentences;
    if (risk.lineCount >= 2)
        sentences << QStringLiteral("A terminal can run each line as soon as it arrives.");
    if (risk.hasHiddenCharacters)
        sentences << QStringLiteral("Contains hidden direction characters, shown here as ⟨…⟩.");
    return sentences.join(u' ');
}

// Both callbacks are copied into the button handlers and either may be empty, which makes its
// button do nothing. Neither handler closes the panel; that is left to the callbacks.
PasteConfirmation::PasteConfirmation(const PendingPaste& pending, std::function<void()> paste,
                                     std::function<void()> cancel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pasteConfirmation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* heading = new QVBoxLayout();
    heading->setSpacing(4);
    m_title = plainLabel(title(pending.risk), T::font(T::Font::headline), T::text(), this);
    m_title->setWordWrap(true);
    heading->addWidget(m_title);
    m_detail = plainLabel(detail(pending.risk), T::font(T::Font::caption), T::secondary(), this);
    m_detail->setWordWrap(true);
    heading->addWidget(m_detail);
    layout->addLayout(heading);

    // The exact text, every line left to right whatever the language.
    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("pasteConfirmationText"));
    m_box->setFrameShape(QFrame::NoFrame);
    // The surface takes the viewport's width, so long lines wrap; with the horizontal bar off,
    // anything wider would be out of reach.
    m_box->setWidgetResizable(true);
    m_box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setLayoutDirection(Qt::LeftToRight);
    // Created without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto* surface = new QuillmoorSurface(10);
    surface->setLayoutDirection(Qt::LeftToRight);
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(12, 12, 12, 12);
    m_text = plainLabel(HiddenCharacters::leftToRightDisplay(pending.item.text()), T::font(T::Font::code), T::text(),
                        surface);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLayoutDirection(Qt::LeftToRight);
    surfaceLayout->addWidget(m_text);
    m_box->setWidget(surface);
    m_box->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns this property on for the widget it is given.
    surface->setAutoFillBackground(false);
    // The surface's hint, margins included, is held between 44 and textBoxHeight: 20 becomes 44,
    // 100 stays 100, and 400 becomes 180 and scrolls.
    const int wanted = surface->sizeHint().height();
    m_box->setFixedHeight(std::min(textBoxHeight, std::max(wanted, 44)));
    layout->addWidget(m_box);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    //: Button of the paste confirmation.
    m_cancel = QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Cancel"), false, false, this);
    m_cancel->setObjectName(QStringLiteral("pasteConfirmationCancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, [cancel] {
        if (cancel)
            cancel();
    });
    buttons->addWidget(m_cancel);
    //: Button of the paste confirmation.
    m_paste = QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Paste"), true, false, this);
    m_paste->setObjectName(QStringLiteral("pasteConfirmationPaste"));
    connect(m_paste, &QAbstractButton::clicked, this, [paste] {
        if (paste)
            paste();
    });
    buttons->addWidget(m_paste);
    // Only Ctrl+Return confirms from the keyboard; plain Return never does.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // Going through click() keeps one path for mouse and keyboard, and a disabled button
        // ignores the shortcut as well. The button must exist before this loop.
        connect(shortcut, &QShortcut::activated, m_paste, &QAbstractButton::click);
    }
    // Display text only; changing the key sequences above does not change it.
    m_hint = plainLabel(KeyCodes::linuxText(u"⌘↩"), T::font(T::Font::callout), T::tertiary(), this);
    m_hint->setObjectName(QStringLiteral("pasteConfirmationHint"));
    buttons->addWidget(m_hint);
    layout->addLayout(buttons);
}

}  // namespace quillmoor

#include "moc_paste_confirmation.cpp"
