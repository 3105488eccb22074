/*
 * Drives a real panel on a sample store and throws at the first broken rule of function
 * navigation: the icon row, the More menu, shortcuts, selection marks, the back path and swipes.
 * check() opens Notes, sends a run of session snapshots through the store while the editor has
 * focus, and then calls the NavigationRun steps in a fixed order. The steps share one store and
 * panel, so each starts from the module and sessions the one before left. Results are read from
 * the store and from the accessibility tree, with navPump between an action and a reading that
 * depends on queued work.
 */
#include "app/diagnostics/navigation_diagnostics.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtGui/QTextCursor>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include "app/diagnostics/diagnostic_accessibility.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/panel_sample_sessions.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/notes/notes_controller.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/panel/panel_key_input.h"
#include "app/panel/panel_swipes.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/json.h"

namespace quillmoor::NavigationDiagnostics {

namespace {

using namespace std::chrono_literals;
using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;
using NavModule = QuillmoorModuleID;

// The number check() answers. It is a constant and no requirement adds to it.
constexpr int kNavigationAssertions = 20;
// Limits handed to the accessibility walk behind navElements. An element the walk does not return
// counts as missing in navElement, so a much deeper or fuller panel needs larger values.
constexpr int kNavigationMaxDepth = 24;
constexpr int kNavigationElementLimit = 512;
constexpr auto kMoreMenuDeadline = 60s;  // only a hang reaches it
constexpr int kNavigationBadgeIterations = 100;
// check() finds the Notes editor by the opening words "Keep the draft", so the two texts have to
// change together.
const QString kNavigationDraft = QStringLiteral("Keep the draft, caret and focused editor.");
// Position 9 comes right after "Keep the ", inside the text. A caret reset to the start or moved
// to the end would therefore be noticed.
constexpr int kNavigationCaret = 9;
const QString kNavigationSeparator = QStringLiteral(" · ");

// Mac key codes of the stored key form.
constexpr quint16 kNavKeyBracketRight = 30;
constexpr quint16 kNavKeyBracketLeft = 33;
constexpr quint16 kNavKeyK = 40;
constexpr quint16 kNavKeyEscape = 53;

// Looks the text up in the "Quillmoor" context, so expected names follow an installed translation;
// without one the source text comes back.
QString navText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// A navigation step's focus, selection and presentation changes are queued work and
// animations; the settle delivers the one and ends the other.
void navPump() {
    ModuleDiagnostics::settleForPicture();
}

// One element of the app's own accessibility tree, with what the checks read of it.
struct NavElement {
    // The interface pointer is borrowed from Qt, which drops it with the object it describes. Look
    // elements up again after a step that may rebuild the row instead of keeping them.
    DiagnosticAccessibility entry;
    QAccessibleInterface* element = nullptr;

    // Elements without an object behind them answer an empty string, so a lookup by identifier
    // passes over them.
    QString identifier() const { return entry.object() ? entry.object()->objectName() : QString(); }
    QString name() const { return entry.name(); }
};

QList<NavElement> navElements(QObject* root) {
    QList<NavElement> found;
    for (const DiagnosticAccessibility& entry :
         DiagnosticAccessibility::elements(root, kNavigationMaxDepth, kNavigationElementLimit)) {
        // Entries whose interface is gone are left out, so callers may use `element` without a
        // null test.
        if (QAccessibleInterface* element = entry.element())
            found.append({entry, element});
    }
    return found;
}

// Gives the first match in walk order. With no match fail throws, so callers do not have to handle
// an empty result.
NavElement navElement(const QString& identifier, QObject* root) {
    for (const NavElement& element : navElements(root)) {
        if (element.identifier() == identifier)
            return element;
    }
    fail(QStringLiteral("Missing rendered accessibility control: ") + identifier + QLatin1Char('.'));
}

// The widget itself and every descendant, each parent before its children.
QList<QWidget*> navDescendants(QWidget* view) {
    // Children that are not widgets, such as layouts, are skipped together with whatever hangs
    // below them.
    QList<QWidget*> all{view};
    for (QObject* child : view->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            all.append(navDescendants(widget));
    }
    return all;
}

// Takes the first editor in parent-before-child order, or null if there is none. The callers have
// Notes as the current module and take the result for its editor.
QPlainTextEdit* firstTextView(QWidget* view) {
    for (QWidget* widget : navDescendants(view)) {
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget))
            return editor;
    }
    return nullptr;
}

// Focus inside the panel window: its focus widget, active or not.
bool makeFirstResponder(QWidget& panel, QWidget* widget) {
    if (!widget)
        return false;
    // A widget may refuse focus, so the panel is asked afterwards which widget has it.
    widget->setFocus(Qt::OtherFocusReason);
    return panel.focusWidget() == widget;
}

// The More control's value: the current module's title while it lives in the menu.
std::optional<QString> navMoreValue(const NavElement& more) {
    // The description serves when the value is empty. The optional returned is set in both cases,
    // and "no module named" shows as an empty string, which is what requireSelection compares
    // with.
    const QString value = more.element->text(QAccessible::Value);
    if (!value.isEmpty())
        return value;
    return more.element->text(QAccessible::Description);
}

PanelKey navKey(quint16 code, quint32 flags, const QString& characters) {
    PanelKey key;
    key.keyCode = code;
    key.flags = flags;
    key.characters = characters;
    return key;
}

QuillmoorModuleSettings navigationSettings(const QList<NavModule>& enabled) {
    return ModuleDiagnostics::checkModuleSettings(enabled);
}

// Puts module settings back on every way out.
struct RestoredSettings {
    // `saved` is initialised from `modules`, so the reference has to be declared first. Callers
    // pass only the reference. The destructor also runs when a requirement throws, so a failed
    // step does not leave its settings behind.
    ModuleCenter& modules;
    QuillmoorModuleSettings saved = modules.settings();
    ~RestoredSettings() { modules.setSettings(saved); }
};

// The steps of one run over objects that check() owns; it must not outlive them. `view` stays the
// same for the whole run, while widgets below it are searched for anew by the steps that need
// them.
struct NavigationRun {
    QuillmoorStore& store;
    NotchPanel& controller;
    QWidget& panel;
    QWidget* view;

    ModuleCenter& modules() { return store.modules(); }

    void checkNamedNavigation(const QList<NavModule>& primary) {
        const NavElement group = navElement(QStringLiteral("function-navigation"), view);
        require(group.name() == navText("Function navigation"),
                QStringLiteral("The navigation group must retain its spoken name."));
        QStringList tabs;
        for (const NavElement& element : navElements(view)) {
            // Tabs are collected by identifier prefix in walk order and compared as a whole list,
            // so a missing, an extra or a swapped tab fails alike.
            if (element.identifier().startsWith(QStringLiteral("navigation-tab-")))
                tabs.append(element.identifier());
        }
        QStringList expected;
        for (NavModule module : primary)
            expected.append(QStringLiteral("navigation-tab-") + toRaw(module));
        require(tabs == expected, QStringLiteral("The icon row must expose the enabled primary functions in order."));
        for (NavModule module : primary) {
            // A tab that exists but was not laid out has an empty rectangle, so the size is tested
            // along with name, role and enabled state.
            const NavElement tab = navElement(QStringLiteral("navigation-tab-") + toRaw(module), view);
            require(tab.name() == title(module) && tab.element->role() == QAccessible::Button &&
                        !tab.element->rect().isEmpty() && !tab.element->state().disabled,
                    QStringLiteral("Every rendered icon tab must expose its full name and an enabled button action."));
        }
        const NavElement more = navElement(QStringLiteral("navigation-more"), view);
        require(more.name() == navText("More functions") && !more.element->state().disabled,
                QStringLiteral("Overflow functions must have a named, accessible More menu alongside the editor."));
    }

    // Opens the real More menu and runs the check on it while it is open.
    void withMoreMenu(const std::function<void(QMenu&)>& check) {
        // The button must have both a menu and the spoken name, so another tool button with a menu
        // is not taken for it.
        QToolButton* button = nullptr;
        for (QWidget* widget : navDescendants(view)) {
            auto* candidate = qobject_cast<QToolButton*>(widget);
            if (candidate && candidate->menu() && candidate->accessibleName() == navText("More functions")) {
                button = candidate;
                break;
            }
        }
        require(button != nullptr, QStringLiteral("The real named More menu control is missing."));

        // What the menu's opening hands back: empty until the check ran or the time ran out.
        struct MenuProbe {
            std::optional<std::exception_ptr> result;
            QPointer<QMenu> menu;
        };
        // Shared because the deadline timer can fire long after this function has returned; its
        // callback then still finds a valid probe with the result set.
        auto probe = std::make_shared<MenuProbe>();
        QMenu* menu = button->menu();
        const QMetaObject::Connection began = QObject::connect(menu, &QMenu::aboutToShow, menu, [probe, menu, check] {
            probe->menu = menu;
            // aboutToShow is sent before the menu is on screen, so the check is queued to run once
            // the opening is under way. If click() runs the menu's own event loop, the queued call
            // is delivered inside that loop.
            QMetaObject::invokeMethod(menu, [probe, check] {
                if (!probe->menu)
                    return;
                // Tracking ends first; the entries stay for the check.
                probe->menu->hide();
                try {
                    check(*probe->menu);
                    // Three cases share this field: unset means still waiting, a null exception
                    // pointer means the check passed, and a non-null one carries its failure.
                    probe->result = std::exception_ptr();
                } catch (...) {
                    // Exceptions must not travel through Qt's event delivery, so the failure is
                    // kept here and thrown again after the click has returned.
                    probe->result = std::current_exception();
                }
            }, Qt::QueuedConnection);
        });
        // timer: diagnostic (the real menu's native tracking, bounded)
        QTimer::singleShot(kMoreMenuDeadline, button, [probe, button] {
            if (probe->result)
                return;
            // Hiding the menu ends its event loop, so a click() that is still waiting in it can
            // return and report this failure.
            probe->result = std::make_exception_ptr(
                DiagnosticFailure(QStringLiteral("The real More menu did not complete native tracking.")));
            if (button->menu())
                button->menu()->hide();
        });
        button->click();
        // Covers a click that returned before the queued check ran. If the result is already set,
        // there is nothing left to wait for.
        ModuleDiagnostics::pumpUntil([&] { return probe->result.has_value(); }, kMoreMenuDeadline);
        // The menu outlives this call, so without the disconnect a later opening would run this
        // check again.
        QObject::disconnect(began);
        if (!probe->result)
            fail(QStringLiteral("The real More menu did not begin native tracking."));
        // A null pointer counts as false here, so a passed check falls through and returns
        // normally.
        if (*probe->result)
            std::rethrow_exception(*probe->result);
    }

    void checkMoreMenu() {
        withMoreMenu([this](QMenu& menu) {
            // Each module except the four in the icon row. The four are spelled out here and must
            // agree with the row check() passes to checkNamedNavigation.
            QList<NavModule> expected;
            for (NavModule module : kAllQuillmoorModules) {
                if (module != NavModule::inbox && module != NavModule::focus && module != NavModule::audio &&
                    module != NavModule::shelf)
                    expected.append(module);
            }
            QHash<QString, QAccessibleInterface*> entries;
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&menu);
            // With no interface for the menu the loop does not run, and the size comparison below
            // reports the failure.
            for (int i = 0; list && i < list->childCount(); ++i) {
                QAccessibleInterface* item = list->child(i);
                if (item && item->object() && item->object()->objectName().startsWith(QStringLiteral("navigation-menu-")))
                    entries.insert(item->object()->objectName(), item);
            }
            // Equal sizes here and a hit for each expected name below together prove that the menu
            // holds no entry beyond the expected ones.
            require(entries.size() == expected.size(),
                    QStringLiteral("More must expose every remaining function, including disabled functions."));
            for (NavModule module : expected) {
                QAccessibleInterface* item = entries.value(QStringLiteral("navigation-menu-") + toRaw(module));
                require(item != nullptr, QStringLiteral("A named overflow function is missing."));
                auto* action = qobject_cast<QAction*>(item->object());
                // The spoken name is a list joined by the separator: "<title> · Selected" splits
                // into the title and the word. Only the first part has to equal the title, so
                // further parts may follow.
                const QStringList parts = item->text(QAccessible::Name).split(kNavigationSeparator);
                require(parts.first() == title(module) && action && action->text().startsWith(title(module)) &&
                            action->isEnabled() && !item->state().disabled,
                        QStringLiteral("Each More entry must expose its full function name and remain selectable."));
                // Compares both ways: the current module must carry the word, and another module
                // must not.
                require(parts.contains(navText("Selected")) == (modules().selected() == module),
                        QStringLiteral("Overflow accessibility must announce the current function independently of "
                                       "its name."));
            }
            QAction* flights = nullptr;
            for (QAction* action : menu.actions()) {
                if (action->objectName() == QStringLiteral("navigation-menu-flights"))
                    flights = action;
            }
            require(flights != nullptr, QStringLiteral("The disabled Flights menu entry is missing."));
            // Triggers the action as a user's choice would. The effects are read after the menu is
            // done and navPump has delivered the queued work.
            flights->trigger();
        });
        navPump();
        const FlightsController& flights = modules().flights();
        const double now = store.environment().now();
        // A controller that is off is not asked for a reading. A default FlightsReading is used,
        // and the requirement below then expects its status to be disabled.
        const FlightsReading reading = flights.enabled() ? flights.reading().current(now) : FlightsReading();
        require(modules().selected() == NavModule::flights && !modules().settings().isEnabled(NavModule::flights) &&
                    reading.status == FlightsReading::Status::disabled,
                QStringLiteral("Activating Off Flights through More must not start its transport or speech."));
        // Back to Notes, because checkKeyboard and checkRouteMarker both start from it.
        store.selectModule(NavModule::notes);
        navPump();
    }

    // Keys go straight to the panel's key handler. check() lists Prompter right after Notes, so
    // "]" has to lead from Notes to Prompter and "[" back again.
    void checkKeyboard() {
        const PanelKey next = navKey(kNavKeyBracketRight, PanelKey::command | PanelKey::shift, QStringLiteral("]"));
        const PanelKey previous = navKey(kNavKeyBracketLeft, PanelKey::command | PanelKey::shift, QStringLiteral("["));
        QPlainTextEdit* editor = firstTextView(view);
        require(editor != nullptr && controller.keys() != nullptr,
                QStringLiteral("Could not create function-navigation keyboard events."));
        // Focus goes to the editor first, since the point is that the shortcut is taken even while
        // a text field could use the key.
        require(makeFirstResponder(panel, editor),
                QStringLiteral("Function shortcuts must work with the real Notes editor focused."));
        // The key is handled first and the selection read next in the same expression, with no
        // pump between them, so the module has to change before handleKey returns.
        require(controller.keys()->handleKey(next) && modules().selected() == NavModule::prompter,
                QStringLiteral("Ctrl+Shift+] must navigate from Notes to the next enabled function."));
        require(controller.keys()->handleKey(previous) && modules().selected() == NavModule::notes,
                QStringLiteral("Ctrl+Shift+[ must return to Notes through the configured function order."));
        navPump();
    }

    // The current module's tab is the one selected, and More names it only while it is
    // one of the menu's own.
    void requireSelection(std::optional<NavModule> current, const QList<NavModule>& primary) {
        // An empty `current` equals no module, so then each tab has to be unselected and More has
        // to be silent. That is the expectation while search or the catalogue is shown.
        for (NavModule module : primary) {
            const NavElement tab = navElement(QStringLiteral("navigation-tab-") + toRaw(module), view);
            require(bool(tab.element->state().selected) == (current == module),
                    QStringLiteral("The current icon tab must expose selection independently of its full name."));
        }
        const std::optional<QString> value = navMoreValue(navElement(QStringLiteral("navigation-more"), view));
        // Notes is outside the row, so More has to answer its title; Focus is in the row, so More
        // has to answer an empty string.
        const QString expected = current && !primary.contains(*current) ? title(*current) : QString();
        require(value == expected,
                QStringLiteral("More must identify the current overflow function only while its pane is active."));
    }

    void checkRouteMarker() {
        // Declared before the first change, so the order set below is undone at the end of this
        // step and on a failure.
        RestoredSettings restore{modules()};
        const QList<NavModule> before{NavModule::inbox, NavModule::focus, NavModule::audio, NavModule::shelf};
        requireSelection(NavModule::notes, before);
        QuillmoorModuleSettings rearranged = modules().settings();
        // The step of -20 is far longer than the row of four, yet Inbox is still expected first:
        // Shelf goes from fourth to second place, and Notes, moved the same way, is expected to
        // stay in More.
        rearranged.moveNavigation(NavModule::shelf, -20);
        modules().setSettings(rearranged);
        rearranged.moveNavigation(NavModule::notes, -20);
        modules().setSettings(rearranged);
        navPump();
        const QList<NavModule> row{NavModule::inbox, NavModule::shelf, NavModule::focus, NavModule::audio};
        checkNamedNavigation(row);
        // Searched for again, as the new settings may have rebuilt the pane.
        QPlainTextEdit* editor = firstTextView(view);
        require(editor != nullptr, QStringLiteral("The real Notes editor is missing after rearranging functions."));
        require(makeFirstResponder(panel, editor),
                QStringLiteral("The editor must accept focus alongside the rearranged icon row."));
        requireSelection(NavModule::notes, row);
        require(modules().selected() == NavModule::notes,
                QStringLiteral("Editor focus must not change the current function marker."));
        const NavElement focusTab = navElement(QStringLiteral("navigation-tab-focus"), view);
        QAccessibleActionInterface* actions = focusTab.element->actionInterface();
        // An element may have no action interface. The test covers that case, and the pointer is
        // used only after the requirement passed.
        const bool presses = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
        require(presses, QStringLiteral("A named icon tab must support accessible activation."));
        // Presses the tab the way assistive software does, without a mouse event.
        actions->doAction(QAccessibleActionInterface::pressAction());
        navPump();
        require(modules().selected() == NavModule::focus,
                QStringLiteral("Pressing the real Focus icon must activate Focus."));
        requireSelection(NavModule::focus, row);
        store.showPalette();
        navPump();
        requireSelection(std::nullopt, row);
        // Search is closed before the catalogue opens, so the second reading without a selection
        // belongs to the catalogue alone.
        store.setPaletteVisible(false);
        store.showCatalogue();
        navPump();
        requireSelection(std::nullopt, row);
        // Leaves Notes current, and shows that the mark in More comes back once a module's pane is
        // shown again.
        store.selectModule(NavModule::notes);
        navPump();
        requireSelection(NavModule::notes, row);
        require(panel.isVisible(), QStringLiteral("Navigation must retain the production panel."));
    }

    void checkGlobalKeys() {
        store.selectModule(NavModule::notes);
        navPump();
        QPlainTextEdit* editor = firstTextView(view);
        require(editor != nullptr && controller.keys() != nullptr,
                QStringLiteral("Could not find the Notes editor or create global keyboard events."));
        require(makeFirstResponder(panel, editor),
                QStringLiteral("Global shortcuts must work with the real Notes editor focused."));
        const PanelKey search = navKey(kNavKeyK, PanelKey::command, QStringLiteral("k"));
        // The same key is sent twice below. The first Escape closes search and must leave the
        // panel open; the second finds nothing to go back to and collapses it.
        const PanelKey escape = navKey(kNavKeyEscape, 0, QString(QChar(27)));
        require(controller.keys()->handleKey(search) && store.paletteVisible(),
                QStringLiteral("Ctrl+K with editor focus must open global search."));
        require(controller.keys()->handleKey(escape) && !store.paletteVisible() && store.expanded(),
                QStringLiteral("Escape must dismiss search through the production back action."));
        require(controller.keys()->handleKey(escape) && !store.expanded(),
                QStringLiteral("Escape with no back destination must collapse the panel."));
        // The last Escape collapsed the panel, so it is opened again for the next step, without
        // naming a module.
        store.openPanel(std::nullopt, false, false);
        navPump();
    }

    void checkRetainedThread() {
        require(store.snapshot() && !store.snapshot()->codex.threads.isEmpty(),
                QStringLiteral("The session fixture is missing."));
        // A copy, because the snapshot it comes from is replaced by the receive calls below while
        // the ID is still needed.
        const CodexThread first = store.snapshot()->codex.threads.first();
        store.showDetail(QuillmoorDetail::machines());
        const std::optional<QuillmoorDetail> parent = store.detail();
        // Machines is opened first and handed over as the parent, so the thread's detail has a way
        // back that can be compared later.
        store.showDetail(QuillmoorDetail::thread(first.id), parent);
        // Detail and history are copied as values here, to be compared after the warming, the
        // reopening and both new snapshots.
        const std::optional<QuillmoorDetail> detail = store.detail();
        const QList<QuillmoorDetail> history = store.detailHistory();
        modules().setPanelWarming(true);
        modules().setPanelWarming(false);
        store.openPanel(std::nullopt, false, false);

        // The same sessions in the opposite order.
        const double now = store.environment().now();
        const Snapshot sample =
            PanelSampleSessions::snapshot({ThreadState::waiting, ThreadState::working}, false, now);
        // The snapshot goes through its own JSON form and only the thread list is turned round, so
        // [a, b] becomes [b, a] and the rest stays as it was. A selection kept by position would
        // now give the other thread.
        QJsonObject object = QJsonDocument::fromJson(sample.encode()).object();
        QJsonObject codex = object.value(QStringLiteral("codex")).toObject();
        QJsonArray threads = codex.value(QStringLiteral("threads")).toArray();
        QJsonArray reversed;
        for (qsizetype i = threads.size() - 1; i >= 0; --i)
            reversed.append(threads.at(i));
        codex.insert(QStringLiteral("threads"), reversed);
        object.insert(QStringLiteral("codex"), codex);
        const auto reordered = Snapshot::decode(QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (!reordered)
            fail(describe(reordered.error()));
        store.receive(*reordered, std::nullopt);
        require(store.selectedThread() && store.selectedThread()->id == first.id,
                QStringLiteral("Reordering sessions must retain the chosen semantic identity."));
        // An empty session list takes the chosen thread away. The selection has to become empty,
        // while the detail and its back path stay as they were.
        store.receive(PanelSampleSessions::snapshot({}, false, now), std::nullopt);
        require(!store.selectedThread(),
                QStringLiteral("A missing selected session must become unavailable without choosing another."));
        require(store.detail() == detail && store.detailHistory() == history,
                QStringLiteral("A specific session and its back path must survive receive, prewarming and expanded "
                               "refocus."));
        // The thread's detail is still set when the panel collapses. Opening from the crown
        // therefore has to clear detail and history itself and land on Inbox.
        store.collapse();
        controller.finishCollapse();
        store.openFromCrown();
        require(modules().selected() == NavModule::inbox && !store.detail() && store.detailHistory().isEmpty(),
                QStringLiteral("Clicking the crown when a thread was open must return to agents."));
    }

    void checkSwipeRoutes() {
        RestoredSettings restore{modules()};
        QuillmoorModuleSettings swipe = navigationSettings({NavModule::inbox, NavModule::notes, NavModule::focus});
        modules().setSettings(swipe);
        // Read back from the module center, so the move is applied to the settings it holds now.
        swipe = modules().settings();
        // Puts Notes ahead of Focus but behind Inbox. In the order Inbox, Notes, Focus the swipes
        // below run: -1 stays on Inbox, 1 to Notes, 1 to Focus, 1 stays on Focus, -1 to Notes.
        swipe.moveNavigation(NavModule::notes, -20);
        modules().setSettings(swipe);
        PanelSwipes* swipes = controller.swipes();
        require(swipes != nullptr, QStringLiteral("Swipe host is missing."));
        store.selectModule(NavModule::inbox);
        swipes->navigateBySwipe(-1);
        require(modules().selected() == NavModule::inbox,
                QStringLiteral("Backward swipe at the first function must not wrap."));
        // Taken before the swipe. A different value afterwards shows that the swipe went through
        // the store's navigation and did not merely change the selected module.
        const QUuid intent = store.navigationIntent();
        swipes->navigateBySwipe(1);
        navPump();
        require(modules().selected() == NavModule::notes && store.navigationIntent() != intent,
                QStringLiteral("Swipe must follow configured order through the store's explicit navigation intent."));
        swipes->navigateBySwipe(1);
        navPump();
        require(modules().selected() == NavModule::focus, QStringLiteral("Swipe must skip disabled functions."));
        swipes->navigateBySwipe(1);
        require(modules().selected() == NavModule::focus,
                QStringLiteral("Forward swipe at the last enabled function must not wrap."));
        swipes->navigateBySwipe(-1);
        navPump();
        // The draft was set in check() before the panel existed, so it has to have come through
        // the earlier steps as well as these swipes.
        require(modules().selected() == NavModule::notes && modules().notes().draft() == kNavigationDraft,
                QStringLiteral("Backward swipe must retain the Notes draft and return through the configured "
                               "navigation route."));

        require(view != nullptr, QStringLiteral("Swipe host is missing."));
        auto slider = std::make_unique<QSlider>(Qt::Horizontal, view);
        slider->setRange(0, 100);
        slider->setValue(50);
        slider->setGeometry(4, 4, 100, 24);
        slider->show();
        // The point (30, 12) lies inside the slider's 100 by 24 area and is mapped to panel
        // coordinates before the swipe host is asked about it.
        const QPoint point = slider->mapTo(&panel, QPoint(30, 12));
        const bool owns = swipes->swipeControlOwns(point);
        // Removes the slider from the view once the answer is stored. The view is its parent, and
        // deleting a child takes it off the parent's list, so it is not deleted twice.
        slider.reset();
        require(owns, QStringLiteral("A real native slider must retain horizontal input ownership."));
    }
};

}  // namespace

int check(const std::function<void(QuillmoorStore&)>& arrange) {
    QuillmoorStore store(true);
    PanelSampleSessions::prepare(store, {ThreadState::working}, false);
    ModuleCenter& modules = store.modules();
    modules.setSettings(navigationSettings({NavModule::inbox, NavModule::today, NavModule::focus, NavModule::sounds,
                                            NavModule::audio, NavModule::devices, NavModule::clipboard,
                                            NavModule::shelf, NavModule::notes, NavModule::prompter,
                                            NavModule::weather}));
    // Module and draft are set before the panel is built, so the editor is first created with the
    // draft to show.
    store.selectModule(NavModule::notes);
    modules.notes().setDraft(kNavigationDraft);

    NotchPanel controller(&store);
    QWidget* panel = controller.panel();
    QWidget* view = controller.view();
    require(panel != nullptr && view != nullptr, QStringLiteral("The production host is missing."));
    panel->setGeometry(0, 0, int(NotchPanel::panelWidth), int(store.panelFit().cap()));

    int openings = 0;
    // Set before the first openPanel, because the count checked below includes that opening. The
    // hook also does the presentation, so replacing it with a bare counter would leave the panel
    // unpresented.
    store.onPanelOpen = [&](bool wasCollapsed) {
        ++openings;
        controller.presentOpenedPanel(wasCollapsed);
    };
    // Every way out drops the hook (it holds the controller), hides the panel and stops
    // the modules.
    struct Cleanup {
        // The object is declared after the store, the controller and the counter. It is therefore
        // destroyed before them, while its references and the panel are still valid.
        QuillmoorStore& store;
        QWidget& panel;
        ~Cleanup() {
            store.onPanelOpen = nullptr;
            panel.hide();
            store.modules().stop();
        }
    } cleanup{store, *panel};

    store.openPanel(NavModule::notes, false, false);
    navPump();

    QPlainTextEdit* editor = nullptr;
    for (QWidget* widget : navDescendants(view)) {
        auto* candidate = qobject_cast<QPlainTextEdit*>(widget);
        // Matched by its text and not by position, so another plain text editor in the view is not
        // taken for Notes.
        if (candidate && candidate->toPlainText().contains(QStringLiteral("Keep the draft"))) {
            editor = candidate;
            break;
        }
    }
    require(editor != nullptr, QStringLiteral("The real Notes editor must render alongside named navigation."));
    NavigationRun run{store, controller, *panel, view};
    const QList<NavModule> primary{NavModule::inbox, NavModule::focus, NavModule::audio, NavModule::shelf};
    run.checkNamedNavigation(primary);

    QTextCursor caret = editor->textCursor();
    caret.setPosition(kNavigationCaret);
    // textCursor() gives a copy, so the moved caret takes effect only when it is set back.
    editor->setTextCursor(caret);
    require(makeFirstResponder(*panel, editor), QStringLiteral("The Notes editor must accept focus."));
    // Optional hook for the caller. It runs once the draft, caret and focus are in place and
    // before the first new snapshot.
    if (arrange)
        arrange(store);

    // Waiting threads are the ones that need the user, so the three lists are expected to give
    // counts of 0, 1 and 2. Over 100 passes the first list is used 34 times and the others 33
    // times each.
    const QList<QList<ThreadState>> cycle{{ThreadState::working, ThreadState::working},
                                          {ThreadState::waiting, ThreadState::working},
                                          {ThreadState::waiting, ThreadState::waiting}};
    QSet<qsizetype> needsYou;
    for (int i = 0; i < kNavigationBadgeIterations; ++i) {
        const double now = store.environment().now();
        store.receive(PanelSampleSessions::snapshot(cycle[i % 3], false, now), std::nullopt);
        needsYou.insert(store.inbox(store.environment().now()).needsYou.size());
        // Warming on and off followed by an opening without a module repeats what a background
        // refresh and a refocus do, while the editor keeps the focus.
        modules.setPanelWarming(true);
        modules.setPanelWarming(false);
        store.openPanel(std::nullopt, false, false);
        // Each opening's presentation before the next badge change.
        ModuleDiagnostics::settleForPicture();
    }
    navPump();
    // The set shows that each badge count came up and no other did. The openings have to be 101:
    // the first one before the loop and one for each of the 100 passes.
    require(needsYou == QSet<qsizetype>{0, 1, 2} && openings == kNavigationBadgeIterations + 1,
            QStringLiteral("Changing badges and explicit refocus must use real receive and native presentation "
                           "callbacks."));
    const QTextCursor kept = editor->textCursor();
    require(modules.selected() == NavModule::notes && editor->toPlainText() == modules.notes().draft() &&
                kept.position() == kNavigationCaret && !kept.hasSelection() && panel->focusWidget() == editor,
            QStringLiteral("Incoming readings, prewarming and refocusing must retain the real editor, draft, caret and "
                           "focus."));
    require(navDescendants(view).contains(editor), QStringLiteral("Readings must retain the same real Notes editor."));

    // The same row check as before the loop, to show that the snapshots and reopenings left names
    // and order alone.
    run.checkNamedNavigation(primary);
    // The order matters: the first four steps return to Notes, which the following ones use, while
    // checkRetainedThread ends on Inbox with no sessions. checkSwipeRoutes comes last because it
    // needs neither and sets its own modules.
    run.checkMoreMenu();
    run.checkKeyboard();
    run.checkRouteMarker();
    run.checkGlobalKeys();
    run.checkRetainedThread();
    run.checkSwipeRoutes();
    return kNavigationAssertions;
}

}  // namespace quillmoor::NavigationDiagnostics
