#include "app/entry/app_entry.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QPalette>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolTip>

#include "app/platform/background_pool.h"
#include "app/platform/quit_signals.h"
#include "app/store/removal/footprint_removal.h"
#include "app/shell/instance_link.h"
#include "app/shell/legacy_migration.h"
#include "app/controllers/lifecycle/link_handler_registration.h"
#include "app/shell/quillmoor_application_delegate.h"
#include "app/shell/quillmoor_store_shell.h"
#include "app/platform/shell_logging.h"
#include "app/shell/shell_store.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/plain_text_guard.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/wheel_guard.h"
#include "app/controllers/updates/update_engine.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

QuillmoorShell::QuillmoorShell() = default;
QuillmoorShell::QuillmoorShell(QuillmoorShell&&) noexcept = default;
QuillmoorShell& QuillmoorShell::operator=(QuillmoorShell&&) noexcept = default;

QuillmoorShell::~QuillmoorShell() {
    // The delegate refers to the store and the defaults: it goes first.
    quitSignals.reset();
    instanceLink.reset();
    delegate.reset();
    store.reset();
}

std::unique_ptr<QuillmoorShell> enterQuillmoor(const QStringList& arguments, const EntryOptions& options) {
    // A self-check runs instead of the app: nothing below happens for it.
    const auto emit = options.emit ? options.emit : [](const QString& line) {
        std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    };
    if (options.selfCheck && options.selfCheck(arguments, emit))
        return nullptr;

    const QStringList links = InstanceLink::links(arguments);
    if (options.singleInstance) {
        // Only the launch that holds the instance lock runs; any other ends once the app
        // answers, even when what it carried did not reach it, rather than run a second
        // app over the same files.
        const InstanceLink::Launch launch =
            InstanceLink::settle(links.isEmpty() ? QStringList{QString::fromLatin1(InstanceLink::kReopen)} : links);
        if (launch == InstanceLink::Launch::failed)
            qCWarning(lcApp, "Quillmoor is already running but did not take this launch's links");
        if (launch != InstanceLink::Launch::runs)
            return nullptr;
    }

    auto shell = std::make_unique<QuillmoorShell>();
    shell->launchLinks = links;
    if (options.singleInstance) {
        shell->instanceLink = std::make_unique<InstanceLink>();
        if (!shell->instanceLink->serve())
            qCWarning(lcApp, "Later launches cannot hand their links to this app");
        // A launch given another runtime folder (or none) finds the app in the data folder.
        if (InstanceLink::dataSocketPath() != InstanceLink::socketPath() &&
            !shell->instanceLink->serve(InstanceLink::dataSocketPath()))
            qCWarning(lcApp, "Launches with another runtime folder cannot hand their links to this app");
    }
    // Before anything slow (a large preferences file, the migration, the store): from here
    // on SIGTERM and SIGINT wait in the event loop for the quit path instead of ending
    // the process. The event loop runs only once the delegate below exists.
    if (options.handleQuitSignals) {
        QuillmoorShell* running = shell.get();
        shell->quitSignals = std::make_unique<QuitSignals>([running] {
            if (running->delegate)
                running->delegate->requestQuit();
        });
    }
    // A removal of everything whose quit never came is finished before anything reads
    // or writes the folders and preferences it noted.
    if (FootprintRemoval::finishPendingFromEarlierRun() && options.singleInstance && !InstanceLink::keepLock())
        qCWarning(lcApp, "The data folder was removed at start and another launch holds its lock now");
    shell->defaults = std::make_unique<Preferences>();
    // Before the store exists, so it reads migrated preferences.
    LegacyMigration::migrateFromCorvane(*shell->defaults);

    shell->store = options.makeStore ? options.makeStore() : makeQuillmoorStoreShell();
    shell->delegate = std::make_unique<QuillmoorApplicationDelegate>(*shell->store, *shell->defaults);
    if (shell->instanceLink) {
        QuillmoorApplicationDelegate* delegate = shell->delegate.get();
        QObject::connect(shell->instanceLink.get(), &InstanceLink::linksReceived, delegate,
                         &QuillmoorApplicationDelegate::openURLs);
        QObject::connect(shell->instanceLink.get(), &InstanceLink::reopenReceived, delegate,
                         [delegate] { delegate->applicationShouldHandleReopen(); });
    }
    return shell;
}

int runQuillmoor(int argc, char** argv, const SelfCheck& selfCheck) {
    // Writes to a closed pipe report EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The panel needs X11 (XShape input, window-manager states); Wayland desktops run it
    // through XWayland.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    applyDarkAppearance();
    WheelGuard::install();
    PlainTextGuard::install();

    EntryOptions options;
    options.selfCheck = selfCheck;
    options.singleInstance = true;
    // The launch's first changes to the preferences are written once, after its first frame.
    Preferences::holdFlushes();
    auto shell = enterQuillmoor(QCoreApplication::arguments(), options);
    if (!shell) {
        Preferences::releaseFlushes();
        return 0;
    }

    QuillmoorApplicationDelegate* delegate = shell->delegate.get();
    delegate->afterFirstFrame([] { Preferences::releaseFlushes(); });
    if (shell->instanceLink && shell->instanceLink->serving()) {
        // The desktop entry's writes and the query of the link handler can wait for the crown.
        delegate->afterFirstFrame([link = QPointer<InstanceLink>(shell->instanceLink.get())] {
            if (link)
                LinkHandlerRegistration::ensure(QCoreApplication::applicationFilePath(), link.data());
        });
    }
    // However the event loop ends, the shutdown sequence runs once.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate,
                     [delegate] { delegate->applicationWillTerminate(); });
    // An end the event loop never sees (Qt calls exit() when the X connection is lost)
    // still writes what is only in memory. Registered after Qt's and the store's own
    // objects exist, so it runs before they are torn down.
    static QuillmoorApplicationDelegate* ending = nullptr;
    ending = delegate;
    static const bool exitHandled = std::atexit([] {
        if (ending)
            ending->applicationWillExit();
    }) == 0;
    if (!exitHandled)
        qCWarning(lcApp, "An end without the quit path would lose what is only in memory");
    // A session manager's end of the session (XSMP) writes it too, before the signals come.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, delegate,
                     [delegate](QSessionManager&) { delegate->saveBeforeSessionEnds(); });
    QTimer::singleShot(0, delegate, [delegate, links = shell->launchLinks] {
        delegate->applicationDidFinishLaunching();
        if (!links.isEmpty())
            delegate->openURLs(links);
    });
    qCInfo(lcApp, "Quillmoor started");
    const int status = QApplication::exec();
    ending = nullptr;
    shell.reset();
    // Work still running in the areas' pools gets a bounded time; a stuck job never holds the exit.
    BackgroundPool::stopAll(std::chrono::milliseconds(1500));
    // An update ready at quit is installed, and an installed one starts the new program,
    // last, once the instance socket is closed.
    UpdateEngine::finishQuit();
    return status;
}

}  // namespace quillmoor
