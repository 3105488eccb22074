/*
 * Builds a settings group that lists the user's custom actions as rows of buttons, with a note for
 * the empty list and a button to add one. Data flows one way: the controller's changed signal runs
 * rebuild(), which discards the rows and makes new ones from shown(). Clicks go back into the
 * controller or open the single editor sheet, which asks to be closed through a callback.
 * Diagnostic mode is tested when a button is clicked, so the rows look the same with or without
 * it.
 */
#include "app/views/palette/palette_settings_group.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/palette/custom_actions_controller.h"
#include "app/ui/retired_widgets.h"
#include "app/ui/settings_notes.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/sheet_placement.h"

namespace quillmoor {

using SettingsNotes::text;

PaletteSettingsGroup::PaletteSettingsGroup(CustomActionsController& actions, bool diagnostic,
                                           std::optional<QList<CustomAction>> fixtureActions, QWidget* parent)
    : QuillmoorSettingsGroup(text("Your actions"), SettingsNotes::column(10), parent),
      m_actions(actions),
      m_diagnostic(diagnostic),
      m_fixture(std::move(fixtureActions)) {
    setObjectName(QStringLiteral("settings.actions"));
    QWidget* body = content();
    // The cast is unchecked: content() has to carry a QVBoxLayout, as the column given to the base
    // class is expected to.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    m_note = SettingsNotes::note(text("Add an app, file, link or command and it appears in the notch’s ⋯ menu and "
                                      "in search. For example, run a script that mounts a network drive, or open a "
                                      "project folder."),
                                 body);
    layout->addWidget(m_note);
    // The rows get a widget and layout of their own, so rebuild() can empty that layout without
    // touching the note or the add button.
    auto* rows = new QWidget(body);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(rows);
    m_add = QuillmoorButton::action(text("Add action…"), true, false, body);
    m_add->setObjectName(QStringLiteral("settings.actions.add"));
    layout->addWidget(m_add, 0, Qt::AlignLeft);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // A blank action of a kind that runs here; works in diagnostic mode too.
        openEditor(CustomAction::make(QUuid::createUuid(), QString(), std::nullopt, CustomAction::Kind::open,
                                      QString(), false));
    });
    // rebuild() uses the note, the row layout and the add button, so it may run only once all
    // three exist. The direct call fills the page before the first change arrives.
    connect(&m_actions, &CustomActionsController::changed, this, &PaletteSettingsGroup::rebuild);
    rebuild();
}

// The sheet's parent is the window, not this group, so it would outlive the group and call back
// into a destroyed object. The QPointer is null if the sheet has already gone, and deleting null
// does nothing.
PaletteSettingsGroup::~PaletteSettingsGroup() {
    delete m_editor.data();
}

QList<CustomAction> PaletteSettingsGroup::sampleActions() {
    return {CustomAction::make(QUuid::createUuid(), QStringLiteral("Open daily workspace"), std::nullopt,
                               CustomAction::Kind::shell, QStringLiteral("xdg-open ~/Projects")),
            CustomAction::make(QUuid::createUuid(), QStringLiteral("Project notes"), std::nullopt,
                               CustomAction::Kind::open, QStringLiteral("~/Documents/plan.pdf"))};
}

// A fixture wins even when it is an empty list, which then shows the empty page instead of the
// stored actions.
QList<CustomAction> PaletteSettingsGroup::shown() const {
    return m_fixture ? *m_fixture : m_actions.list();
}

// An unknown id yields four null pointers. The buttons belong to the current rows, so fetch them
// again after a rebuild.
PaletteSettingsGroup::RowButtons PaletteSettingsGroup::rowButtons(const QUuid& id) const {
    return m_buttons.value(id);
}

void PaletteSettingsGroup::rebuild() {
    // A click on a row's arrow can lead back here through the changed signal while that button is
    // still handling the click, so the old rows are retired, not deleted on the spot.
    retireLayoutItems(m_rows);
    m_buttons.clear();
    const QList<CustomAction> list = shown();
    m_note->setVisible(list.isEmpty());
    // With a maximum of 24, the button works at 23 actions and is disabled at 24.
    m_add->setEnabled(list.size() < CustomAction::maximumCount);
    for (const CustomAction& action : list) {
        // Created without a parent; adding it to the row layout at the end of the loop hands it to
        // the rows widget.
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setFixedWidth(22);
        icon->setAlignment(Qt::AlignCenter);
        const QString symbol = action.symbol.isEmpty() ? defaultSymbol(action.kind) : action.symbol;
        icon->setPixmap(QPixmap::fromImage(
            QuillmoorSymbols::image(symbol, 16, QuillmoorTheme::secondary(), row->devicePixelRatioF())));
        layout->addWidget(icon);
        QWidget* words = SettingsNotes::column(2, row);
        // Shown as the user wrote them, not looked up.
        words->layout()->addWidget(
            SettingsNotes::label(action.title, QuillmoorTheme::Font::headline, QuillmoorTheme::text(), words));
        QLabel* detail = SettingsNotes::note(action.detail(), words);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // At most two lines.
        detail->setMaximumHeight(2 * QFontMetrics(detail->font()).lineSpacing());
        words->layout()->addWidget(detail);
        layout->addWidget(words, 1);
        RowButtons buttons;
        buttons.up = QuillmoorButton::icon(QStringLiteral("chevron.up"), 24, row);
        //: Accessibility label; %1 is the action's name.
        buttons.up->setAccessibleName(text("Move %1 up").arg(action.title));
        // Ends are found by id: of three actions the first can only go down and the last only up,
        // and a lone action has both arrows disabled.
        buttons.up->setEnabled(list.first().id != action.id);
        buttons.down = QuillmoorButton::icon(QStringLiteral("chevron.down"), 24, row);
        //: Accessibility label; %1 is the action's name.
        buttons.down->setAccessibleName(text("Move %1 down").arg(action.title));
        buttons.down->setEnabled(list.last().id != action.id);
        buttons.edit = QuillmoorButton::action(text("Edit"), false, false, row);
        //: Accessibility label; %1 is the action's name.
        buttons.edit->setAccessibleName(text("Edit %1").arg(action.title));
        buttons.run = QuillmoorButton::action(text("Run"), false, false, row);
        //: Accessibility label; %1 is the action's name.
        buttons.run->setAccessibleName(text("Run %1").arg(action.title));
        // A stored action this system cannot run stays readable, but offers no run.
        buttons.run->setEnabled(CustomAction::runsHere(action.kind));
        for (QuillmoorButton* button : {buttons.up, buttons.down, buttons.edit, buttons.run})
            layout->addWidget(button);
        // The handlers hold their own copy of the action because the list dies with this call. The
        // copy is as old as the row, and the next rebuild replaces both.
        connect(buttons.up, &QAbstractButton::clicked, this, [this, action] {
            if (!m_diagnostic)
                m_actions.move(action, -1);
        });
        connect(buttons.down, &QAbstractButton::clicked, this, [this, action] {
            if (!m_diagnostic)
                m_actions.move(action, 1);
        });
        connect(buttons.edit, &QAbstractButton::clicked, this, [this, action] { openEditor(action); });
        connect(buttons.run, &QAbstractButton::clicked, this, [this, action] {
            if (!m_diagnostic)
                m_actions.run(action);
        });
        m_buttons.insert(action.id, buttons);
        m_rows->addWidget(row);
    }
}

void PaletteSettingsGroup::openEditor(const CustomAction& action) {
    // One sheet at a time: a second request is dropped and leaves the open editor and its input
    // alone.
    if (m_editor)
        return;
    auto* editor = new ActionEditor(m_actions, action, m_diagnostic, [this] { closeEditor(); }, window());
    // The flags turn a child of the window into a window of its own, and are set before show()
    // because changing them hides a widget. Deleting on close also clears the QPointer, so a new
    // editor can open afterwards.
    editor->setWindowFlags(Qt::Sheet | Qt::Dialog);
    editor->setWindowModality(Qt::WindowModal);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    placeSheetOver(*editor, *window());
    editor->show();
}

void PaletteSettingsGroup::closeEditor() {
    if (ActionEditor* editor = m_editor.data()) {
        // Cleared before close(), so a nested call finds nothing to close. The deletion that
        // follows a close is deferred, which lets the editor's own callback return first.
        m_editor = nullptr;
        editor->close();
    }
}

}  // namespace quillmoor

#include "moc_palette_settings_group.cpp"
