// The panes with the most items at their caps, in the real panel: a switch to Clipboard
// (200 texts, 4 of them pinned) and to Shelf (100 items), and search keystrokes in
// Clipboard (typing a letter, then erasing it) with 200 short texts and at the history's
// byte cap (200 texts of 128 KB). Each iteration's time is the GUI thread's CPU from the
// change until the panel has drawn it, the replaced pane freed afterwards as the app's
// event loop frees it; each checks that its work happened (the pane and its rows were
// built, the keystroke changed the rows shown) before its time counts. The goal: each
// within one 60 Hz frame (16.7 ms). Run it on an optimised build; CI does not.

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
#include "app/views/clipboard/clipboard_pane.h"
#include "app/views/clipboard/clipboard_row.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/shelf/shelf_tile.h"
#include "app/store/quillmoor_store.h"
#include "core/shelf/shelf.h"
#include "core/clipboard/clipboard_history.h"

namespace {

using namespace quillmoor;
using namespace Qt::StringLiterals;

constexpr double kPaneCapFrameMs = 1000.0 / 60.0;

constexpr int kPaneCapPinned = 4;

// 200 short texts of five kinds from four apps; a quarter hold the word "quarterly" (or
// come from "Quicken"), so typing "q" changes what the list shows.
ClipboardHistory shortHistory() {
    const double now = double(QDateTime::currentSecsSinceEpoch());
    ClipboardHistory history;
    const QString kinds[] = {u"Ship the redesign behind a flag, then measure %1."_s, u"https://example.com/notes/%1"_s,
                             u"int f%1() {\n    return 0;\n}"_s, u"#%1A0B0"_s, u"person%1@example.org"_s};
    const QString apps[] = {u"Notes"_s, u"Terminal"_s, u"Firefox"_s, u"Code"_s};
    for (int index = 0; index < int(ClipboardHistory::capacity); ++index) {
        QString text = kinds[index % 5].arg(index % 5 == 3 ? index % 10 * 111 : index);
        if (index % 8 == 1)
            text += u" quarterly"_s;
        history.record(text, now - 3600 + index, index % 8 == 5 ? u"Quicken"_s : apps[index % 4]);
    }
    for (int index = 0; index < kPaneCapPinned; ++index)
        history.togglePin(history.items().at(index * 7).id());
    return history;
}

// 200 texts as long as the history records (128 KB of UTF-8 each) of words without a
// "q"; a quarter end in "quartz", so typing "q" looks through every text to its end and
// erasing it looks through the other 150 again.
ClipboardHistory byteCapHistory() {
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const char* const words[] = {"the ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ", "return ",
                                 "int ", "value ", "deploy ", "review "};
    ClipboardHistory history;
    quint32 seed = 1;
    for (int index = 0; index < int(ClipboardHistory::capacity); ++index) {
        QByteArray text;
        const QByteArray ending = index % 4 == 1 ? " quartz" : "";
        while (text.size() < ClipboardHistory::maximumBytes - 16) {
            seed = seed * 1103515245u + 12345u;
            text += words[(seed >> 16) % std::size(words)];
        }
        text.truncate(ClipboardHistory::maximumBytes - ending.size());
        text += ending;
        if (!history.record(QString::fromLatin1(text), now - 3600 + index, u"Notes"_s))
            qFatal("a byte-cap text was refused");
    }
    return history;
}

// The app's store with every module on, the clipboard and the shelf at their caps, and
// the panel open in a hidden host window.
struct PaneCapPanel {
    PaneCapPanel() : store(true), view(store, FramesStillPointer::shared()) {
        QuillmoorUXDiagnostics::prepare(
            store, {ThreadState::waiting, ThreadState::completed, ThreadState::working, ThreadState::working}, false);
        ModuleDiagnostics::prepareModules(store);
        const double now = double(QDateTime::currentSecsSinceEpoch());
        store.modules().clipboard().setDiagnosticHistory(shortHistory());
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
    ClipboardPane* clipboardPane() { return panel->window().findChild<ClipboardPane*>(); }
    ShelfPane* shelfPane() { return panel->window().findChild<ShelfPane*>(); }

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

// What a switch must have built: the pane with the first of its rows, the rest keeping
// their place. Empty when it did; what is wrong otherwise.
QString paneCapBuilt(PaneCapPanel& panel, QuillmoorModuleID module) {
    if (module == QuillmoorModuleID::clipboard) {
        ClipboardPane* pane = panel.clipboardPane();
        if (!pane || !pane->isVisible())
            return u"no Clipboard pane shown"_s;
        const QList<ClipboardRow*> rows = pane->rows();
        if (rows.size() < 5 || pane->sections() != QStringList{u"Pinned"_s, u"Recent"_s})
            return u"the Clipboard pane shows %1 rows"_s.arg(rows.size());
        const ClipboardItem& newest = panel.store.modules().clipboard().history().items().first();
        const bool found = std::any_of(rows.begin(), rows.end(), [&](ClipboardRow* row) {
            return row->item().id() == newest.id();
        });
        return found ? QString() : u"the newest text has no row"_s;
    }
    ShelfPane* pane = panel.shelfPane();
    if (!pane || !pane->isVisible())
        return u"no Shelf pane shown"_s;
    return pane->tiles().size() >= 5 ? QString() : u"the Shelf pane shows %1 items"_s.arg(pane->tiles().size());
}

void paneCapSwitch(benchmark::State& state, QuillmoorModuleID module) {
    PaneCapPanel& panel = paneCapPanel();
    panel.store.modules().clipboard().setDiagnosticHistory(shortHistory());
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
        if (const QString wrong = paneCapBuilt(panel, module); !wrong.isEmpty()) {
            state.SkipWithError(wrong.toStdString().c_str());
            break;
        }
    }
    figures.report(state);
}

void paneCapClipboardSwitch(benchmark::State& state) {
    paneCapSwitch(state, QuillmoorModuleID::clipboard);
}
void paneCapShelfSwitch(benchmark::State& state) {
    paneCapSwitch(state, QuillmoorModuleID::shelf);
}

// The rows a pane shows, to tell whether a keystroke rebuilt them.
QList<QPointer<ClipboardRow>> paneCapRows(ClipboardPane& pane) {
    QList<QPointer<ClipboardRow>> rows;
    for (ClipboardRow* row : pane.rows())
        rows << row;
    return rows;
}

// Types "q", then erases it, each a timed keystroke: with `history`, "q" shows a quarter of
// the texts and erasing shows them all again, so every keystroke rebuilds the rows.
void paneCapKeystrokes(benchmark::State& state, const ClipboardHistory& history) {
    PaneCapPanel& panel = paneCapPanel();
    panel.store.modules().clipboard().setDiagnosticHistory(history);
    panel.select(QuillmoorModuleID::clipboard);
    const qsizetype everything = history.items().size();
    const qsizetype withQ = history.search(u"q"_s).size();
    if (withQ == 0 || withQ == everything) {
        state.SkipWithError("the fixture does not narrow on q");
        return;
    }
    PaneCapFigures figures;
    bool typed = false;
    qsizetype searched = 0;
    for (auto _ : state) {
        // Found again each time: a keystroke that rebuilt the pane would have replaced it.
        QLineEdit* field = panel.clipboardSearch();
        ClipboardPane* pane = panel.clipboardPane();
        if (!field || !pane) {
            state.SkipWithError("no search field");
            break;
        }
        const QList<QPointer<ClipboardRow>> before = paneCapRows(*pane);
        const int key = typed ? Qt::Key_Backspace : Qt::Key_Q;
        const QString text = typed ? QString() : u"q"_s;
        paneCapMeasure(state, figures, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
            panel.settle();
        });
        PaneCapPanel::freeReplaced();
        // Each iteration must really search and change the list: a keystroke the field
        // dropped, or one that left the rows as they were, costs next to nothing.
        field = panel.clipboardSearch();
        pane = panel.clipboardPane();
        if (!field || !pane || field->text() != text) {
            state.SkipWithError("the keystroke did not change the search text");
            break;
        }
        const QList<QPointer<ClipboardRow>> after = paneCapRows(*pane);
        const bool narrowed = !after.isEmpty() && std::all_of(after.begin(), after.end(), [](const auto& row) {
            return row->item().text().contains(u'q') || row->item().sourceApp() == u"Quicken"_s;
        });
        if (after.isEmpty() || after == before || narrowed == typed) {
            state.SkipWithError("the keystroke did not change the rows shown");
            break;
        }
        searched += pane->search().lastSearched();
        typed = !typed;
    }
    figures.report(state);
    state.counters["items"] = double(everything);
    state.counters["items_searched_per_key"] = state.iterations() > 0 ? double(searched) / double(state.iterations()) : 0;
}

void paneCapClipboardKeystroke(benchmark::State& state) {
    paneCapKeystrokes(state, shortHistory());
}

void paneCapClipboardKeystrokeByteCap(benchmark::State& state) {
    static const ClipboardHistory history = byteCapHistory();
    paneCapKeystrokes(state, history);
}

BENCHMARK(paneCapClipboardSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(paneCapShelfSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(paneCapClipboardKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(paneCapClipboardKeystrokeByteCap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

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
