// Every control a user can reach, used once through real input on the running panel and
// settings window under Xvfb (xcb): after each click, right-click, toggle or typed text the
// app must still be alive and its window must answer a queued round trip within a bound.
//
// Controls are told apart by their place in their window's tree (the index of each
// ancestor among its siblings), so look-alike rows and switches are each used. After each
// use the screen is put back (the welcome card, the pane, the palette and its query, the
// settings page), since many controls move the user elsewhere.
//
// Dialogs are walked too, whether shown with open() or run with exec(): their controls are
// used, then the dialog is closed. Every menu a control opens (a button's menu, a context
// menu from a right-click) is opened once per action and each action triggered.
//
// Controls whose action leaves the app are neutralised, not skipped: HOME and the XDG
// folders are a temporary home, and PATH starts with a folder of stand-ins (xdg-open, gio,
// browsers, terminals, editors) that only record their arguments. Only controls and menu
// actions that end the program ("Quit") are skipped, and counted in the output.
// QUILLMOOR_WALK_VERBOSE=1 prints every control as it is used.

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <QtCore/QAbstractAnimation>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/palette/command_palette_view.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/settings/settings_window.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "app/shell/quillmoor_store_shell.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/modules/module_settings.h"
#include "core/modules/quillmoor_modules.h"
#include "core/welcome/welcome_tour.h"
#include "support/temp_home.h"
#include "support/thread_cpu_cost.h"

using namespace quillmoor;

namespace {

// A GUI thread busy this long of its own after a control is stuck (the app's watchdog
// reports 4 s); time it waited for a processor on a busy machine is not its own.
constexpr int kWalkAnswerBoundMs = 5000;
// Only a hang reaches this, however busy the machine.
constexpr int kWalkHangGuardMs = 120000;
constexpr int kWalkStepsPerScreen = 400;
// How long a screen that reached its floor may take to show its rows again before the walk
// calls it done: time the app's threads waited for a processor does not count, up to the
// settle guard.
constexpr int kWalkSettleMs = 400;
constexpr int kWalkSettleGuardMs = 60000;
constexpr int kWalkFirstShowMs = 5000;
constexpr int kWalkDialogDepth = 2;
// Menu actions (with their submenus' actions) tried per control, a bound for long lists.
constexpr int kWalkMenuPathsPerControl = 80;

// The test runs outside any event loop, where processEvents leaves deleteLater() alone:
// deleting what was retired here, as the app's loop does, keeps the walk true to the app.
void walkPump(int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A queued call to `target` comes back within the bound: the GUI thread is not stuck.
bool walkAnswers(QObject* target) {
    bool answered = false;
    QMetaObject::invokeMethod(target, [&answered] { answered = true; }, Qt::QueuedConnection);
    const std::chrono::nanoseconds waitedBefore = quillmoor::testing::threadProcessorWait();
    QElapsedTimer timer;
    timer.start();
    while (!answered) {
        const qint64 waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  quillmoor::testing::threadProcessorWait() - waitedBefore)
                                  .count();
        if (timer.elapsed() - waited >= kWalkAnswerBoundMs || timer.elapsed() >= kWalkHangGuardMs)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return answered;
}

// What all of this process's threads have waited for a processor so far (the second field
// of each thread's schedstat): on a busy machine the rows' producers wait too, not only
// the GUI thread.
std::chrono::milliseconds walkProcessProcessorWait() {
    unsigned long long total = 0;
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        const QByteArray path = QFile::encodeName(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
        std::FILE* file = std::fopen(path.constData(), "re");
        if (!file)
            continue;  // the thread has ended
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2)
            total += waiting;
        std::fclose(file);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(total));
}

enum class WalkKind { click, type, slide, choose, item };

std::optional<WalkKind> walkKindOf(QWidget* widget) {
    if (qobject_cast<QScrollBar*>(widget))
        return std::nullopt;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
        return WalkKind::type;
    if (qobject_cast<QAbstractSlider*>(widget))
        return WalkKind::slide;
    if (qobject_cast<QComboBox*>(widget))
        return WalkKind::choose;
    if (qobject_cast<QAbstractItemView*>(widget))
        return WalkKind::item;
    if (qobject_cast<QAbstractButton*>(widget))
        return WalkKind::click;
    // Custom-painted controls (segmented pickers, rows) take focus or say what they are.
    if (widget->focusPolicy() & Qt::ClickFocus)
        return WalkKind::click;
    return std::nullopt;
}

// Rows and cards of the app's own making may offer a context menu without being controls.
bool walkOffersContext(QWidget* widget) {
    return walkKindOf(widget) || QByteArray(widget->metaObject()->className()).startsWith("quillmoor::");
}

QString walkLabel(QWidget* widget) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    if (text.isEmpty())
        text = widget->accessibleName();
    return text;
}

bool walkQuitText(const QString& text) {
    return text.trimmed().startsWith(QStringLiteral("Quit"), Qt::CaseInsensitive);
}

bool walkQuits(QWidget* widget) {
    return walkQuitText(walkLabel(widget)) ||
           widget->objectName().contains(QStringLiteral("quit"), Qt::CaseInsensitive);
}

// Where `widget` sits in its window: the index of it and each ancestor among the widget
// children of its parent. Retired content leaves the tree, so a rebuilt copy of a view
// takes the places of the old one and is not walked again.
QString walkPlace(QWidget* widget) {
    QString place;
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        int index = 0;
        for (QObject* sibling : w->parentWidget()->children()) {
            if (sibling == w)
                break;
            if (sibling->isWidgetType())
                ++index;
        }
        place.prepend(u'/' + QString::number(index));
    }
    return place + u' ' + QString::fromLatin1(widget->metaObject()->className());
}

// A control's identity in a walk: its place, and its name, which tells apart two controls
// that take the same place in turn (a card's button and the one its review shows there).
QString walkKey(QWidget* widget) {
    return walkPlace(widget) + u' ' + widget->objectName();
}

QString walkName(QWidget* widget) {
    return walkPlace(widget) + u' ' + widget->objectName() + QStringLiteral(" \"") + walkLabel(widget) + u'"';
}

void walkScrollTo(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(widget, 0, 0);
            return;
        }
}

using WalkRestore = std::function<void()>;

class ControlWalkX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "Skipped: no X display";
        m_verbose = !qEnvironmentVariableIsEmpty("QUILLMOOR_WALK_VERBOSE");
        m_clock.start();
        installStandIns();
        m_watcher = std::make_unique<WindowWatcher>(this);
        qApp->installEventFilter(m_watcher.get());
        // A backstop for a modal loop or menu the watcher did not take: close it.
        m_closer.setInterval(500);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (!m_acting || m_handling)
                return;
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++m_menusClosed;
                popup->close();
            }
        });
        m_closer.start();
        // The welcome walks the store the app runs; the rest walk the sample data.
        m_store = std::make_unique<QuillmoorStore>(!m_liveStore);
        if (m_liveStore)
            m_store->start();
        m_panel = std::make_unique<NotchPanel>(m_store.get());
        m_panel->start();
        walkPump();
    }
    void TearDown() override {
        if (m_watcher)
            qApp->removeEventFilter(m_watcher.get());
        if (m_liveStore && WelcomeFlow::tourShowing())
            WelcomeFlow::setTourShowing(false);
        m_panel.reset();
        if (m_store && m_liveStore)
            m_store->stop();
        m_store.reset();
        std::printf("walk: %d controls used, %d right-clicked, %d menu actions triggered, %d dialogs walked, "
                    "%d quit controls skipped, %d menus closed, %lld outside programs stood in for\n",
                    m_used, m_rightClicked, m_menuActions, m_dialogsWalked, m_quitSkipped, m_menusClosed,
                    (long long)standInCalls());
        if (!m_path.isEmpty())
            qputenv("PATH", m_path);
    }

    void installStandIns() {
        m_path = qgetenv("PATH");
        const QString bin = m_home.path() + QStringLiteral("/stand-ins");
        QDir().mkpath(bin);
        m_log = m_home.path() + QStringLiteral("/stand-ins.log");
        for (const char* name : {"xdg-open", "gio", "x-www-browser", "sensible-browser", "firefox", "chromium",
                                 "x-terminal-emulator", "gnome-terminal", "konsole", "xterm", "kitty", "alacritty",
                                 "code", "cursor", "zed", "nautilus", "dolphin", "notify-send", "open"}) {
            QFile script(bin + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho \"$0 $*\" >> '" + m_log.toUtf8() + "'\nexit 0\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    qsizetype standInCalls() const {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    }

    // Takes each menu and dialog as it shows while a control is used: a menu triggers the
    // action asked for (or closes), a dialog is walked and closed. Queued, so an exec()
    // loop is already running when it is handled.
    class WindowWatcher : public QObject {
    public:
        explicit WindowWatcher(ControlWalkX11Test* walk) : m_walk(walk) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() != QEvent::Show || !watched->isWidgetType() || !m_walk->m_acting)
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->isWindow() || (!qobject_cast<QMenu*>(widget) && !qobject_cast<QDialog*>(widget)))
                return false;
            QPointer<QWidget> shown(widget);
            QTimer::singleShot(0, m_walk->m_watcher.get(), [walk = m_walk, shown] {
                if (shown && shown->isVisible())
                    walk->handleShown(shown);
            });
            return false;
        }

    private:
        ControlWalkX11Test* m_walk;
    };

    void handleShown(QWidget* window) {
        if (auto* menu = qobject_cast<QMenu*>(window)) {
            handleMenu(menu);
            return;
        }
        auto* dialog = static_cast<QDialog*>(window);
        if (m_walked.contains(dialog))
            return;
        m_walked.insert(dialog);
        QPointer<QDialog> alive(dialog);
        if (m_dialogDepth < kWalkDialogDepth) {
            ++m_dialogDepth;
            ++m_dialogsWalked;
            const bool acting = m_acting;
            walk(dialog, QStringLiteral("dialog ") + QString::fromLatin1(dialog->metaObject()->className()) + u' ' +
                     dialog->windowTitle(),
                 {});
            m_acting = acting;
            --m_dialogDepth;
        }
        if (alive && alive->isVisible())
            alive->reject();
    }

    void handleMenu(QMenu* menu) {
        QList<QAction*> actions;
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                actions.append(action);
        // How deep in submenus: a submenu's parent is the menu it opens from.
        int depth = 0;
        for (QWidget* w = menu->parentWidget(); qobject_cast<QMenu*>(w); w = w->parentWidget())
            ++depth;
        if (!m_menuActive || depth != m_menuDepth) {
            ++m_menusClosed;
            menu->close();
            return;
        }
        // A menu level this use is the first to open: its other actions are each a later
        // use's pick.
        if (depth >= m_menuPath.size()) {
            QList<int> prefix = m_menuPath;
            prefix.resize(depth, 0);
            for (int other = 1; other < actions.size() && m_menuPending.size() < kWalkMenuPathsPerControl; ++other)
                m_menuPending.append(prefix + QList<int>{other});
        }
        const int pick = m_menuPath.value(depth, 0);
        m_menuActive = false;
        if (pick >= actions.size() || !actions[pick]->isEnabled()) {
            ++m_menusClosed;
            menu->close();
            return;
        }
        QAction* action = actions[pick];
        if (walkQuitText(action->text())) {
            ++m_quitSkipped;
            menu->close();
            return;
        }
        if (m_verbose)
            std::printf("walk:   menu action \"%s\"\n", qPrintable(action->text()));
        ++m_menuActions;
        const bool opensSubmenu = action->menu() != nullptr;
        if (opensSubmenu) {
            m_menuActive = true;
            m_menuDepth = depth + 1;
        }
        QPointer<QMenu> shown(menu);
        m_handling = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        m_handling = false;
        if (!opensSubmenu && shown && shown->isVisible())
            shown->close();
    }

    // Uses every visible, enabled control of `root` once (left-click, type, slide or
    // choose, then a right-click for a context menu), calling `restore` after each to
    // put the screen back. Windows a control opens are walked too, then closed.
    // As walkScreen, then fails when the screen used fewer controls than `floor`: a screen
    // whose controls the walk no longer reaches.
    void walk(QWidget* root, const QString& screen, const WalkRestore& restore, int floor = 0, int depth = 0) {
        const int before = m_used;
        walkScreen(root, screen, restore, floor, depth);
        const int used = m_used - before;
        if (depth == 0 && !m_dialogDepth)
            std::printf("walk: screen %s: %d controls used\n", qPrintable(screen), used);
        EXPECT_GE(used, floor) << "fewer controls reached than before on " << screen.toStdString();
    }

    // Until the screen has used `floor` controls, the walk waits for the next one up to the
    // hang guard, whatever the load: a floor the machine's speed could break proves nothing.
    void walkScreen(QWidget* root, const QString& screen, const WalkRestore& restore, int floor, int depth) {
        const int usedBefore = m_used;
        SCOPED_TRACE(screen.toStdString());
        if (m_verbose)
            std::printf("walk: screen %s\n", qPrintable(screen));
        QPointer<QWidget> guard(root);
        QSet<QString> done;
        const auto nextControl = [&]() -> QWidget* {
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (!widget->isVisible() || !widget->isEnabled() || widget->isWindow() || !walkOffersContext(widget))
                    continue;
                if (!done.contains(walkKey(widget)))
                    return widget;
            }
            return nullptr;
        };
        for (int step = 0; step < kWalkStepsPerScreen && guard; ++step) {
            QWidget* next = nextControl();
            // A screen put back after a control may fill in from other threads: on a loaded
            // machine its rows arrive later, so the walk waits a bounded while of the app's
            // own time for them (less what its threads waited for a processor), and longer
            // for the screen's first control (a slow build shows the window late).
            QElapsedTimer settling;
            settling.start();
            const std::chrono::milliseconds waitedBefore = walkProcessProcessorWait();
            const int bound = step == 0 ? kWalkFirstShowMs : kWalkSettleMs;
            const auto settled = [&] {
                const qint64 elapsed = settling.elapsed();
                const qint64 waited = (walkProcessProcessorWait() - waitedBefore).count();
                const bool floorReached = m_used - usedBefore >= floor;
                return (floorReached && elapsed - waited >= bound) || elapsed >= kWalkSettleGuardMs;
            };
            while (!next && guard && !settled()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                next = nextControl();
            }
            if (!next)
                return;
            done.insert(walkKey(next));
            if (walkQuits(next)) {
                ++m_quitSkipped;
                continue;
            }
            const QString what = walkName(next);
            if (m_verbose)
                std::printf("walk:   %s (%lld ms)\n", qPrintable(what), (long long)m_clock.restart());
            const QList<QWidget*> windowsBefore = QApplication::topLevelWidgets();
            QPointer<QWidget> control(next);
            if (walkKindOf(next)) {
                useWithMenus(next, [this](QWidget* c) { use(c); }, restore);
                ++m_used;
            }
            ASSERT_TRUE(walkAnswers(guard ? static_cast<QObject*>(guard.data()) : qApp))
                << "the window did not answer after " << what.toStdString();
            if (control && control->isVisible() && control->window() == root->window()) {
                useWithMenus(control, [this](QWidget* c) { rightClick(c); }, restore);
                ASSERT_TRUE(walkAnswers(guard ? static_cast<QObject*>(guard.data()) : qApp))
                    << "the window did not answer after a right-click on " << what.toStdString();
            }
            if (depth == 0)
                walkNewWindows(windowsBefore, screen, depth);
            if (restore) {
                restore();
                walkPump();
            }
        }
    }

    void walkNewWindows(const QList<QWidget*>& before, const QString& screen, int depth) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (before.contains(window) || !window->isVisible() || qobject_cast<QMenu*>(window) ||
                m_walked.contains(window))
                continue;
            m_walked.insert(window);
            QPointer<QWidget> opened(window);
            walk(window, screen + QStringLiteral(" > ") + QString::fromLatin1(window->metaObject()->className()), {}, 0,
                 depth + 1);
            if (opened)
                opened->close();
            walkPump();
        }
    }

    // Uses `control`, and again once per further action of the menu the first use opened
    // and of each submenu, so every action of the menu and its submenus is triggered once.
    void useWithMenus(QWidget* control, const std::function<void(QWidget*)>& action, const WalkRestore& restore,
                      bool needsVisible = true) {
        QPointer<QWidget> alive(control);
        // A dialog an action opens is walked inside that action: its controls' menus are
        // its own, and the menu this use goes through is picked up again after it.
        const QList<QList<int>> outerPending = std::exchange(m_menuPending, {});
        const QList<int> outerPath = std::exchange(m_menuPath, {});
        const bool outerActive = m_menuActive;
        const int outerDepth = m_menuDepth;
        m_menuActive = true;
        m_menuDepth = 0;
        action(control);
        while (!m_menuPending.isEmpty() && alive) {
            if (restore) {
                restore();
                walkPump();
            }
            if (!alive || (needsVisible && !alive->isVisible()))
                break;
            m_menuPath = m_menuPending.takeFirst();
            m_menuActive = true;
            m_menuDepth = 0;
            action(alive);
        }
        m_menuPending = outerPending;
        m_menuPath = outerPath;
        m_menuActive = outerActive;
        m_menuDepth = outerDepth;
    }

    void rightClick(QWidget* control) {
        QWindow* window = control->window()->windowHandle();
        if (!window)
            return;
        m_acting = true;
        const QPoint at = control->mapTo(control->window(), control->rect().center());
        const int menusBefore = m_menuActions + m_menusClosed;
        QTest::mouseClick(window, Qt::RightButton, {}, at);
        walkPump();
        if (m_menuActions + m_menusClosed != menusBefore)
            ++m_rightClicked;
        m_acting = false;
    }

    void use(QWidget* control) {
        QPointer<QWidget> alive(control);
        m_acting = true;
        walkScrollTo(control);
        const QPoint centre = control->rect().center();
        switch (*walkKindOf(control)) {
        case WalkKind::click:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            break;
        case WalkKind::type:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            if (alive)
                QTest::keyClicks(control, QStringLiteral("7a"));
            if (alive)
                QTest::keyClick(control, Qt::Key_Return);
            break;
        case WalkKind::slide:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            if (alive)
                QTest::keyClick(control, Qt::Key_Right);
            break;
        case WalkKind::choose:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (alive)
                QTest::keyClick(control, Qt::Key_Down);
            break;
        case WalkKind::item: {
            auto* view = static_cast<QAbstractItemView*>(control);
            QWidget* viewport = view->viewport();
            const QModelIndex first = view->model() ? view->model()->index(0, 0, view->rootIndex()) : QModelIndex();
            const QPoint at = first.isValid() ? view->visualRect(first).center() : viewport->rect().center();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            if (alive)
                QTest::keyClick(control, Qt::Key_Down);
            break;
        }
        }
        walkPump();
        m_acting = false;
    }

    // Opens the panel pinned and waits for it to come to rest: the island still, the
    // welcome's cross-fade over and the content mounted. The walk's clicks are synthetic
    // and leave the pointer outside, so an unpinned panel closes on its hover deadline, and
    // on a loaded machine that comes while the walk is still on the pane. (Pin is walked
    // like any control: its click unpins, and the next restore pins again.)
    void openPanel() {
        m_store->setPinned(true);
        m_store->setExpanded(true);
        NotchView* view = m_panel->view();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return m_store->expanded() && !view->islandAnimating() &&
                   view->welcomeGateFade().state() != QAbstractAnimation::Running && view->mountsContent();
        }, 60'000)) << "the panel did not come to rest open";
        walkPump(6);
    }

    quillmoor::testing::TempHome m_home;
    QByteArray m_path;
    QString m_log;
    QTimer m_closer;
    std::unique_ptr<WindowWatcher> m_watcher;
    bool m_verbose = false;
    bool m_liveStore = false;
    QElapsedTimer m_clock;
    bool m_acting = false;
    bool m_handling = false;
    // The actions picked at each menu depth for this use, and the picks left for later uses.
    QList<int> m_menuPath;
    QList<QList<int>> m_menuPending;
    bool m_menuActive = false;
    int m_menuDepth = 0, m_dialogDepth = 0;
    int m_used = 0, m_rightClicked = 0, m_menuActions = 0, m_dialogsWalked = 0, m_quitSkipped = 0,
        m_menusClosed = 0;
    QSet<QWidget*> m_walked;
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_panel;
};

// The welcome as a fresh home shows it: the flow the app presents at launch, on each of
// its three cards in turn.
class ControlWalkWelcomeX11Test : public ControlWalkX11Test, public ::testing::WithParamInterface<int> {
protected:
    ControlWalkWelcomeX11Test() { m_liveStore = true; }
};

TEST_P(ControlWalkWelcomeX11Test, WelcomeCard) {
    WelcomeFlow& flow = WelcomeFlow::shared();
    bool reviewSeen = false;
    const auto showCard = [this, &flow, &reviewSeen] {
        m_store->setPinned(true);  // as openPanel: the hover must not close the card under the walk
        // The review the approvals card started comes back from its helper: its own controls
        // (Cancel, Turn on) are then there to use, and it is opened again after a Cancel
        // until the hook is on, so each of them is reached.
        const auto awaitReview = [&flow] {
            QElapsedTimer reviewing;
            reviewing.start();
            while (flow.approvalWorking() && reviewing.elapsed() < 60000)
                walkPump();
        };
        awaitReview();
        reviewSeen = reviewSeen || flow.approvalPlan().has_value();
        if (reviewSeen && !flow.approvalPlan() && !flow.approvalsInstalled() && flow.tour() &&
            flow.tour()->step() == WelcomeTour::Step::approvals) {
            flow.reviewApprovals();
            awaitReview();
        }
        if (flow.tour() && flow.tour()->step() == WelcomeTour::Step(GetParam()) && m_store->expanded())
            return;
        flow.present(*m_store);
        for (int i = 0; i < GetParam(); ++i)
            flow.next();
        walkPump(6);
    };
    ASSERT_FALSE(flow.tour().has_value()) << "a fresh home starts without the welcome showing";
    showCard();
    ASSERT_TRUE(flow.tour().has_value());
    if (GetParam() == 0) {
        // The first card offers the sample sessions on a fresh home.
        auto* sample = m_panel->panel()->findChild<QAbstractButton*>(QStringLiteral("welcomeSampleSessions"));
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(sample->isVisible());
    }
    // What each card reaches now, with a margin: the panel's own controls and the card's.
    constexpr int kWelcomeFloors[] = {8, 13, 8};
    walk(m_panel->panel(), QStringLiteral("welcome card %1").arg(GetParam()), showCard, kWelcomeFloors[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Cards, ControlWalkWelcomeX11Test, ::testing::Values(0, 1, 2));

// Every pane with every module on; the parameter is the first of the modules walked.
class ControlWalkPaneX11Test : public ControlWalkX11Test, public ::testing::WithParamInterface<int> {};

TEST_P(ControlWalkPaneX11Test, ModulePanes) {
    m_store->modules().setSettings(QuillmoorModuleSettings(QList<QuillmoorModuleID>(
        kAllQuillmoorModules.begin(), kAllQuillmoorModules.end())));
    constexpr int kShards = 3;
    for (qsizetype i = GetParam(); i < qsizetype(kAllQuillmoorModules.size()); i += kShards) {
        const QuillmoorModuleID module = kAllQuillmoorModules[i];
        const auto showPane = [this, module] {
            m_store->setPinned(true);  // pinned again after a use of Pin
            if (m_store->paletteVisible() || !m_store->expanded() || WelcomeFlow::tourShowing() ||
                m_store->selectedModule() != module) {
                if (WelcomeFlow::tourShowing())
                    WelcomeFlow::shared().finish();
                m_store->selectModule(module);
                openPanel();
            }
        };
        m_store->selectModule(module);
        openPanel();
        // About a third of what each pane reaches (the focus pane: 133), with room for
        // rows that come and go with the home's contents.
        constexpr int kPaneFloors[] = {7, 4, 11, 8, 5, 4, 4, 4, 5, 3, 4, 5, 7, 6};
        static_assert(std::size(kPaneFloors) == kAllQuillmoorModules.size());
        walk(m_panel->panel(), QStringLiteral("module pane %1").arg(int(module)), showPane, kPaneFloors[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ControlWalkPaneX11Test, ::testing::Values(0, 1, 2));

// The palette after each of three searches; the parameter is the search.
class ControlWalkPaletteX11Test : public ControlWalkX11Test, public ::testing::WithParamInterface<int> {};

TEST_P(ControlWalkPaletteX11Test, CommandPalette) {
    const QString queries[] = {QString(), QStringLiteral("se"), QStringLiteral("a")};
    {
        const QString query = queries[GetParam()];
        const auto showPalette = [this, query] {
            m_store->setPinned(true);  // pinned again after a use of Pin
            if (!m_store->expanded())
                openPanel();
            auto* view = m_panel->panel()->findChild<CommandPaletteView*>();
            if (m_store->paletteVisible() && view && view->isVisible() && view->searchField()->text() == query)
                return;
            m_store->showPalette();
            walkPump(4);
            view = m_panel->panel()->findChild<CommandPaletteView*>();
            ASSERT_NE(view, nullptr);
            view->searchField()->clear();
            QTest::keyClicks(view->searchField(), query);
            walkPump(4);
        };
        showPalette();
        auto* view = m_panel->panel()->findChild<CommandPaletteView*>();
        ASSERT_NE(view, nullptr);
        if (!query.isEmpty()) {
            EXPECT_FALSE(view->rows().isEmpty()) << "no results for " << query.toStdString();
        }
        constexpr int kPaletteFloors[] = {43, 18, 29};
        walk(m_panel->panel(), QStringLiteral("palette \"%1\"").arg(query), showPalette, kPaletteFloors[GetParam()]);
    }
}

INSTANTIATE_TEST_SUITE_P(Searches, ControlWalkPaletteX11Test, ::testing::Values(0, 1, 2));

// The crown's menus: a right-click on the collapsed strip, and the status menu (the tray's,
// and the settings window's application menu, made by the same builder) opened as a tray
// click opens it, each action but Quit triggered once by a click on it.
TEST_F(ControlWalkX11Test, CrownMenus) {
    auto shell = makeQuillmoorStoreShell(*m_store);
    Preferences defaults;
    QuillmoorApplicationDelegate delegate(*shell, defaults);
    std::unique_ptr<QMenu> menu(delegate.makeMenu());
    QWidget* strip = m_panel->panel();
    ShellStore& crown = *shell;
    const auto collapsed = [this, strip, &crown] {
        if (crown.manualHide())
            crown.setHideDetailsNow(false);
        if (m_store->paletteVisible())
            m_store->setPaletteVisible(false);
        m_store->collapse();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != strip && window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();
        walkPump(4);
    };
    collapsed();
    const int before = m_used;
    useWithMenus(strip, [this](QWidget* c) { rightClick(c); }, collapsed);
    ASSERT_TRUE(walkAnswers(strip)) << "the strip did not answer after a right-click";
    const int actionsBefore = m_menuActions;
    useWithMenus(
        strip,
        [this, &menu, strip](QWidget*) {
            m_acting = true;
            menu->popup(strip->mapToGlobal(QPoint(strip->width() / 2, strip->height())));
            walkPump(4);
            m_acting = false;
            ASSERT_TRUE(walkAnswers(strip)) << "the app did not answer after a status menu action";
        },
        collapsed, false);
    ++m_used;
    collapsed();
    const int triggered = m_menuActions - actionsBefore;
    std::printf("walk: screen status menu: %d actions triggered\n", triggered);
    // Every action but Quit, whose click is counted instead.
    int expected = 0;
    for (QAction* action : menu->actions())
        expected += action->isVisible() && !action->isSeparator() && action->isEnabled() && !walkQuitText(action->text());
    EXPECT_GE(triggered, expected);
    EXPECT_GE(m_quitSkipped, 1);
    EXPECT_GE(m_used - before, 1);
}

// Every settings page and the sheets its controls open.
class ControlWalkSettingsX11Test : public ControlWalkX11Test, public ::testing::WithParamInterface<int> {};

TEST_P(ControlWalkSettingsX11Test, SettingsPages) {
    // Filled as the app fills it; quitting is counted, not done.
    Preferences defaults;
    SettingsWindow window(m_store.get(), QuillmoorSettingsPage::general, false);
    SettingsPageServices services;
    services.defaults = &defaults;
    services.quit = [this] { ++m_quitSkipped; };
    services.showWelcome = [this] { WelcomeFlow::shared().present(*m_store); };
    services.openPrivacy = [] {};
    SettingsPages::install(window, std::move(services));
    window.connectionsSheet = QuillmoorApplicationDelegate::connectionsSheet;
    window.show();
    walkPump(6);
    constexpr int kShards = 2;
    for (qsizetype i = GetParam(); i < qsizetype(kAllQuillmoorSettingsPages.size()); i += kShards) {
        const QuillmoorSettingsPage page = kAllQuillmoorSettingsPages[i];
        const auto showPage = [&window, page] {
            if (!window.isVisible())
                window.show();
            window.showPage(page);
        };
        showPage();
        walkPump(4);
        constexpr int kPageFloors[] = {12, 10, 21, 9, 3, 12, 3, 6};
        static_assert(std::size(kPageFloors) == kAllQuillmoorSettingsPages.size());
        walk(&window, QStringLiteral("settings page %1").arg(int(page)), showPage, kPageFloors[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ControlWalkSettingsX11Test, ::testing::Values(0, 1));

// Every field a user types into on the settings pages, a half-typed value in it (the first
// digit of a capacity, a letter more of a folder), then left without Return, one way per
// test: Tab, another window, a page change by a link (a second launch's
// quillmoor://integrations), Escape, closing the window. Leaving applies nothing: what the
// app stores (every preferences file, and the values in memory behind them) is as it was
// before the typing. The notes folder stores each edit as it is typed, as its owner asks;
// for it, leaving adds nothing to what the typing stored.
enum class WalkLeave { tab, anotherWindow, pageChangeByLink, escape, closeWindow };

class ControlWalkLeaveX11Test : public ControlWalkX11Test, public ::testing::WithParamInterface<WalkLeave> {
protected:
    // Every stored value of every preferences file, as the app holds it now.
    static QVariantMap walkStored() {
        QVariantMap stored;
        const QString folder = paths::xdgConfigHome() + QStringLiteral("/Quillmoor");
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.conf")}, QDir::Files)) {
            const QSettings file(folder + u'/' + name, QSettings::IniFormat);
            for (const QString& key : file.allKeys())
                stored.insert(name + u':' + key, file.value(key));
        }
        return stored;
    }

    static QStringList walkChanged(const QVariantMap& before, const QVariantMap& after) {
        QStringList changed;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (before.value(it.key()) != it.value())
                changed << it.key() + QStringLiteral(" = ") + it.value().toString();
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (!after.contains(it.key()))
                changed << it.key() + QStringLiteral(" removed");
        return changed;
    }

    // The fields of `root` a user types into; a spin box's own line edit is the spin box.
    static QList<QWidget*> walkFields(QWidget* root) {
        QList<QWidget*> fields;
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisible() || !widget->isEnabled() || widget->window() != root->window())
                continue;
            auto* line = qobject_cast<QLineEdit*>(widget);
            const bool inner = line && (qobject_cast<QAbstractSpinBox*>(line->parentWidget()) ||
                                        qobject_cast<QComboBox*>(line->parentWidget()));
            if ((line && !inner && !line->isReadOnly()) || qobject_cast<QAbstractSpinBox*>(widget))
                fields << widget;
        }
        return fields;
    }
};

TEST_P(ControlWalkLeaveX11Test, HalfTypedValuesLeaveNothingStored) {
    m_store->modules().setSettings(QuillmoorModuleSettings(QList<QuillmoorModuleID>(
        kAllQuillmoorModules.begin(), kAllQuillmoorModules.end())));
    auto shell = makeQuillmoorStoreShell(*m_store);
    Preferences defaults;
    QuillmoorApplicationDelegate delegate(*shell, defaults);
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Another window"));
    elsewhere.resize(240, 120);
    const WalkLeave leave = GetParam();
    int left = 0;
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages) {
        // The settings window on `page`, active, as a user has it while typing.
        const auto showPage = [&delegate, &elsewhere, page]() -> SettingsWindow* {
            elsewhere.hide();
            if (!delegate.settingsWindow())
                delegate.showSettings();
            SettingsWindow* window = delegate.settingsWindow();
            if (window->signalsSettingsVisible())
                window->setSignalsSettingsVisible(false);
            window->showPage(page);
            window->show();
            window->activateWindow();
            walkPump(4);
            return QTest::qWaitForWindowActive(window, 60'000) ? window : nullptr;
        };
        SettingsWindow* window = showPage();
        ASSERT_NE(window, nullptr) << "the settings window did not become active";
        const qsizetype count = walkFields(window).size();
        for (qsizetype i = 0; i < count; ++i) {
            window = showPage();
            ASSERT_NE(window, nullptr);
            const QList<QWidget*> fields = walkFields(window);
            if (i >= fields.size())
                break;
            QWidget* field = fields[i];
            const QString what = walkName(field);
            SCOPED_TRACE(what.toStdString());
            if (m_verbose)
                std::printf("walk:   %s\n", qPrintable(what));
            walkScrollTo(field);
            field->setFocus(Qt::MouseFocusReason);
            walkPump();
            ASSERT_TRUE(field->hasFocus());
            const QVariantMap before = walkStored();
            auto* box = qobject_cast<QAbstractSpinBox*>(field);
            if (box) {
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, QStringLiteral("7"));
            } else {
                QTest::keyClick(field, Qt::Key_End);
                QTest::keyClicks(field, QStringLiteral("7a"));
            }
            walkPump();
            const bool live = field->objectName() == QStringLiteral("settings.notes.folder");
            const QVariantMap typed = walkStored();
            if (!live) {
                EXPECT_EQ(walkChanged(before, typed), QStringList()) << "typing alone stored a value";
            }
            switch (leave) {
            case WalkLeave::tab:
                QTest::keyClick(field, Qt::Key_Tab);
                break;
            case WalkLeave::anotherWindow:
                elsewhere.show();
                elsewhere.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60'000));
                break;
            case WalkLeave::pageChangeByLink:
                delegate.openURLs({QStringLiteral("quillmoor://integrations")});
                break;
            case WalkLeave::escape:
                QTest::keyClick(field, Qt::Key_Escape);
                break;
            case WalkLeave::closeWindow:
                window->close();
                break;
            }
            walkPump(4);
            EXPECT_EQ(walkChanged(live ? typed : before, walkStored()), QStringList()) << "leaving stored a value";
            ++left;
        }
    }
    std::printf("walk: %d fields left half-typed\n", left);
    // Four focus lengths, the shelf's capacity and the notes folder.
    EXPECT_GE(left, 6);
}

INSTANTIATE_TEST_SUITE_P(Ways, ControlWalkLeaveX11Test,
                         ::testing::Values(WalkLeave::tab, WalkLeave::anotherWindow, WalkLeave::pageChangeByLink,
                                           WalkLeave::escape, WalkLeave::closeWindow));

}  // namespace
