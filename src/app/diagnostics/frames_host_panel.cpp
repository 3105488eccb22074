/*
 * Hosts a panel view in a frameless window and measures what one frame of it costs, with small
 * helpers for sample state, output files and formatted figures. Store and module signals queue a
 * refresh of the view; frame() then delivers that refresh, paints and clears replaced widgets in
 * one synchronous pass, so a check needs no running event loop. The window only borrows the view:
 * the destructor cuts the signal connections and detaches the view before the window goes.
 */
#include "app/diagnostics/frames_host_panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <time.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/private_files.h"

namespace quillmoor {

void resetFocusToFreshInstall(ModuleCenter& modules) {
    // The defaults are the fresh install's settings.
    modules.focus().setTimer(FocusTimer(FocusConfiguration{}));
    modules.focus().setHistory(FocusHistory());
}

void setFixtureSnapshot(QuillmoorStore& store, const Snapshot& snapshot) {
    store.receive(snapshot, std::nullopt);
}

void makeCheckFolder(const QString& folder) {
    std::error_code error;
    // The error_code overload reports through `error` instead of throwing, so a failure leaves
    // here as a diagnostic failure with a translated sentence.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        //: A self-check's failure; %1 is a folder's path, %2 the system's reason.
        ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The folder %1 could not be created: %2.")
                                    .arg(folder, QString::fromLocal8Bit(error.message())));
}

void writeCheckFile(const QByteArray& bytes, const QString& path) {
    if (!PrivateFiles::write(bytes, path))
        //: A self-check's failure; %1 is a file's path.
        ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The file %1 could not be written.").arg(path));
}

QString printfText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The argument list is read twice, once to measure and once to write, and a va_list cannot be
    // reused after vsnprintf has walked it; hence the copy.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // One byte more than the text for the terminating zero, which chop() removes again: "%.1f"
    // with 2.5 measures 3, allocates 4 and ends with 3 bytes. A formatting error measures
    // negative, is raised to 0 and ends as an empty string.
    QByteArray text(std::max(length, 0) + 1, Qt::Uninitialized);
    std::vsnprintf(text.data(), size_t(text.size()), format, arguments);
    va_end(arguments);
    text.chop(1);
    return QString::fromUtf8(text);
}

double FramesStillPointer::uptime() const {
    // The timer starts on the first call, so readings count from there and not from the start of
    // the process.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return double(started.nsecsElapsed()) / 1e9;
}

FramesStillPointer& FramesStillPointer::shared() {
    static FramesStillPointer pointer;
    return pointer;
}

DiagnosticHostPanel::DiagnosticHostPanel(QWidget& view, QuillmoorStore& store, Visibility visibility)
    : m_window(new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)),
      m_view(&view),
      m_height(store.panelFit().cap()) {
    const int width = int(NotchView::canvasWidth);
    const int height = int(m_height);
    m_window->setObjectName(QStringLiteral("diagnosticHostPanel"));
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->setGeometry(0, 0, width, height);
    if (visibility == Visibility::invisible)
        m_window->setWindowOpacity(0);
    view.setParent(m_window.data());
    view.setContentsMargins(0, 0, 0, 0);
    view.setGeometry(0, 0, width, height);
    if (auto* notch = qobject_cast<NotchView*>(&view)) {
        // Many store writes in one turn give one re-read, as in the app's panel.
        auto queued = std::make_shared<bool>(false);
        QPointer<NotchView> guarded(notch);
        // The three connections below hold copies of this lambda that share one `queued` flag, so
        // a store change, a crown change and a selection change in the same turn post a single
        // refresh. The flag is cleared before refresh() runs; a change raised during the refresh
        // can therefore post the next one.
        auto refresh = [guarded, queued] {
            if (*queued || !guarded)
                return;
            *queued = true;
            QMetaObject::invokeMethod(
                guarded.data(),
                [guarded, queued] {
                    *queued = false;
                    if (guarded)
                        guarded->refresh();
                },
                Qt::QueuedConnection);
        };
        m_storeChanged = QObject::connect(&store, &QuillmoorStore::changed, notch, refresh);
        m_crownChanged = QObject::connect(&store.modules(), &ModuleCenter::crownStateChanged, notch, refresh);
        m_selectionChanged = QObject::connect(&store.modules(), &ModuleCenter::selectedChanged, notch, refresh);
        notch->refresh();
    }
    m_window->show();
}

DiagnosticHostPanel::~DiagnosticHostPanel() {
    hide();
    QObject::disconnect(m_storeChanged);
    QObject::disconnect(m_crownChanged);
    QObject::disconnect(m_selectionChanged);
    if (m_view) {
        m_view->hide();
        // A QWidget deletes its children, so the view must leave the window before m_window is
        // destroyed; it belongs to the caller. The QPointer covers a view that was destroyed
        // earlier.
        m_view->setParent(nullptr);
    }
}

void DiagnosticHostPanel::hide() {
    m_window->hide();
}

double DiagnosticHostPanel::frame() {
    // CPU time of this thread leaves out waiting and work on other threads. The span covers the
    // queued refreshes, the paint and the deletion of replaced widgets.
    const qint64 start = threadCpuNanoseconds();
    QCoreApplication::sendPostedEvents();
    m_window->repaint();
    // The event loop frees what the turn replaced (a switched-away pane); without it the
    // old panes pile up and every later frame walks them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 end = threadCpuNanoseconds();
    return double(end - start) / 1e6;
}

qint64 DiagnosticHostPanel::threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Whole seconds and the remainder are joined in 64 bits: 2 s and 5 ns give 2000000005.
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace quillmoor
