/*
 * Builds the rows in which a user records, clears or accepts a suggested global shortcut, and
 * keeps them in step with the shortcut center and the recorder. The constructor and makeRow create
 * the lasting widgets once; refresh then sets their texts and visibility from the registry and the
 * recorder and rebuilds the notes. Button handlers do not edit the widgets: they act on the
 * recorder or the center, whose change signals lead back to refresh. Showing the group fetches the
 * upgrade note, and hiding or destroying it ends a recording.
 */
#include "app/views/shortcuts/shortcuts_settings_group.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/settings_notes.h"
#include "core/shortcuts/key_codes.h"
#include "core/shortcuts/shortcut_rules.h"

namespace quillmoor {

namespace {

// A caption with the warning glyph before it, wrapping as far as it needs.
QWidget* shortcutGroupNote(const QString& value, QWidget* parent, QLabel** textOut = nullptr) {
    auto* note = new QWidget(parent);
    auto* layout = new QHBoxLayout(note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* glyph = new QLabel(note);
    // The pixmap is rendered for one pixel ratio, taken from the parent, or 1.0 without one.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    glyph->setPixmap(QPixmap::fromImage(
        QuillmoorSymbols::image(QStringLiteral("exclamationmark.triangle"), 12, QuillmoorTheme::secondary(), ratio)));
    glyph->setAlignment(Qt::AlignTop);
    // No stretch and top alignment keep the glyph beside the first line when the text wraps; the
    // text takes the remaining width.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    QLabel* text = SettingsNotes::label(value, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), note);
    layout->addWidget(text, 1);
    // Callers that change the text later ask for the label; the notes built by refresh are
    // replaced whole and do not need it.
    if (textOut)
        *textOut = text;
    return note;
}

}  // namespace

QString ShortcutsSettingsGroup::title() {
    //: Settings group with the global shortcuts.
    return SettingsNotes::text("Shortcuts");
}

// title() is static, so it may be called here before the base class has been constructed.
ShortcutsSettingsGroup::ShortcutsSettingsGroup(ShortcutCenter& shortcuts, bool diagnostic, QWidget* parent)
    : QuillmoorSettingsGroup(title(), new QWidget, parent), m_shortcuts(shortcuts), m_diagnostic(diagnostic) {
    setObjectName(QStringLiteral("settings.shortcuts"));
    QWidget* body = content();
    auto* layout = contentColumn(12);

    m_noteRow = new QWidget(body);
    auto* noteLayout = new QHBoxLayout(m_noteRow);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(10);
    // The label starts empty; refresh fills it once an upgrade note has been taken.
    noteLayout->addWidget(shortcutGroupNote(QString(), m_noteRow, &m_noteText), 1);
    //: Button beside the upgrade note: records a new Open Quillmoor shortcut.
    m_noteRecord = QuillmoorButton::action(SettingsNotes::text("Record"), false, false, m_noteRow);
    m_noteRecord->setAccessibleName(SettingsNotes::text("Record a shortcut for Open Quillmoor"));
    noteLayout->addWidget(m_noteRecord, 0, Qt::AlignVCenter);
    // Calls start directly and not pressMain, so this button does not act as a toggle that cancels
    // a recording.
    connect(m_noteRecord, &QAbstractButton::clicked, this,
            [this] { m_recorder.start(ShortcutAction::openQuillmoor, m_shortcuts); });
    m_noteRow->hide();
    layout->addWidget(m_noteRow);

    // The enum value is the index into m_rows, which has three slots, so the actions must have the
    // values 0 to 2.
    for (const ShortcutAction action : kAllShortcutActions)
        m_rows[std::size_t(action)] = makeRow(action, body, layout);

    m_caption = SettingsNotes::label(
        //: Caption under the global shortcuts.
        SettingsNotes::text("These work from any app. Click a shortcut, then press the keys; Esc cancels."),
        QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), body);
    layout->addWidget(m_caption);

    connect(&m_shortcuts, &ShortcutCenter::changed, this, &ShortcutsSettingsGroup::refresh);
    connect(&m_recorder, &ShortcutRecorder::changed, this, &ShortcutsSettingsGroup::refresh);
    // makeRow leaves the main button without text and shows both looks of it, so one refresh is
    // needed before the group is usable.
    refresh();
}

ShortcutsSettingsGroup::~ShortcutsSettingsGroup() {
    // Ends a running recording while the members and child widgets still exist, since a change
    // signal from the recorder leads into refresh.
    m_recorder.stop();
}

// Builds one action's column: the line of buttons, the container for notes, then the hint. The
// returned Row only points at these widgets; their Qt parents own them.
ShortcutsSettingsGroup::Row ShortcutsSettingsGroup::makeRow(ShortcutAction action, QWidget* body, QVBoxLayout* layout) {
    Row row;
    auto* column = new QWidget(body);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(5);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    // The qualified call is needed because the class's own static title() hides the free function
    // of that name.
    row.title = SettingsNotes::label(quillmoor::title(action), QuillmoorTheme::Font::body, QuillmoorTheme::text(), column);
    row.title->setWordWrap(false);
    line->addWidget(row.title);
    line->addStretch(1);
    // An action without a suggestion leaves row.suggestion null, so refresh and texts test the
    // pointer before using it.
    if (const std::optional<KeyCombo> suggested = suggestion(action)) {
        //: Button that takes the suggested shortcut, followed by it, for example "Use Ctrl+Alt+Shift+Space".
        row.suggestion = QuillmoorButton::action(SettingsNotes::text("Use ") + KeyCodes::linuxDescription(*suggested),
                                                 false, false, column);
        connect(row.suggestion, &QAbstractButton::clicked, this, [this, action] { useSuggestion(action); });
        line->addWidget(row.suggestion);
    }
    row.main = QuillmoorButton::action(QString(), false, false, column);
    connect(row.main, &QAbstractButton::clicked, this, [this, action] { pressMain(action); });
    line->addWidget(row.main);
    // While recording, the same button in the prominent look takes its place.
    //: Main button of a shortcut while it is being recorded.
    row.recording = QuillmoorButton::action(SettingsNotes::text("Press keys…"), true, false, column);
    row.recording->setAccessibleName(
        //: Accessibility label of the shortcut button while recording; the argument is its title.
        SettingsNotes::text("Recording a shortcut for %1. Press the keys, or Esc to cancel.").arg(quillmoor::title(action)));
    // This button is visible only during a recording of the same action, so pressMain takes its
    // stop branch here.
    connect(row.recording, &QAbstractButton::clicked, this, [this, action] { pressMain(action); });
    line->addWidget(row.recording);
    //: Button that removes a global shortcut.
    row.clear = QuillmoorButton::action(SettingsNotes::text("Clear"), false, false, column);
    //: Accessibility label of the Clear button; the argument is the shortcut's title.
    row.clear->setAccessibleName(SettingsNotes::text("Clear the %1 shortcut").arg(quillmoor::title(action)));
    connect(row.clear, &QAbstractButton::clicked, this, [this, action] { clearAction(action); });
    line->addWidget(row.clear);
    columnLayout->addLayout(line);

    // Holds a varying number of notes; refresh empties and refills its layout and hides it when
    // there are none, so no gap remains.
    row.notes = new QWidget(column);
    row.notesLayout = new QVBoxLayout(row.notes);
    row.notesLayout->setContentsMargins(0, 0, 0, 0);
    row.notesLayout->setSpacing(4);
    columnLayout->addWidget(row.notes);
    row.hint = SettingsNotes::label(KeyCodes::linuxText(ShortcutRules::pressHint()), QuillmoorTheme::Font::caption,
                                  QuillmoorTheme::secondary(), column);
    columnLayout->addWidget(row.hint);
    layout->addWidget(column);
    return row;
}

const ShortcutsSettingsGroup::Row& ShortcutsSettingsGroup::row(ShortcutAction action) const {
    return m_rows[std::size_t(action)];
}

// Two widgets share the role of main button; this picks the one that refresh shows at the moment.
QuillmoorButton* ShortcutsSettingsGroup::mainButton(ShortcutAction action) const {
    const Row& r = row(action);
    return m_recorder.recording() == action ? r.recording : r.main;
}

QuillmoorButton* ShortcutsSettingsGroup::suggestionButton(ShortcutAction action) const {
    return row(action).suggestion;
}

QuillmoorButton* ShortcutsSettingsGroup::clearButton(ShortcutAction action) const {
    return row(action).clear;
}

QStringList ShortcutsSettingsGroup::notes(ShortcutAction action) const {
    QStringList result;
    const ShortcutStatus status = m_shortcuts.registry().status(action);
    switch (status.kind) {
    case ShortcutStatus::Kind::active:
        // Reads the combo without a check, so an active status must carry one. The warning
        // concerns a shortcut that works but may be a poor choice.
        if (const auto warning = ShortcutRules::warning(*status.combo, action))
            result.append(KeyCodes::linuxText(*warning));
        break;
    case ShortcutStatus::Kind::notRegistered:
        result.append(ShortcutRegistry::notRegisteredMessage());
        break;
    case ShortcutStatus::Kind::unset:
        break;
    }
    // The recorder's message comes after the registry's note, whatever the status.
    if (const auto message = m_recorder.message(action))
        result.append(*message);
    // If the recorder's message repeats the registry's text, the first of the two stays.
    result.removeDuplicates();
    return result;
}

// Works out every row from current state without looking at what changed, so it can be called at
// any time and repeatedly.
void ShortcutsSettingsGroup::refresh() {
    m_noteRow->setVisible(m_upgradeNote.has_value() && !m_diagnostic);
    if (m_upgradeNote)
        m_noteText->setText(linuxText(*m_upgradeNote));

    for (const ShortcutAction action : kAllShortcutActions) {
        const Row& r = row(action);
        const ShortcutStatus status = m_shortcuts.registry().status(action);
        // The recorder names one action at most, so no more than one row is in the recording look.
        const bool recording = m_recorder.recording() == action;
        // A combo that could not be registered counts as bound too: it is shown and can be
        // cleared. Each kind other than unset must therefore carry a combo, as it is read
        // unchecked below.
        const bool bound = status.kind != ShortcutStatus::Kind::unset;
        if (r.suggestion)
            r.suggestion->setVisible(!bound && !recording);
        const QString description = bound ? KeyCodes::linuxDescription(*status.combo)
                                          //: Main button of a shortcut that has no chord.
                                          : SettingsNotes::text("Record shortcut");
        r.main->setText(description);
        //: Accessibility label of a shortcut button: its title, then its chord or "Record shortcut".
        r.main->setAccessibleName(SettingsNotes::text("%1 shortcut: %2").arg(quillmoor::title(action), description));
        r.main->setVisible(!recording);
        r.recording->setVisible(recording);
        // The new text may need another width, so the layout is told to ask for the size again.
        r.main->updateGeometry();
        r.clear->setVisible(bound);
        r.hint->setVisible(bound);

        // The notes are built anew each time; without emptying the layout first, each refresh
        // would add them below the old ones.
        retireLayoutItems(r.notesLayout);
        const QStringList texts = notes(action);
        for (const QString& text : texts)
            r.notesLayout->addWidget(shortcutGroupNote(text, r.notes));
        r.notes->setVisible(!texts.isEmpty());
    }
}

// The main button is a toggle for its own action: a press during that action's recording cancels
// it, while a press on another row goes to start for that row.
void ShortcutsSettingsGroup::pressMain(ShortcutAction action) {
    if (m_recorder.recording() == action)
        m_recorder.stop();
    else
        m_recorder.start(action, m_shortcuts);
}

void ShortcutsSettingsGroup::useSuggestion(ShortcutAction action) {
    // Recording ends first, so the suggested combo is not set while the recorder still waits for
    // keys. The outcome is then handed to the recorder, whose message for the action notes()
    // reads.
    m_recorder.stop();
    if (const std::optional<KeyCombo> suggested = suggestion(action))
        m_recorder.show(m_shortcuts.record(*suggested, action), action);
}

void ShortcutsSettingsGroup::clearAction(ShortcutAction action) {
    // A recording in progress, for this or another action, ends before the shortcut is removed.
    m_recorder.stop();
    m_shortcuts.clear(action);
}

void ShortcutsSettingsGroup::showEvent(QShowEvent* event) {
    QuillmoorSettingsGroup::showEvent(event);
    // The center clears the stored note as it hands it out, so only the first showing
    // after an upgrade carries it; a self-check render leaves it alone.
    if (!m_diagnostic && !m_noteTaken && !event->spontaneous()) {
        // Set even when no note comes back, so this group asks the center once. Spontaneous shows,
        // such as restoring a minimized window, do not count as a first showing.
        m_noteTaken = true;
        m_upgradeNote = m_shortcuts.takeUpgradeNote();
        refresh();
    }
}

void ShortcutsSettingsGroup::hideEvent(QHideEvent* event) {
    QuillmoorSettingsGroup::hideEvent(event);
    // Leaving the page ends the recording, since its button can no longer be seen. A spontaneous
    // hide, such as minimizing the window, leaves it running.
    if (!event->spontaneous())
        m_recorder.stop();
}

QStringList ShortcutsSettingsGroup::texts() const {
    QStringList result;
    // isVisibleTo asks whether the widget would show if the group did, so the result is right even
    // when the group itself is not on screen.
    if (m_noteRow->isVisibleTo(this)) {
        result << m_noteText->text() << m_noteRecord->text();
    }
    for (const ShortcutAction action : kAllShortcutActions) {
        const Row& r = row(action);
        result << r.title->text();
        if (r.suggestion && r.suggestion->isVisibleTo(this))
            result << r.suggestion->text();
        // Gives the recording text instead of the chord while this action is being recorded.
        result << mainButton(action)->text();
        if (r.clear->isVisibleTo(this))
            result << r.clear->text();
        result << notes(action);
        if (r.hint->isVisibleTo(this))
            result << r.hint->text();
    }
    result << m_caption->text();
    return result;
}

}  // namespace quillmoor

#include "moc_shortcuts_settings_group.cpp"
