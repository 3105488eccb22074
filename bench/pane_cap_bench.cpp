// The panes with the most items at their caps, in the real panel: a switch to Clipboard
// (200 texts, 4 of them pinned) and to Shelf (100 items), and a search keystroke in
// Clipboard (typing a letter, then erasing it). Each iteration's time is the GUI thread's
// CPU from the change until the panel has drawn it, the replaced pane freed afterwards as
// the app's event loop frees it. The goal: each within one 60 Hz frame (16.7 ms).
// Run it on an optimised build; CI does not.

#include <algorithm>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "core/shelf/shelf.h"
#include "core/clipboard/clipboard_history.h"

namespace {

using namespace quillmoor;
using namespace Qt::StringLiterals;

constexpr double kPaneCapFrameMs = 1000.0 / 60.0;

// The app's store with every module on, the clipboard and the shelf at their caps, and
// the panel open in a hidden host window.
struct PaneCapPanel {
    PaneCapPanel() : store(true), view(store, FramesStillPointer::shared()) {
        QuillmoorUXDiagnostics::prepare(
            store, {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working}, false);
        ModuleDiagnostics::prepareModules(store);
        const double now = double(QDateTime::currentSecsSinceEpoch());
        ClipboardHistory history;
        const QString kinds[] = {u"Ship the redesign behind a flag, then measure %1."_s,
                                 u"https://example.com/notes/%1"_s, u"int f%1() {\n    return 0;\n}"_s,
                                 u"#%1A0B0"_s, u"person%1@example.org"_s};
        for (int index = 0; index < int(ClipboardHistory::capacity); ++index)
            history.record(kinds[index % 5].arg(index % 5 == 3 ? index % 10 * 111 : index), now - 3600 + index,
                           u"Notes"_s);
        for (int index = 0; index < 4; ++index)
            history.togglePin(history.items().at(index * 7).id());
        store.modules().clipboard().setDiagnosticHistory(std::move(history));
        QList<ShelfItem> items;
        for (int index = 0; index < int(ShelfPreferences::maximumCapacity); ++index) {
            ShelfItem item;
            item.id = QUuid::createUuid();
            item.kind = index % 3 == 0 ? ShelfItemKind::link : ShelfItemKind::text;
            item.name = u"Kept item %1"_s.arg(index);
            item.addedAt = now - index;
            item.byteCount = index % 3 == 0 ? std::nullopt : std::optional<qint64>(1'000 + index);
            if (index % 3 == 0)
                item.link = u"https://example.com/%1"_s.arg(index);
            items << item;
        }
        store.modules().shelf().setShelf(Shelf(items));
        panel.reset(new DiagnosticHostPanel(view, store, DiagnosticHostPanel::Visibility::invisible));
        store.setExpanded(true);
        settle();
    }

    // What a turn of the event loop does before the next frame: posted layouts, shows and
    // queued refreshes, then one paint.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        panel->window().repaint();
    }
    // Frees what was deleted later, as the app's event loop does after the frame.
    static void freeReplaced() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void select(QuillmoorModuleID module) {
        store.modules().setDiagnosticSelection(module);
        settle();
        freeReplaced();
    }

    QLineEdit* clipboardSearch() {
        return panel->window().findChild<QLineEdit*>(u"clipboardSearchField"_s);
    }

    QuillmoorStore store;
    NotchView view;
    std::unique_ptr<DiagnosticHostPanel> panel;
};

PaneCapPanel& paneCapPanel() {
    static PaneCapPanel* made = new PaneCapPanel;
    return *made;
}

// The figures of one benchmark beside its goal.
struct PaneCapFigures {
    double totalMs = 0;
    double worstMs = 0;
    int count = 0;

    void report(benchmark::State& state) const {
        state.counters["goal_ms"] = kPaneCapFrameMs;
        state.counters["worst_ms"] = worstMs;
        state.counters["mean_within_goal"] = count > 0 && totalMs / count <= kPaneCapFrameMs ? 1 : 0;
    }
};

template <class Change>
void paneCapMeasure(benchmark::State& state, PaneCapFigures& figures, Change change) {
    const qint64 start = DiagnosticHostPanel::threadCpuNanoseconds();
    change();
    const qint64 end = DiagnosticHostPanel::threadCpuNanoseconds();
    state.SetIterationTime(double(end - start) / 1e9);
    const double ms = double(end - start) / 1e6;
    figures.totalMs += ms;
    figures.worstMs = std::max(figures.worstMs, ms);
    ++figures.count;
}

void paneCapSwitch(benchmark::State& state, QuillmoorModuleID module) {
    PaneCapPanel& panel = paneCapPanel();
    PaneCapFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        panel.select(QuillmoorModuleID::notes);
        state.ResumeTiming();
        paneCapMeasure(state, figures, [&] {
            panel.store.modules().setDiagnosticSelection(module);
            panel.settle();
        });
        PaneCapPanel::freeReplaced();
    }
    figures.report(state);
}

void paneCapClipboardSwitch(benchmark::State& state) {
    paneCapSwitch(state, QuillmoorModuleID::clipboard);
}
void paneCapShelfSwitch(benchmark::State& state) {
    paneCapSwitch(state, QuillmoorModuleID::shelf);
}

void paneCapClipboardKeystroke(benchmark::State& state) {
    PaneCapPanel& panel = paneCapPanel();
    panel.select(QuillmoorModuleID::clipboard);
    PaneCapFigures figures;
    bool typed = false;
    for (auto _ : state) {
        // Found again each time: a keystroke that rebuilt the pane would have replaced it.
        QLineEdit* field = panel.clipboardSearch();
        if (!field) {
            state.SkipWithError("no search field");
            break;
        }
        // A letter that most texts hold, then Backspace: every other keystroke shows all.
        const int key = typed ? Qt::Key_Backspace : Qt::Key_E;
        const QString text = typed ? QString() : u"e"_s;
        paneCapMeasure(state, figures, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            panel.settle();
        });
        PaneCapPanel::freeReplaced();
        // Each iteration must really search: a keystroke the field dropped costs nothing.
        field = panel.clipboardSearch();
        if (!field || field->text() != text) {
            state.SkipWithError("the keystroke did not change the search text");
            break;
        }
        typed = !typed;
    }
    figures.report(state);
}

BENCHMARK(paneCapClipboardSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(paneCapShelfSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(paneCapClipboardKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen and in a home of its own: nothing of the user's is read or written.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The panel lives to the end of the run; leave without tearing down the store.
    std::_Exit(0);
}
