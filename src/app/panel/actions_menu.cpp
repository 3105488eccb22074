#include "app/panel/actions_menu.h"

#include <QtCore/QCoreApplication>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/store/palette/module_palette_commands.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

QString viewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

NavigationActions::NavigationActions(QuillmoorStore& store, QWidget* parent) : QMenu(parent), m_store(store) {
    //: Submenu of the navigation bar's More menu.
    setTitle(viewText("Actions"));
    setObjectName(QStringLiteral("navigation-actions"));
    setAccessibleName(viewText("Actions"));
    menuAction()->setObjectName(QStringLiteral("navigation-actions"));
    // Read again whenever it opens, so every entry follows the state of that moment.
    connect(this, &QMenu::aboutToShow, this, &NavigationActions::rebuild);
    rebuild();
}

void NavigationActions::moveSelected(QuillmoorStore& store, int step) {
    ModuleCenter& modules = store.modules();
    QuillmoorModuleSettings settings = modules.settings();
    settings.moveNavigation(modules.selected(), step);
    modules.setSettings(std::move(settings));
}

void NavigationActions::rebuild() {
    clear();
    QuillmoorStore& store = m_store;
    QPointer<QuillmoorStore> owner(&store);
    // Every press goes through the store while it still exists.
    auto act = [this, owner](const QString& text, std::function<void(QuillmoorStore&)> press) {
        QAction* action = addAction(text);
        connect(action, &QAction::triggered, this, [owner, press = std::move(press)] {
            if (owner)
                press(*owner);
        });
        return action;
    };
    ModuleCenter& modules = store.modules();

    if (store.demoMode()) {
        //: Section and entry of the Actions menu while demo mode is on.
        addSection(viewText("Demo"));
        act(viewText("Leave demo"), [](QuillmoorStore& s) { s.leaveDemo(); });
    }

    //: Section of the Actions menu.
    addSection(viewText("Open"));
    act(viewText("Open waiting request"), [](QuillmoorStore& s) { s.openPanel(std::nullopt, true, false); });
    act(viewText("Machines"), [](QuillmoorStore& s) { s.showDetail(QuillmoorDetail::machines()); });
    act(viewText("Signals"), [](QuillmoorStore& s) { s.showDetail(QuillmoorDetail::signals()); });
    act(viewText("Music controls"), [](QuillmoorStore& s) { s.showDetail(QuillmoorDetail::music()); });
    act(viewText("This week"), [](QuillmoorStore& s) { s.showDetail(QuillmoorDetail::recap()); });
    act(viewText("Voice to prompt"), [](QuillmoorStore& s) { s.showVoicePrompt(); });
    act(viewText("Free up space"), [](QuillmoorStore& s) { s.openMacDiskCleanup(); });

    //: Section of the Actions menu.
    addSection(viewText("Commands"));
    act(store.screenRecording().actionTitle(), [](QuillmoorStore& s) { s.toggleScreenRecording(); });
    act(viewText("Pick a color"), [](QuillmoorStore& s) { ModulePaletteCommands::run(QStringLiteral("tool:color"), s); });
    act(viewText("Keep awake for 1 hour"),
        [](QuillmoorStore& s) { s.modules().startKeepAwake(KeepAwakeDuration::oneHour); });
    act(viewText("Keep awake for 2 hours"),
        [](QuillmoorStore& s) { s.modules().startKeepAwake(KeepAwakeDuration::twoHours); });
    act(viewText("Keep awake until turned off"),
        [](QuillmoorStore& s) { s.modules().startKeepAwake(KeepAwakeDuration::untilOff); });
    if (modules.keepAwake().active()) {
        act(viewText("Let this computer sleep"), [](QuillmoorStore& s) {
            s.modules().keepAwake().release();
            s.modules().keepAwake().clearActive();
        });
    }

    CustomActionsController& custom = modules.actions();
    if (!store.curtainPolicy().hides(CurtainPane::palette) && !custom.list().isEmpty()) {
        //: Section of the Actions menu with the user's own actions.
        addSection(viewText("Your actions"));
        for (const CustomAction& entry : custom.list()) {
            QAction* action = act(entry.title, [entry](QuillmoorStore& s) { s.modules().actions().run(entry); });
            action->setObjectName(entry.id.toString(QUuid::WithoutBraces));
            // A running action shows, but cannot be pressed until it has finished; one this
            // system cannot run shows, but cannot be pressed at all.
            action->setEnabled(CustomAction::runsHere(entry.kind) && !custom.running().contains(entry.id));
        }
    }

    //: Section of the Actions menu.
    addSection(viewText("Arrange functions"));
    act(viewText("Move selected function up"), [](QuillmoorStore& s) { moveSelected(s, -1); });
    act(viewText("Move selected function down"), [](QuillmoorStore& s) { moveSelected(s, +1); });
}

QStringList NavigationActions::sections() const {
    QStringList names;
    for (QAction* action : actions()) {
        if (action->isSeparator())
            names.append(action->text());
    }
    return names;
}

QList<QAction*> NavigationActions::entries(const QString& section) const {
    QList<QAction*> found;
    bool inside = false;
    for (QAction* action : actions()) {
        if (action->isSeparator()) {
            inside = action->text() == section;
            continue;
        }
        if (inside)
            found.append(action);
    }
    return found;
}

}  // namespace quillmoor

#include "moc_actions_menu.cpp"
