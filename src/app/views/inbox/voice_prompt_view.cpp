/*
 * A form over the store's state for writing or dictating a prompt and sending it to a chosen
 * session. What the user does is written to the store or the voice controller, and the changed
 * signals of both lead to refresh, which copies their state back into the widgets. The m_updating
 * flag breaks that circle: while it is set, the picker and editor handlers store nothing. The
 * constructor creates all the widgets before it connects those signals and fills the form for the
 * first time.
 */
#include "app/views/inbox/voice_prompt_view.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QHideEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_panel_heading.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

QString composerText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QLabel* composerLine(const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = plainLabel(QString(), font, colour, parent);
    // With wrapping on, a long message makes the line taller instead of asking for a wider panel.
    label->setWordWrap(true);
    return label;
}

void setComposerColour(QLabel* label, const QColor& colour) {
    // A copy of the palette is changed in one role and set back, so the label's other colours stay
    // as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

VoicePromptView::VoicePromptView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(u"voicePrompt"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(12);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new QuillmoorPanelHeading(u"Voice prompt"_s, u"Dictate on this computer, then review before sending."_s,
                                                page));

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    //: Label of the voice-prompt composer's session picker.
    QLabel* to = plainLabel(composerText("To"), QuillmoorTheme::font(Font::body), QuillmoorTheme::text(), page);
    pickerRow->addWidget(to);
    m_picker = new QComboBox(page);
    m_picker->setObjectName(u"voicePromptPicker"_s);
    m_picker->setFont(QuillmoorTheme::font(Font::body));
    // The width follows the minimum of 12 characters set below and not the longest session title,
    // so a long title cannot widen the panel.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    to->setBuddy(m_picker);
    m_picker->setAccessibleName(composerText("To"));
    // Qt emits activated for the user's choices and not for setCurrentIndex, so the index set by
    // refresh does not come back here. Each item carries its session id as data; the first one
    // carries an empty id, so picking it clears the choice.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (!m_updating)
            m_store.setPromptThreadID(m_picker->itemData(index).toString());
    });
    pickerRow->addWidget(m_picker, 1);
    column->addLayout(pickerRow);

    auto* surface = new QuillmoorSurface(14, page);
    surface->setObjectName(u"voicePromptEditor"_s);
    surface->setFixedHeight(editorHeight);
    // The editor and its placeholder share one cell, each with its own padding.
    auto* surfaceLayout = new QGridLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    auto* editorFrame = new QWidget(surface);
    auto* editorLayout = new QVBoxLayout(editorFrame);
    editorLayout->setContentsMargins(7, 12, 7, 12);
    m_draft = new QPlainTextEdit(editorFrame);
    m_draft->setObjectName(u"voicePromptDraft"_s);
    m_draft->setFont(QuillmoorTheme::font(Font::editor));
    m_draft->setFrameShape(QFrame::NoFrame);
    // The surface shows through: no scroll background of the editor's own.
    m_draft->viewport()->setAutoFillBackground(false);
    m_draft->setAutoFillBackground(false);
    m_draft->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    //: Accessibility label of the voice-prompt composer's editor.
    m_draft->setAccessibleName(composerText("Prompt draft"));
    // Unlike activated, textChanged also fires when refresh calls setPlainText. Without the flag
    // the form would write its own update back to the store.
    connect(m_draft, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            m_store.setPromptDraft(m_draft->toPlainText());
    });
    editorLayout->addWidget(m_draft);
    surfaceLayout->addWidget(editorFrame, 0, 0);
    //: Placeholder of the voice-prompt composer's editor.
    m_placeholder = plainLabel(composerText("Ask about the build, paste an error, or draft a reply…"),
                               QuillmoorTheme::font(Font::editor), QuillmoorPalette::secondary(), surface);
    m_placeholder->setObjectName(u"voicePromptPlaceholder"_s);
    // The placeholder lies over the editor in the same grid cell, so clicks have to pass through
    // it to place the cursor.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setContentsMargins(12, 13, 12, 13);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    hideFromAccessibility(m_placeholder);
    surfaceLayout->addWidget(m_placeholder, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(surface);

    m_availability = composerLine(QuillmoorTheme::font(Font::caption), QuillmoorPalette::secondary(), page);
    m_availability->setObjectName(u"voicePromptAvailability"_s);
    column->addWidget(m_availability);
    //: Privacy hint of the voice-prompt composer.
    QLabel* hint = composerLine(QuillmoorTheme::font(Font::caption), QuillmoorPalette::secondary(), page);
    hint->setText(composerText("Dictate uses the microphone only while you dictate and transcribes on this "
                               "computer. Sending uses the selected session on your connected source."));
    hint->setObjectName(u"voicePromptPrivacy"_s);
    column->addWidget(hint);
    // The column above scrolls; the listening line, the message and the buttons are added below it
    // and stay in view.
    layout->addWidget(new ModuleScroll(page, this), 1);

    //: Shown while the voice-prompt composer listens.
    m_listening = composerLine(QuillmoorTheme::font(Font::callout), QuillmoorTheme::accent(), this);
    m_listening->setText(composerText("Listening on this computer…"));
    m_listening->setObjectName(u"voicePromptListening"_s);
    layout->addWidget(m_listening);
    m_message = composerLine(QuillmoorTheme::font(Font::callout), QuillmoorTheme::danger(), this);
    m_message->setObjectName(u"voicePromptMessage"_s);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Created without a text: refresh sets the text and the symbol, which change with the
    // listening state.
    m_dictate = QuillmoorButton::action(QString(), false, false, this);
    m_dictate->setObjectName(u"voicePromptDictate"_s);
    connect(m_dictate, &QAbstractButton::clicked, this, [this] { m_store.toggleDictation(); });
    buttons->addWidget(m_dictate, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    //: Button of the voice-prompt composer that copies the draft.
    m_copy = QuillmoorButton::action(composerText("Copy"), false, false, this);
    m_copy->setObjectName(u"voicePromptCopy"_s);
    connect(m_copy, &QAbstractButton::clicked, this, &VoicePromptView::copy);
    buttons->addWidget(m_copy, 0, Qt::AlignVCenter);
    m_send = QuillmoorButton::action(QString(), true, false, this);
    m_send->setObjectName(u"voicePromptSend"_s);
    m_send->setSymbol(u"arrow.up"_s);
    // The text switches between "Send prompt" and "Sending…"; the minimum width limits how far the
    // row shifts when it does.
    m_send->setMinimumWidth(sendMinimumWidth);
    connect(m_send, &QAbstractButton::clicked, this, &VoicePromptView::send);
    buttons->addWidget(m_send, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);

    // Two senders are needed: the voice controller reports listening and its errors, the store
    // reports the draft, the sessions and the sending state.
    connect(&m_store.voice(), &VoicePromptController::changed, this, &VoicePromptView::refresh);
    connect(&m_store, &QuillmoorStore::changed, this, &VoicePromptView::refresh);
    refresh();
}

// Copies the state of the store and the voice controller into the widgets. It may run at any rate,
// since the picker's items and the editor's text are replaced only when they differ.
void VoicePromptView::refresh() {
    VoicePromptController& voice = m_store.voice();
    const bool listening = voice.isListening();
    const bool sending = m_store.sendingPrompt();
    const QString& draft = m_store.promptDraft();
    // Stays set until the picker and the editor are both filled; it must be cleared before
    // returning, or the user's typing would no longer reach the store.
    m_updating = true;

    // The sessions of the snapshot; an id that none of them has shows the first choice.
    QList<std::pair<QString, QString>> choices{{composerText("Choose a session"), QString()}};
    // Without a snapshot the list holds just the first choice, so the picker is never empty and
    // index 0 is always valid.
    if (const std::optional<Snapshot>& snapshot = m_store.snapshot())
        for (const CodexThread& thread : snapshot->codex.threads)
            choices.append({thread.title, thread.id});
    // The items are compared before anything is rebuilt, because clearing the picker at each
    // change would disturb someone using it. Title and id both count, so a renamed session with
    // the same id also causes a rebuild.
    bool same = m_picker->count() == choices.size();
    for (qsizetype i = 0; same && i < choices.size(); ++i)
        same = m_picker->itemText(int(i)) == choices.at(i).first && m_picker->itemData(int(i)) == choices.at(i).second;
    if (!same) {
        m_picker->clear();
        for (const auto& [title, id] : choices)
            m_picker->addItem(title, id);
    }
    const int chosen = m_picker->findData(m_store.promptThreadID());
    m_picker->setCurrentIndex(m_store.promptThreadID().isEmpty() || chosen < 0 ? 0 : chosen);

    // The editor keeps the draft while listening; the heard words arrive with the stop.
    if (m_draft->toPlainText() != draft) {
        // setPlainText replaces the whole document and drops the undo history, so it must not run
        // when the text already matches, as it does after the user's own typing has been stored.
        m_draft->setPlainText(draft);
        // Replacing the text puts the cursor at the start; moved to the end, typing continues
        // after the dictated words.
        m_draft->moveCursor(QTextCursor::End);
    }
    m_updating = false;
    m_placeholder->setVisible(draft.isEmpty());
    m_placeholder->setEnabled(!sending);

    // A diagnostic error from the store takes the place of the controller's own last error.
    const std::optional<QString> dictationError =
        m_store.diagnosticVoiceError() ? m_store.diagnosticVoiceError() : voice.lastError();
    // An error goes before a status: when both are present, the status is not shown.
    if (dictationError) {
        m_message->setText(*dictationError);
        setComposerColour(m_message, QuillmoorTheme::danger());
    } else if (m_store.promptStatus()) {
        m_message->setText(*m_store.promptStatus());
        setComposerColour(m_message, QuillmoorPalette::mint());
    } else {
        m_message->clear();
    }
    const bool hasMessage = dictationError || m_store.promptStatus();
    m_message->setVisible(hasMessage);
    m_availability->setText(voice.availabilityDescription());
    // The availability line and the message take turns, so one of the two is visible at any time.
    m_availability->setVisible(!hasMessage);
    m_listening->setVisible(listening);

    //: Button of the voice-prompt composer: starts or ends dictation.
    m_dictate->setText(listening ? composerText("Stop dictation") : composerText("Dictate"));
    m_dictate->setSymbol(listening ? u"stop.circle.fill"_s : u"mic"_s);
    //: Button of the voice-prompt composer while a prompt is being sent.
    m_send->setText(sending ? composerText("Sending…") : composerText("Send prompt"));

    // Trimmed for this test alone; the stored draft keeps its spaces. A draft of two spaces
    // disables Copy and Send although the placeholder is already gone, since that one looks for a
    // truly empty draft.
    const bool blank = draft.trimmed().isEmpty();
    m_picker->setEnabled(!sending);
    m_draft->setEnabled(!sending);
    m_dictate->setEnabled(!sending);
    // Copy stays usable during sending, while the picker, the editor and the other two buttons are
    // locked.
    m_copy->setEnabled(!blank);
    // Send also waits for dictation to end, because the heard words reach the draft only when it
    // stops.
    m_send->setEnabled(!sending && !listening && !m_store.promptThreadID().isEmpty() && !blank);
}

// Changing the page is not the one way to get here: Qt also sends hide events when the window
// system hides the window, as on minimising.
void VoicePromptView::hideEvent(QHideEvent* event) {
    // Leaving the page stops dictation.
    m_store.voice().stop();
    QWidget::hideEvent(event);
}

void VoicePromptView::copy() {
    // The draft as it is, spaces and all; the clipboard history skips the app's own copy.
    OwnPasteboard::writeText(m_store.promptDraft());
}

void VoicePromptView::send() {
    m_store.voice().stop();
    // The call passes nothing: the session and the draft come from the store, which the picker and
    // editor handlers keep current.
    m_store.sendPrompt();
}

}  // namespace quillmoor

#include "moc_voice_prompt_view.cpp"
