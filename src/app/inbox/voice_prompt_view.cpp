#include "app/inbox/voice_prompt_view.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/media/voice_prompt_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

QString composerText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QLabel* captionLabel(const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(QuillmoorTheme::font(Font::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

VoicePromptView::VoicePromptView(QuillmoorStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setObjectName(u"voicePrompt"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_draft = new QPlainTextEdit(this);
    m_draft->setObjectName(u"voicePromptDraft"_s);
    m_draft->setFont(QuillmoorTheme::font(Font::body));
    //: Placeholder of the voice-prompt composer's draft.
    m_draft->setPlaceholderText(composerText("Dictate or type a reply"));
    connect(m_draft, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating && !m_store.voice().isListening())
            m_store.setPromptDraft(m_draft->toPlainText());
    });
    layout->addWidget(m_draft, 1);

    m_status = captionLabel(QuillmoorTheme::secondary(), this);
    m_status->setObjectName(u"voicePromptAvailability"_s);
    layout->addWidget(m_status);
    m_error = captionLabel(QuillmoorTheme::danger(), this);
    m_error->setObjectName(u"voicePromptError"_s);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);
    m_promptStatus = captionLabel(QuillmoorTheme::secondary(), this);
    layout->addWidget(m_promptStatus);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_dictate = QuillmoorButton::action(QString(), false, false, this);
    m_dictate->setObjectName(u"voicePromptDictate"_s);
    connect(m_dictate, &QAbstractButton::clicked, this, [this] { m_store.toggleDictation(); });
    buttons->addWidget(m_dictate);
    buttons->addStretch(1);
    //: Button of the voice-prompt composer.
    m_send = QuillmoorButton::action(composerText("Send"), true, false, this);
    m_send->setObjectName(u"voicePromptSend"_s);
    connect(m_send, &QAbstractButton::clicked, this, &VoicePromptView::send);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    connect(&m_store.voice(), &VoicePromptController::changed, this, &VoicePromptView::refresh);
    connect(&m_store, &QuillmoorStore::changed, this, &VoicePromptView::refresh);
    refresh();
}

QString VoicePromptView::statusText() const {
    return m_status->text();
}

QString VoicePromptView::errorText() const {
    return m_error->text();
}

void VoicePromptView::refresh() {
    VoicePromptController& voice = m_store.voice();
    const bool listening = voice.isListening();
    // While dictating the draft shows the words as they are heard.
    const QString text = listening ? voice.transcript() : m_store.promptDraft();
    if (m_draft->toPlainText() != text) {
        m_updating = true;
        m_draft->setPlainText(text);
        m_draft->moveCursor(QTextCursor::End);
        m_updating = false;
    }
    m_draft->setReadOnly(listening);
    m_status->setText(voice.availabilityDescription());
    m_error->setText(voice.lastError().value_or(QString()));
    m_error->setVisible(voice.lastError().has_value());
    m_promptStatus->setText(m_store.promptStatus().value_or(QString()));
    m_promptStatus->setVisible(m_store.promptStatus().has_value());
    //: Button of the voice-prompt composer: starts or ends dictation.
    m_dictate->setText(listening ? composerText("Stop") : composerText("Dictate"));
    m_dictate->setSymbol(u"mic"_s);
    m_send->setEnabled(!m_store.sendingPrompt());
}

void VoicePromptView::send() {
    // Words still being heard are never sent unread: Send while listening ends dictation
    // and leaves them in the draft for review.
    if (m_store.voice().isListening()) {
        m_store.toggleDictation();
        return;
    }
    m_store.voice().stop();
    m_store.sendPrompt();
}

}  // namespace quillmoor
