/*
 * Builds the settings card where the user chooses what Quillmoor reads: this computer, a machine
 * over SSH, or demo activity. User edits flow out into the settings window's pending values, while
 * one closure, follow, flows the other way and refreshes what the card shows after a change in the
 * store, the share monitor or those pending values. The closure also handles the privacy curtain,
 * swapping the destination and the problem line for bars while a call or share hides the pane.
 */
#include "app/views/sources/sources_settings_group.h"

#include <memory>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/views/settings/settings_window.h"
#include "app/controllers/sources/live_sources.h"
#include "app/views/sources/source_view_parts.h"
#include "app/views/sources/this_mac_source_row.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/view_environment.h"

namespace quillmoor::SourcesSettingsGroup {

using SettingsNotes::note;
using SettingsNotes::text;

namespace {

// A plain child QWidget paints no background by default, so the line needs autoFillBackground as
// well as the palette colour to be visible.
QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QuillmoorTheme::line());
    line->setPalette(palette);
    return line;
}

}  // namespace

QWidget* liveConnection(SettingsWindow& window) {
    QuillmoorStore& store = *window.store();
    QWidget* body = SettingsNotes::column(10);
    // The cast is unchecked and relies on SettingsNotes::column giving its widget a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(body->layout());
    // The window is not part of the panel: the card carries the curtain itself.
    auto* context = new ViewContext(body);
    // Filled in before it is attached, so whatever looks up the context through the body finds the
    // store's policy from the start.
    context->setCurtain(store.curtainPolicy());
    context->setRevealCurtainPane(store.revealCurtainPane());
    ViewContext::attach(body, context);
    const PaneCurtain curtain(body, CurtainPane::connections);

    curtain.addNotice(layout);
    // Bound to the pending value: nothing reaches the store before Connect.
    auto* thisMac = new ThisMacSourceRow(window.pendingThisMac(), body);
    thisMac->setInput(ThisMacRowInput::read(store));
    layout->addWidget(thisMac);
    layout->addWidget(
        SettingsNotes::label(text("Add a machine over SSH (optional)"), QuillmoorTheme::Font::caption,
                             QuillmoorTheme::secondary(), body));
    // Bar and field are both in the column for good; follow shows exactly one of them at a time.
    auto* bar = new CurtainBar(Curtain::placeholder(), body);
    bar->setObjectName(QString::fromLatin1(kMachineBar));
    layout->addWidget(bar, 0, Qt::AlignLeft);
    auto* field = new QLineEdit(window.pendingDestination(), body);
    field->setObjectName(QString::fromLatin1(kMachineField));
    //: Settings field for the SSH machine.
    field->setAccessibleName(text("SSH machine"));
    field->setPlaceholderText(text("my-server or user@hostname"));
    field->setAccessibleDescription(text("An existing SSH host alias, or user at hostname"));
    styleSettingsField(field);
    layout->addWidget(field);
    // A lasting holder keeps the problem line's place between field and note while follow swaps
    // its content. It is hidden when it holds nothing, since an empty visible widget would still
    // cost the column's spacing.
    auto* failing = new QWidget(body);
    failing->setObjectName(QString::fromLatin1(kMachineProblem));
    auto* failingLayout = new QVBoxLayout(failing);
    failingLayout->setContentsMargins(0, 0, 0, 0);
    failing->hide();
    layout->addWidget(failing);
    layout->addWidget(note(text("Quillmoor uses your existing SSH keys. No password is saved here."), body));
    layout->addWidget(divider(body));
    auto* demoColumn = SettingsNotes::column(5, body);
    auto* demo = new QuillmoorSwitch(text("Demo mode"), window.pendingDemoMode(), demoColumn);
    demo->setObjectName(QString::fromLatin1(kDemoSwitch));
    demoColumn->layout()->addWidget(demo);
    demoColumn->layout()->addWidget(note(text("Sample activity stays separate from your live history."), demoColumn));
    static_cast<QVBoxLayout*>(demoColumn->layout())->setAlignment(demo, Qt::AlignLeft);
    layout->addWidget(demoColumn);

    // Edits go to the window's pending values; Return in the field reaches the window,
    // which connects when the values are valid.
    QObject::connect(field, &QLineEdit::textEdited, &window, &SettingsWindow::setPendingDestination);
    QObject::connect(thisMac, &ThisMacSourceRow::toggled, &window, &SettingsWindow::setPendingThisMac);
    // clicked is not emitted by setChecked, so when follow corrects the switch the value is not
    // sent back to the window as an edit.
    QObject::connect(demo, &QAbstractButton::clicked, &window, &SettingsWindow::setPendingDemoMode);
    // A request that comes while the bar stands in for the field is dropped, not kept for later.
    QObject::connect(&window, &SettingsWindow::hostFocusRequested, field, [field] {
        if (field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
    // What the failing line shows now: the text, or the curtain's bar for it.
    auto failingShown = std::make_shared<std::optional<QString>>();
    // Each connection below holds its own copy of this closure. The shared pointer lets all copies
    // compare with the same last shown value; an optional captured by value could not be shared
    // between them.
    const auto follow = [&store, &window, context, curtain, thisMac, field, bar, demo, failing, failingLayout,
                         failingShown] {
        context->setCurtain(store.curtainPolicy());
        thisMac->setInput(ThisMacRowInput::read(store));
        // While a call or share hides this pane, a bar stands in for the destination.
        const bool hidden = curtain.hides();
        bar->setVisible(hidden);
        field->setVisible(!hidden);
        const std::optional<QString> problem = failingSourceText(store);
        // A bare QString marks a problem behind the curtain. A new wording then leaves the bar
        // alone, while the end of the share changes the value from the marker to the text and so
        // builds the label.
        const std::optional<QString> shown = problem && hidden ? std::optional<QString>(QString()) : problem;
        if (shown != *failingShown) {
            *failingShown = shown;
            // takeAt hands over only the layout item, which has to be deleted here. The widget
            // still belongs to its parent and goes once control is back in the event loop.
            while (QLayoutItem* item = failingLayout->takeAt(0)) {
                if (QWidget* widget = item->widget())
                    widget->deleteLater();
                delete item;
            }
            if (shown && hidden) {
                failingLayout->addWidget(new CurtainBar(Curtain::placeholder(), failing), 0, Qt::AlignLeft);
            } else if (shown) {
                QLabel* label = themedLabel(*shown, QuillmoorTheme::Font::caption, QuillmoorTheme::secondary(), true);
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
                failingLayout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), label, failing));
            }
            failing->setVisible(shown.has_value());
        }
        // Demo mode greys out both live inputs without clearing what was entered in them.
        const bool demoOn = window.pendingDemoMode();
        thisMac->setEnabled(!demoOn);
        field->setEnabled(!demoOn);
        if (demo->isChecked() != demoOn) {
            demo->setChecked(demoOn);
        }
    };
    // The signals report only later changes, so without this first run bar and field would both be
    // visible.
    follow();
    // With the body as context, Qt cuts the connections when it is destroyed, before the captured
    // widget pointers could be used again.
    QObject::connect(&store, &QuillmoorStore::changed, body, follow);
    QObject::connect(&store.curtain(), &ShareStateMonitor::changed, body, follow);
    QObject::connect(&window, &SettingsWindow::pendingChanged, body, follow);
    auto* group = new QuillmoorSettingsGroup(text("Live connection"), body);
    group->setObjectName(QStringLiteral("settings.liveConnection"));
    return group;
}

}  // namespace quillmoor::SourcesSettingsGroup
