/*
 * Shows a form for adding, changing or deleting one custom action. The fields write into a private
 * draft, and refresh() derives the rest of the form from that draft, the controller's list and the
 * last error. Nothing reaches the controller until save() or remove(), so cancelling simply drops
 * the draft. A successful save closes the form, while a failed one leaves it open with the error.
 * In diagnostic mode it can be drawn but neither saves nor deletes.
 */
#include "app/views/palette/action_editor.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/palette/custom_actions_controller.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"

namespace quillmoor {

namespace {

QString editorText(const char* english) {
    return SettingsNotes::text(english);
}

QLabel* fieldLabel(const QString& value, QWidget* parent) {
    return SettingsNotes::label(value, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), parent);
}

// Spaces alone count as blank. The text is only tested, so spaces around a real name stay in the
// draft.
bool blank(const QString& value) {
    return value.trimmed().isEmpty();
}

}  // namespace

// Takes its own copy of the draft, so edits leave the caller's action alone. The controller is
// kept by reference and must outlive the form; close may be empty.
ActionEditor::ActionEditor(CustomActionsController& actions, CustomAction draft, bool diagnostic,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_actions(actions), m_draft(std::move(draft)), m_diagnostic(diagnostic), m_close(std::move(close)) {
    setObjectName(QStringLiteral("actionEditor"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    QScrollArea* scroll = SettingsNotes::scrollArea(this);
    QWidget* fields = SettingsNotes::column(14);
    fields->setAutoFillBackground(false);
    // The cast relies on column() using a vertical box layout; addLayout and addStretch below are
    // not part of the plain QLayout interface.
    auto* column = static_cast<QVBoxLayout*>(fields->layout());

    m_heading = SettingsNotes::label({}, QuillmoorTheme::Font::title, QuillmoorTheme::text(), fields);
    m_heading->setObjectName(QStringLiteral("actionEditor.heading"));
    column->addWidget(m_heading);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(SettingsNotes::label(editorText("Type"), QuillmoorTheme::Font::body, QuillmoorTheme::text(), fields));
    m_kind = new QComboBox(fields);
    m_kind->setAccessibleName(editorText("Type"));
    for (CustomAction::Kind kind : kOfferedCustomActionKinds)
        m_kind->addItem(title(kind), static_cast<int>(kind));  // fixed English titles
    // A stored action of a kind that cannot run here shows its kind, which cannot be chosen.
    if (!CustomAction::runsHere(m_draft.kind)) {
        // Without this entry refresh() would find no item for the draft's kind and the box would
        // show nothing selected.
        m_kind->addItem(title(m_draft.kind), static_cast<int>(m_draft.kind));
        // The entry just added is the last, hence count minus one. Should the model be of another
        // type, the entry stays selectable, but valid() still refuses to save that kind.
        if (auto* model = qobject_cast<QStandardItemModel*>(m_kind->model()))
            model->item(m_kind->count() - 1)->setEnabled(false);
    }
    kindRow->addWidget(m_kind, 1);
    column->addLayout(kindRow);
    // Only the kind the sheet opened with can be one that does not run here.
    const std::optional<QString> unavailable = m_draft.unavailableReason();
    // The text is set once for the kind the form opened with; refresh() hides it as soon as a kind
    // that runs here is chosen.
    m_unavailable = SettingsNotes::symbolLabel(
        QStringLiteral("exclamationmark.triangle"),
        //: Follows why a stored action cannot run here.
        unavailable ? *unavailable + u' ' + editorText("Choose another type to keep it, or delete it.") : QString(),
        QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), fields);
    m_unavailable->setObjectName(QStringLiteral("actionEditor.unavailable"));
    column->addWidget(m_unavailable);

    QWidget* nameColumn = SettingsNotes::column(6, fields);
    nameColumn->layout()->addWidget(fieldLabel(editorText("Name"), nameColumn));
    m_name = new QLineEdit(m_draft.title, nameColumn);
    m_name->setAccessibleName(editorText("Name"));
    m_name->setPlaceholderText(editorText("Mount work drive"));
    styleSettingsField(m_name);
    nameColumn->layout()->addWidget(m_name);
    column->addWidget(nameColumn);

    m_targetColumn = SettingsNotes::column(6, fields);
    // Left empty because the wording depends on the kind; refresh() sets the label, the accessible
    // name and the placeholder together.
    m_targetLabel = fieldLabel({}, m_targetColumn);
    m_targetColumn->layout()->addWidget(m_targetLabel);
    m_target = new QLineEdit(m_draft.target, m_targetColumn);
    styleSettingsField(m_target);
    m_targetColumn->layout()->addWidget(m_target);
    column->addWidget(m_targetColumn);

    QWidget* symbolColumn = SettingsNotes::column(6, fields);
    symbolColumn->layout()->addWidget(fieldLabel(editorText("Symbol"), symbolColumn));
    m_symbol = new QLineEdit(m_draft.symbol, symbolColumn);
    m_symbol->setAccessibleName(editorText("Symbol"));
    m_symbol->setPlaceholderText(editorText("Symbol name"));
    styleSettingsField(m_symbol);
    symbolColumn->layout()->addWidget(m_symbol);
    column->addWidget(symbolColumn);

    m_confirm = new QuillmoorSwitch(editorText("Ask before running"), m_draft.confirm, fields);
    column->addWidget(m_confirm, 0, Qt::AlignLeft);
    m_warning = SettingsNotes::symbolLabel(
        QStringLiteral("exclamationmark.triangle"),
        editorText("Commands run in your login shell with your permissions, and stop after two minutes. Only add "
                   "commands you trust."),
        QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), fields);
    m_warning->setObjectName(QStringLiteral("actionEditor.shellWarning"));
    column->addWidget(m_warning);
    m_errorLine = new QWidget(fields);
    auto* errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_errorText = SettingsNotes::label({}, QuillmoorTheme::Font::caption, QuillmoorTheme::danger(), m_errorLine);
    m_errorText->setObjectName(QStringLiteral("actionEditor.error"));
    errorLayout->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);
    column->addStretch(1);
    // The scroll area takes ownership of the fields. Qt expects the widget's layout to be in place
    // before this call.
    scroll->setWidget(fields);
    layout->addWidget(scroll, 1);

    // The button bar stays below the scrolling fields.
    auto* bar = new QuillmoorControlGroup(Qt::Horizontal, this);
    m_delete = QuillmoorButton::action(editorText("Delete"), false, false, bar);
    m_delete->setObjectName(QStringLiteral("actionEditor.delete"));
    bar->addWidget(m_delete);
    // An empty widget that takes the spare width, keeping Delete at the left and Cancel and Save
    // at the right.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto* cancelButton = QuillmoorButton::action(editorText("Cancel"), false, false, bar);
    cancelButton->setObjectName(QStringLiteral("actionEditor.cancel"));
    bar->addWidget(cancelButton);
    m_save = QuillmoorButton::action(editorText("Save"), true, false, bar);
    m_save->setObjectName(QStringLiteral("actionEditor.save"));
    bar->addWidget(m_save);
    layout->addWidget(bar);

    // The signal activated comes only from a choice by the user, so refresh() selecting an item
    // does not land here. The kind is read from the item's data, so the order of the entries does
    // not matter.
    connect(m_kind, &QComboBox::activated, this,
            [this](int index) { chooseKind(static_cast<CustomAction::Kind>(m_kind->itemData(index).toInt())); });
    // Name and target each refresh the form because Save depends on both being filled in.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_draft.title = value;
        refresh();
    });
    connect(m_target, &QLineEdit::textEdited, this, [this](const QString& value) {
        m_draft.target = value;
        refresh();
    });
    // The symbol and the confirmation affect neither validity nor any derived text, so they need
    // no refresh.
    connect(m_symbol, &QLineEdit::textEdited, this, [this](const QString& value) { m_draft.symbol = value; });
    connect(m_confirm, &QAbstractButton::clicked, this, [this](bool on) { m_draft.confirm = on; });
    connect(m_delete, &QAbstractButton::clicked, this, &ActionEditor::remove);
    connect(cancelButton, &QAbstractButton::clicked, this, &ActionEditor::cancel);
    connect(m_save, &QAbstractButton::clicked, this, &ActionEditor::save);
    // The list can change while the form is open, and the heading and the Delete button depend on
    // whether the draft's id is in it.
    connect(&m_actions, &CustomActionsController::changed, this, &ActionEditor::refresh);

    // Must follow the creation of all the widgets, since findChildren returns only those that
    // exist by now.
    if (m_diagnostic) {
        // Renders only: no pointer, no focus.
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            child->setFocusPolicy(Qt::NoFocus);
        }
    } else {
        m_name->setFocus(Qt::OtherFocusReason);
    }
    refresh();
}

// The rule for saving: a kind that runs here, plus a name and a target that are not blank. A name
// of two spaces fails; an empty symbol passes.
bool ActionEditor::valid() const {
    return CustomAction::runsHere(m_draft.kind) && !blank(m_draft.title) && !blank(m_draft.target);
}

// A draft counts as existing when its id is in the controller's list. This is looked up on each
// call, so an action removed elsewhere turns the form back into one for a new action.
bool ActionEditor::editing() const {
    for (const CustomAction& action : m_actions.list())
        if (action.id == m_draft.id)
            return true;
    return false;
}

QString ActionEditor::heading() const {
    return editing() ? editorText("Edit action") : editorText("New action");
}

QString ActionEditor::targetExample(CustomAction::Kind kind) {
    switch (kind) {
    case CustomAction::Kind::shortcut:
        return editorText("Shortcut name");
    case CustomAction::Kind::open:
        //: Placeholder. Translate only “or”.
        return editorText("~/Documents/plan.pdf or https://…");
    case CustomAction::Kind::shell:
        return QStringLiteral("xdg-open ~/Projects");
    }
    // Reached only for a value outside the listed kinds, which then gets an empty placeholder.
    return {};
}

// Switches the draft to another kind and resets what depends on it. Choosing the current kind
// again returns early, so a symbol or confirmation the user has set is not lost.
void ActionEditor::chooseKind(CustomAction::Kind kind) {
    if (kind == m_draft.kind)
        return;
    m_draft.kind = kind;
    // The symbol and the confirmation follow the kind; name and target stay.
    m_draft.symbol = defaultSymbol(kind);
    // Only shell commands start with the question switched on: going from shell to open turns it
    // off, and going back turns it on. The user can still change it afterwards.
    m_draft.confirm = kind == CustomAction::Kind::shell;
    m_symbol->setText(m_draft.symbol);
    {
        // setChecked does not emit clicked, so the handler that writes the confirmation to the
        // draft does not run again.
        m_confirm->setChecked(m_draft.confirm);
    }
    refresh();
}

// Brings the widgets that depend on the draft, the list or the error up to date. It does not write
// the name, target or symbol fields, so it is fine to run during typing without moving the cursor.
void ActionEditor::refresh() {
    m_heading->setText(heading());
    {
        // Keeps the selection made by code from being announced as a change of the box.
        const QSignalBlocker quiet(m_kind);
        m_kind->setCurrentIndex(m_kind->findData(static_cast<int>(m_draft.kind)));
    }
    m_unavailable->setVisible(!CustomAction::runsHere(m_draft.kind));
    const QString prompt = targetPrompt(m_draft.kind);
    m_targetLabel->setText(prompt);
    m_target->setAccessibleName(prompt);
    m_target->setPlaceholderText(targetExample(m_draft.kind));
    // One field serves all kinds, so the font has to be set in both branches, or a command's
    // fixed-width font would remain after switching away. The style hint picks a fixed-width
    // substitute where the named family is not installed.
    if (m_draft.kind == CustomAction::Kind::shell) {
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(13);
        m_target->setFont(mono);
    } else {
        m_target->setFont(QuillmoorTheme::font(QuillmoorTheme::Font::body));
    }
    m_warning->setVisible(m_draft.kind == CustomAction::Kind::shell);
    // The row exists from the start and is only shown when there is an error, so it takes no room
    // otherwise.
    m_errorLine->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    m_delete->setVisible(editing());
    m_save->setEnabled(valid());
}

// Hands the draft to the controller. The checks are repeated because Return calls this directly,
// even when the Save button is disabled.
void ActionEditor::save() {
    if (m_diagnostic || !valid())
        return;
    const auto saved = m_actions.save(m_draft);
    if (saved) {
        // The draft is stored by now, so cancel() serves only to close the form.
        cancel();
        return;
    }
    // Kept until a later save succeeds or fails differently.
    m_error = description(saved.error());
    refresh();
}

// Deletes at once, without asking, and closes. The button is shown only while the action is in the
// list.
void ActionEditor::remove() {
    if (m_diagnostic)
        return;
    m_actions.remove(m_draft);
    cancel();
}

// Closes through the caller's function and discards nothing else. What that function does with the
// form is up to the caller, so the methods here touch no member after calling this.
void ActionEditor::cancel() {
    if (m_close)
        m_close();
}

// Line edits pass Return and Escape on to their parent, so both keys work from the text fields
// too. Modifiers are not looked at: Ctrl+Return saves as well.
void ActionEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fills the whole form with the canvas colour; the child widgets are painted on top afterwards.
void ActionEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QuillmoorTheme::canvas());
}

}  // namespace quillmoor

#include "moc_action_editor.cpp"
