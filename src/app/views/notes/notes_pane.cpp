/*
 * Builds the notes pane and keeps it in step with the notes controller, which owns the draft.
 * Typing goes from the editor to the controller, and refresh() brings the controller's state back
 * to the heading, editor, button and last line. The button, the shortcuts and the key filter share
 * one send path that obeys the button's enabled state. While the curtain hides the pane, the
 * editor and last line disappear and sending is off.
 */
#include "app/views/notes/notes_pane.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtGui/QTextCursor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/notes/notes_controller.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/approvals/hidden_characters.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
namespace NT = QuillmoorTheme;

namespace {

// Looks texts up under one fixed translation context instead of the class name that tr() would
// use.
QString notesPaneText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Serves as both the label's maximum width and the width the text is elided to; the two must agree
// or the label would clip the ellipsis.
constexpr int kNotesLastWidth = 220;

}  // namespace

NotesPane::NotesPane(NotesController& notes, QWidget* parent) : QWidget(parent), m_notes(notes) {
    setObjectName(u"modulePane-notes"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* accessory = new QWidget(this);
    auto* accessoryLayout = new QHBoxLayout(accessory);
    accessoryLayout->setContentsMargins(0, 0, 0, 0);
    auto* open = QuillmoorButton::icon(u"arrow.up.forward.app"_s, 28, accessory);
    open->setObjectName(u"notesOpen"_s);
    open->setToolTip(notesPaneText("Open Notes"));
    open->setAccessibleName(notesPaneText("Open Notes"));
    connect(open, &QAbstractButton::clicked, this, [this] { m_notes.openNotes(); });
    accessoryLayout->addWidget(iconButtonSlot(open, true));
    m_header = new PaneHeader({notesPaneText("Notes"), {}}, accessory, this);
    layout->addWidget(m_header);

    // Starts with no stretch; refresh() gives the notice the free room when the curtain hides the
    // editor.
    m_notice = m_curtain.addNotice(layout, 0, Qt::AlignTop);

    m_surface = new QuillmoorSurface(14, this);
    m_surface->setObjectName(u"notesEditorSurface"_s);
    auto* surfaceLayout = new QVBoxLayout(m_surface);
    surfaceLayout->setContentsMargins(7, 12, 7, 12);
    m_editor = new QPlainTextEdit(m_surface);
    m_editor->setObjectName(u"notesEditor"_s);
    m_editor->setAccessibleName(notesPaneText("Note"));
    m_editor->setFont(NT::font(NT::Font::editor));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(notesPaneText("Jot something down. The first line becomes the title."));
    // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
    // editor.
    m_editor->setTabChangesFocus(true);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, NT::text());
    palette.setColor(QPalette::PlaceholderText, NT::tertiary());
    palette.setColor(QPalette::Highlight, NT::withOpacity(NT::accent(), 0.5));
    m_editor->setPalette(palette);
    m_editor->viewport()->setAutoFillBackground(false);
    // Set before textChanged is connected, so loading the stored draft is not taken for an edit.
    m_editor->setPlainText(m_notes.draft());
    surfaceLayout->addWidget(m_editor);
    layout->addWidget(m_surface, 1);
    // Focus given to the pane lands in the editor.
    setFocusProxy(m_editor);

    auto* actions = new QWidget(this);
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 12, 0, 12);
    actionsLayout->setSpacing(12);
    m_send = QuillmoorButton::action(notesPaneText("Save to Notes"), true, false, actions);
    m_send->setObjectName(u"notesSend"_s);
    m_send->setSymbol(u"square.and.arrow.down"_s);
    connect(m_send, &QAbstractButton::clicked, this, &NotesPane::sendIfAllowed);
    actionsLayout->addWidget(m_send, 0, Qt::AlignVCenter);
    auto* hint = new QLabel(notesPaneText("Ctrl+Return"), actions);
    hint->setObjectName(u"notesHint"_s);
    hint->setFont(NT::font(NT::Font::callout));
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, NT::tertiary());
    hint->setPalette(hintPalette);
    actionsLayout->addWidget(hint, 0, Qt::AlignVCenter);
    actionsLayout->addStretch(1);
    actionsLayout->addSpacing(8);
    m_last = new QLabel(actions);
    m_last->setObjectName(u"notesLast"_s);
    m_last->setFont(NT::font(NT::Font::callout));
    // A note's title is free text; the plain format keeps tags in it from being rendered as
    // markup.
    m_last->setTextFormat(Qt::PlainText);
    QPalette lastPalette = m_last->palette();
    lastPalette.setColor(QPalette::WindowText, NT::secondary());
    m_last->setPalette(lastPalette);
    m_last->setMaximumWidth(kNotesLastWidth);
    m_last->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actionsLayout->addWidget(m_last, 0, Qt::AlignVCenter);
    layout->addWidget(actions);

    // Ctrl+Return, and Ctrl+Enter on the keypad, file the draft from anywhere in the pane.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while focus is on the pane or one of its children, and leave the rest of
        // the window alone.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &NotesPane::sendIfAllowed);
    }

    // The editor sees the keys first where no shortcut is matched (a window not active).
    m_editor->installEventFilter(this);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &NotesPane::editorEdited);
    connect(&m_notes, &NotesController::changed, this, &NotesPane::refresh);
    m_curtain.follow([this] { refresh(); });
    // Fills in what construction left empty, so it has to come after all the widgets exist.
    refresh();
}

bool NotesPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad also carries the keypad modifier, so that bit is masked out before
        // comparing. Ctrl+Enter on the keypad matches, while Ctrl+Shift+Return does not, because
        // Shift remains.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            sendIfAllowed();
            // The key is consumed even when sending is not allowed, so the editor never acts on
            // it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The editor is where typing goes when the pane appears.
void NotesPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The editor is not visible to the pane when refresh() has hidden its surface; focus is then
    // left where it was.
    if (m_editor->isVisibleTo(this))
        m_editor->setFocus(Qt::OtherFocusReason);
}

// Passes each edit to the controller. The flag blocks the textChanged that refresh() causes by
// replacing the text, which would otherwise send the draft back and re-enter refresh().
void NotesPane::editorEdited() {
    if (m_syncing)
        return;
    m_notes.setDraft(m_editor->toPlainText());
    // The controller may have cut a long paste; the editor shows what it kept.
    if (m_editor->toPlainText() != m_notes.draft())
        refresh();
}

// Shortcuts and the key filter do not go through the button's own enabled check, so it is repeated
// here for them.
void NotesPane::sendIfAllowed() {
    if (m_send->isEnabled())
        m_notes.send();
}

// Rereads the whole state each time, so it can be called for any change and in any order. It
// relies on the controller's draft being the truth: text in the editor that differs is replaced.
void NotesPane::refresh() {
    const bool hidden = m_curtain.hides();
    const std::optional<QString>& status = m_notes.status();
    // A status from the controller takes the place of the line about the folder.
    m_header->setHeading({notesPaneText("Notes"), status ? *status : NotesController::savedLine(m_notes.folderName())});
    m_surface->setVisible(!hidden);
    // The curtain's notice takes the body's room only while it shows.
    static_cast<QBoxLayout*>(layout())->setStretchFactor(m_notice, hidden ? 1 : 0);
    // Replacing the text resets the cursor and the undo history, so it is done only on a real
    // difference, not after each ordinary keystroke.
    if (m_editor->toPlainText() != m_notes.draft()) {
        m_syncing = true;
        const int position = m_editor->textCursor().position();
        m_editor->setPlainText(m_notes.draft());
        QTextCursor cursor = m_editor->textCursor();
        // The draft may now be shorter than the old cursor position, and Qt refuses a position
        // past the end. A cursor at 120 in a draft cut to 100 characters goes to 100.
        cursor.setPosition(std::min<int>(position, int(m_notes.draft().size())));
        m_editor->setTextCursor(cursor);
        m_syncing = false;
    }
    m_send->setText(m_notes.sending() ? notesPaneText("Saving…") : notesPaneText("Save to Notes"));
    // A send under way disables the button, so a second press or shortcut cannot file the same
    // draft twice.
    m_send->setEnabled(m_notes.notes().canSend() && !m_notes.sending() && !hidden);
    // The emptiness test also guards the first() below, which needs at least one sent note.
    const bool showsLast = !m_notes.notes().sent.isEmpty() && !hidden;
    if (showsLast) {
        //: The title of the note filed last.
        const QString line = QCoreApplication::translate("Quillmoor", "Last: %1").arg(HiddenCharacters::revealLine(m_notes.notes().sent.first().title()));
        m_last->setText(m_last->fontMetrics().elidedText(line, Qt::ElideRight, kNotesLastWidth));
        m_last->setToolTip(line);
    }
    m_last->setVisible(showsLast);
}

}  // namespace quillmoor

#include "moc_notes_pane.cpp"
