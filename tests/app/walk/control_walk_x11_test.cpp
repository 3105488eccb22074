// Every control a user can reach, used once through real input on the running panel and
// settings window under Xvfb (xcb): after each click, toggle or typed text the app must
// still be alive and its window must answer a queued round trip within a bound.
//
// Controls whose action leaves the app are neutralised, not skipped: HOME and the XDG
// folders are a temporary home, and PATH starts with a folder of stand-ins (xdg-open, gio,
// browsers, terminals, editors) that only record their arguments. Skipped kinds, each
// counted in the output:
// - "Quit" controls: they end the program the walk runs in.
// - Modal dialogs run by exec(): they are closed when they appear (their controls are
//   not walked); window-modal sheets shown with open() are walked like any window.

#include <cstdio>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_panel.h"
#include "app/store/quillmoor_settings_page.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "app/views/settings/settings_window.h"
#include "core/presentation/module_settings.h"
#include "core/presentation/quillmoor_modules.h"
#include "core/presentation/welcome_tour.h"
#include "support/temp_home.h"

using namespace quillmoor;

namespace {

constexpr int kWalkAnswerBoundMs = 5000;
constexpr int kWalkStepsPerScreen = 250;

void walkPump(int rounds = 4) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A queued call to `window` comes back within the bound: the GUI thread is not stuck.
bool walkAnswers(QObject* window) {
    bool answered = false;
    QMetaObject::invokeMethod(window, [&answered] { answered = true; }, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    while (!answered && timer.elapsed() < kWalkAnswerBoundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answered;
}

enum class WalkKind { click, type, slide, choose };

std::optional<WalkKind> walkKindOf(QWidget* widget) {
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
        return WalkKind::type;
    if (qobject_cast<QAbstractSlider*>(widget))
        return WalkKind::slide;
    if (qobject_cast<QComboBox*>(widget))
        return WalkKind::choose;
    if (qobject_cast<QAbstractButton*>(widget))
        return WalkKind::click;
    // Custom-painted controls (segmented pickers, rows) take focus or say what they are.
    if (widget->focusPolicy() & Qt::ClickFocus)
        return WalkKind::click;
    return std::nullopt;
}

QString walkLabel(QWidget* widget) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    if (text.isEmpty())
        text = widget->accessibleName();
    return text;
}

// Who the control is, stable across rebuilds of its view: the class and names along its
// ancestors, so a rebuilt copy of a used control is not used again.
QString walkKey(QWidget* widget) {
    QString key;
    for (QWidget* w = widget; w; w = w->parentWidget())
        key += QString::fromLatin1(w->metaObject()->className()) + u':' + w->objectName() + u'/';
    return key + walkLabel(widget);
}

bool walkQuits(QWidget* widget) {
    const QString label = walkLabel(widget);
    return label.startsWith(QStringLiteral("Quit"), Qt::CaseInsensitive) ||
           widget->objectName().contains(QStringLiteral("quit"), Qt::CaseInsensitive);
}

class ControlWalkX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "Skipped: no X display";
        installStandIns();
        // Modal loops and menus would hold the walk inside a click: close them as they come.
        m_closer.setInterval(100);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++m_menusClosed;
                popup->close();
            }
            if (QWidget* modal = QApplication::activeModalWidget(); modal && m_acting) {
                if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    ++m_modalsClosed;
                    dialog->reject();
                }
            }
        });
        m_closer.start();
        m_store = std::make_unique<QuillmoorStore>(true);
        m_panel = std::make_unique<NotchPanel>(m_store.get());
        m_panel->start();
        walkPump();
    }
    void TearDown() override {
        m_panel.reset();
        m_store.reset();
        std::printf("walk: %d controls used, %d quit controls skipped, %d modal dialogs and %d menus closed, "
                    "%lld outside programs stood in for\n",
                    m_used, m_quitSkipped, m_modalsClosed, m_menusClosed, (long long)standInCalls());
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

    // Uses every visible, enabled control of `root`'s window once; new windows that a
    // control opens (sheets, dialogs shown without exec) are walked too, then closed.
    void walk(QWidget* root, const QString& screen, int depth = 0) {
        SCOPED_TRACE(screen.toStdString());
        QPointer<QWidget> guard(root);
        for (int step = 0; step < kWalkStepsPerScreen && guard; ++step) {
            QWidget* next = nullptr;
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (!widget->isVisible() || !widget->isEnabled() || !walkKindOf(widget))
                    continue;
                if (m_done.contains(walkKey(widget)))
                    continue;
                next = widget;
                break;
            }
            if (!next)
                return;
            m_done.insert(walkKey(next));
            if (walkQuits(next)) {
                ++m_quitSkipped;
                continue;
            }
            const QList<QWidget*> windowsBefore = QApplication::topLevelWidgets();
            const QString what = walkKey(next);
            use(next);
            ++m_used;
            ASSERT_TRUE(walkAnswers(guard ? static_cast<QObject*>(guard.data()) : qApp))
                << "the window did not answer after " << what.toStdString();
            if (depth > 0)
                continue;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (windowsBefore.contains(window) || !window->isVisible() || qobject_cast<QMenu*>(window))
                    continue;
                QPointer<QWidget> opened(window);
                walk(window, screen + QStringLiteral(" > ") + window->windowTitle(), depth + 1);
                if (opened)
                    opened->close();
                walkPump();
            }
        }
    }

    void use(QWidget* control) {
        QPointer<QWidget> alive(control);
        m_acting = true;
        const QPoint centre = control->rect().center();
        switch (*walkKindOf(control)) {
        case WalkKind::click:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            break;
        case WalkKind::type:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            if (alive)
                QTest::keyClicks(control, QStringLiteral("7a"));
            break;
        case WalkKind::slide:
            QTest::mouseClick(control, Qt::LeftButton, {}, centre);
            if (alive)
                QTest::keyClick(control, Qt::Key_Right);
            break;
        case WalkKind::choose:
            if (alive)
                QTest::keyClick(control, Qt::Key_Down);
            break;
        }
        walkPump();
        m_acting = false;
    }

    void walkPanel(const QString& screen) {
        m_store->setExpanded(true);
        walkPump(8);
        walk(m_panel->panel(), screen);
    }

    quillmoor::testing::TempHome m_home;
    QByteArray m_path;
    QString m_log;
    QTimer m_closer;
    bool m_acting = false;
    int m_used = 0, m_quitSkipped = 0, m_modalsClosed = 0, m_menusClosed = 0;
    QSet<QString> m_done;
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_panel;
};

}  // namespace

TEST_F(ControlWalkX11Test, WelcomeCards) {
    for (const WelcomeTour::Step step : {WelcomeTour::Step::found, WelcomeTour::Step::approvals,
                                         WelcomeTour::Step::always}) {
        m_store->setDemoMode(false);
        WelcomeFlow::shared().setDiagnostic(step, *m_store, std::nullopt);
        WelcomeFlow::setTourShowing(true);
        walkPanel(QStringLiteral("welcome card %1").arg(int(step)));
    }
    WelcomeFlow::setTourShowing(false);
    EXPECT_GT(m_used, 0);
}

TEST_F(ControlWalkX11Test, EveryModulePane) {
    m_store->modules().setSettings(QuillmoorModuleSettings(QList<QuillmoorModuleID>(
        kAllQuillmoorModules.begin(), kAllQuillmoorModules.end())));
    for (const QuillmoorModuleID module : kAllQuillmoorModules) {
        m_store->selectModule(module);
        walkPanel(QStringLiteral("module pane %1").arg(int(module)));
    }
    EXPECT_GT(m_used, 0);
}

TEST_F(ControlWalkX11Test, CommandPalette) {
    m_store->setExpanded(true);
    walkPump();
    m_store->showPalette();
    walkPump(8);
    walk(m_panel->panel(), QStringLiteral("palette"));
    EXPECT_GT(m_used, 0);
}

TEST_F(ControlWalkX11Test, EverySettingsPage) {
    SettingsWindow window(m_store.get(), QuillmoorSettingsPage::general, false);
    window.show();
    walkPump(8);
    for (const QuillmoorSettingsPage page : kAllQuillmoorSettingsPages) {
        window.showPage(page);
        walkPump(4);
        walk(&window, QStringLiteral("settings page %1").arg(int(page)));
    }
    EXPECT_GT(m_used, 0);
}
