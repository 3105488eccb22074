/*
 * Builds two placeholder panes, each laid out once and then fed a small value input that changes
 * nothing but label texts. The constructor without a store creates the widgets and shows an empty
 * input; the one taking a store delegates to it, reads the store once, and reads it again at each
 * changed signal. The wording comes from static functions of the input alone, so it can be had
 * without a widget or a store. The offline pane also turns its two buttons into signals, which its
 * store constructor links to the store's actions.
 */
#include "app/views/inbox/quiet_offline_states.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/sources/source_view_parts.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace T = QuillmoorTheme;

namespace {

// Centred lines with 4 extra points between them.
QString spacedLines(const QString& text) {
    // The text is escaped before it enters the markup, so a "<" or "&" in a translation shows as
    // typed instead of being parsed. The result is HTML and needs a label in rich text mode.
    return QStringLiteral("<p align=\"center\" style=\"margin:0; -qt-line-height-type:line-distance; "
                          "line-height:4px;\">%1</p>")
        .arg(text.toHtmlEscaped());
}

}  // namespace

QuietStateInput QuietStateInput::read(const QuillmoorStore& store) {
    return {store.demoMode(), store.sourceName()};
}

OfflineStateInput OfflineStateInput::read(const QuillmoorStore& store) {
    return {store.sourceName(), store.lastError()};
}

QuietState::QuietState(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // This stretch and the equal one at the end share the spare height, which keeps the block
    // centred vertically.
    layout->addStretch(1);
    // The light 22-point moon: a slightly smaller drawing reads as the lighter weight.
    layout->addWidget(new SymbolGlyph(QStringLiteral("moon.stars"), glyphSize, T::secondary(), this), 0,
                      Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = themedLabel(QCoreApplication::translate("Quillmoor", "All quiet"), T::Font::headline, T::text(), false,
                          this);
    m_title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    m_message = themedLabel(QString(), T::Font::body, T::secondary(), true, this);
    m_message->setTextFormat(Qt::RichText);
    m_message->setText(spacedLines(QCoreApplication::translate(
        "Quillmoor", "Quillmoor lights up when Claude, Codex or OpenCode asks a question or finishes a turn.")));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setMaximumWidth(messageWidth);
    QSizePolicy policy = m_message->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    m_message->setSizePolicy(policy);
    // As wide as the pane allows up to its limit, centred.
    auto* messageRow = new QHBoxLayout;
    // The spacers have stretch 0 against the label's 1, so the label takes the width first and the
    // spacers get what exceeds its maximum. In a row 500 wide the label stops at 360 and 70
    // remains on either side.
    messageRow->addStretch(0);
    messageRow->addWidget(m_message, 1);
    messageRow->addStretch(0);
    texts->addLayout(messageRow);
    layout->addLayout(texts);
    m_source = themedLabel(QString(), T::Font::caption, T::tertiary(), true, this);
    // Centred inside the pane's whole width: the layout measures a wrapping line at the
    // width it gives it, so a label narrowed to its own hint would lose its last words.
    m_source->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_source);
    layout->addStretch(1);
    // The labels must exist by now, since setInput writes to them. In the store constructor this
    // runs first and the store's real values replace it right after.
    setInput({});
}

QuietState::QuietState(QuillmoorStore& store, QWidget* parent) : QuietState(parent) {
    setInput(QuietStateInput::read(store));
    // With the view as context object the connection ends when the view is destroyed, so the
    // lambda cannot reach a dead view.
    connect(&store, &QuillmoorStore::changed, this, [this, &store] { setInput(QuietStateInput::read(store)); });
}

QString QuietState::sourceLine(const QuietStateInput& input) {
    // Demo mode wins over the name: with demoMode set and the source "This computer" the line is
    // still "Sample sessions". In the other text the trailing space is part of the translated
    // string and separates it from the name.
    if (input.demoMode)
        return QCoreApplication::translate("Quillmoor", "Sample sessions");
    //: Followed directly by the name of the watched source, e.g. "This computer".
    return QCoreApplication::translate("Quillmoor", "Watching ") + input.sourceName;
}

void QuietState::setInput(const QuietStateInput& input) { m_source->setText(sourceLine(input)); }

OfflineState::OfflineState(QWidget* parent)
    : QWidget(parent),
      m_reconnect(QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Reconnect"), true, false)),
      m_settings(QuillmoorButton::action(QCoreApplication::translate("Quillmoor", "Connection settings"), false, false)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    m_title = themedLabel(QString(), T::Font::headline, T::text(), true, this);
    layout->addWidget(m_title);
    m_reason = themedLabel(QString(), T::Font::body, T::secondary(), true, this);
    layout->addWidget(m_reason);
    auto* buttons = new QHBoxLayout;
    // The top margin of 4 adds to the layout spacing of 8, so the buttons sit 12 below the reason.
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    // The buttons were created in the initializer list without a parent; from here the pane owns
    // and deletes them.
    m_reconnect->setParent(this);
    m_settings->setParent(this);
    buttons->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    buttons->addWidget(m_settings, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    // Clicks are only passed on as signals, so the pane itself needs no store and its user decides
    // what they do.
    connect(m_reconnect, &QAbstractButton::clicked, this, &OfflineState::reconnectRequested);
    connect(m_settings, &QAbstractButton::clicked, this, &OfflineState::settingsRequested);
    setInput({});
}

OfflineState::OfflineState(QuillmoorStore& store, QWidget* parent) : OfflineState(parent) {
    setInput(OfflineStateInput::read(store));
    connect(&store, &QuillmoorStore::changed, this, [this, &store] { setInput(OfflineStateInput::read(store)); });
    // The store is the context object here, so the connection ends with the store as well as with
    // the view.
    connect(this, &OfflineState::reconnectRequested, &store, [&store] { store.start(); });
    connect(this, &OfflineState::settingsRequested, &store, [&store] {
        // Looked up at each click, not when connecting, so the action may be set or replaced after
        // the view was built.
        if (store.onSettings)
            store.onSettings();
    });
}

QString OfflineState::title(const OfflineStateInput& input) {
    if (input.sourceName.isEmpty())
        return QCoreApplication::translate("Quillmoor", "Readings unavailable");
    //: A session source that stopped answering; %1 is its name.
    return QCoreApplication::translate("Quillmoor", "%1 isn\u2019t answering").arg(input.sourceName);
}

QString OfflineState::reason(const OfflineStateInput& input) {
    // What counts is whether an error is present, not what it says: a present but empty string is
    // shown as an empty reason, without falling back to the advice below.
    if (input.lastError)
        return *input.lastError;
    return QCoreApplication::translate("Quillmoor",
                                       "Choose a machine to see its Claude Code, Codex and OpenCode sessions.");
}

void OfflineState::setInput(const OfflineStateInput& input) {
    m_title->setText(title(input));
    m_reason->setText(reason(input));
}

}  // namespace quillmoor

#include "moc_quiet_offline_states.cpp"
