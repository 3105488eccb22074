/*
 * Measures what switching modules costs by cycling an invisible panel through them until the time
 * is up. A prepared sample store feeds the view, the panel hosts the view, and each turn selects a
 * module and runs one frame. Wall, thread and process time are read around the loop and averaged
 * over the turns.
 */
#include "app/diagnostics/switch_profiling.h"

#include <QtCore/QElapsedTimer>

#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/performance_check.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/controllers/modules/module_center.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::ModuleDiagnostics {

namespace {

// For example, 2 seconds over 400 switches gives 5 ms.
double perSwitchMilliseconds(double seconds, qint64 switches) {
    return switches > 0 ? seconds / double(switches) * 1000 : 0;
}

}  // namespace

QString switchProfileLine(qint64 switches, double wallSeconds, double threadCpuSeconds, double processCpuSeconds) {
    return printfText(
        "%lld switches in %.1f s: %.2f ms wall, %.2f ms main-thread CPU, %.2f ms process CPU per switch",
        static_cast<long long>(switches), wallSeconds, perSwitchMilliseconds(wallSeconds, switches),
        perSwitchMilliseconds(threadCpuSeconds, switches), perSwitchMilliseconds(processCpuSeconds, switches));
}

void profileSwitching(double seconds, const std::function<void(const QString&)>& emit) {
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(
        store, {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working}, false);
    prepareModules(store);
    ModuleCenter& modules = store.modules();

    NotchView view(store, FramesStillPointer::shared());
    DiagnosticHostPanel panel(view, store, DiagnosticHostPanel::Visibility::invisible);
    store.setExpanded(true);

    QElapsedTimer wall;
    // The baselines are taken after the store, view and panel exist, so building them stays out of
    // the figures.
    const double cpu0 = processCPUSeconds();
    const qint64 thread0 = DiagnosticHostPanel::threadCpuNanoseconds();
    wall.start();
    // The limit is tested between frames, so the last frame may run past it; with 0 seconds the
    // loop is skipped and the per-switch figures are zero.
    const qint64 limit = qint64(seconds * 1e9);
    qint64 count = 0;
    // Every switch is one turn of the event loop: posted events, one paint, and the
    // replaced pane freed.
    while (wall.nsecsElapsed() < limit) {
        const QuillmoorModuleID module = kAllQuillmoorModules[std::size_t(count % qint64(kAllQuillmoorModules.size()))];
        // A module that is already selected is not set again, but its frame still counts.
        if (modules.selected() != module)
            modules.setDiagnosticSelection(module);
        panel.frame();
        ++count;
    }
    panel.hide();
    const double cpu1 = processCPUSeconds();
    const qint64 thread1 = DiagnosticHostPanel::threadCpuNanoseconds();
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    emit(switchProfileLine(count, wallSeconds, double(thread1 - thread0) / 1e9, cpu1 - cpu0));
}

}  // namespace quillmoor::ModuleDiagnostics
