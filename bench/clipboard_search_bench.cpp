// Clipboard search at the history's byte cap: 200 texts of 128 KB of words without a "q",
// a quarter of them ending in "quartz", so "q" looks through every text to its end. Each
// iteration is one keystroke's search through ClipboardSearch, timed in the thread's CPU
// time, after checking that it found what it must; beside it, the same texts searched
// with QString::contains on their folded form, as the history searched before. The goal:
// a keystroke within one 60 Hz frame (16.7 ms) with the pane's own work on top.

#include <ctime>

#include <benchmark/benchmark.h>

#include <QtCore/QDateTime>

#include "core/clipboard/clipboard_history.h"
#include "core/foundation/unicode_text.h"

namespace {

using namespace quillmoor;
using namespace Qt::StringLiterals;

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const ClipboardHistory& byteCapHistory() {
    static const ClipboardHistory history = [] {
        const char* const words[] = {"the ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ", "return ",
                                     "int ", "value ", "deploy ", "review "};
        ClipboardHistory made;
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
            made.record(QString::fromLatin1(text), 1'800'000'000 + index, u"Notes"_s);
        }
        return made;
    }();
    return history;
}

// One keystroke from `from` to `to`, timed; fails unless it looked into `searched` items
// and found `found`.
void keystroke(benchmark::State& state, const QString& from, const QString& to, qsizetype searched, qsizetype found) {
    const ClipboardHistory& history = byteCapHistory();
    if (history.items().size() != ClipboardHistory::capacity) {
        state.SkipWithError("the history is not full");
        return;
    }
    for (auto _ : state) {
        ClipboardSearch search;
        search.find(history, from);
        const double start = threadSeconds();
        const QList<ClipboardItem> results = search.find(history, to);
        state.SetIterationTime(threadSeconds() - start);
        if (search.lastSearched() != searched || results.size() != found) {
            state.SkipWithError("the keystroke did not search what it must");
            break;
        }
    }
    state.counters["items_searched"] = double(searched);
    state.counters["goal_ms"] = 1000.0 / 60.0;
}

// "" to "q": every text, each to its end.
void clipboardSearchTypeQ(benchmark::State& state) {
    keystroke(state, QString(), u"q"_s, 200, 50);
}
// "q" to "": every item, with no text looked into.
void clipboardSearchEraseQ(benchmark::State& state) {
    keystroke(state, u"q"_s, QString(), 0, 200);
}
// "quartz" to "quart": the 150 that "quartz" did not find, each to its end.
void clipboardSearchEraseToQuart(benchmark::State& state) {
    keystroke(state, u"quartz"_s, u"quart"_s, 150, 50);
}
// "z" (in "lazy", early in every text) to "zq": what "z" found, 200 texts to their end.
void clipboardSearchTypeZq(benchmark::State& state) {
    keystroke(state, u"z"_s, u"zq"_s, 200, 0);
}

// The search as it was: each text's folded form searched with QString::contains.
void clipboardSearchQStringReference(benchmark::State& state) {
    const ClipboardHistory& history = byteCapHistory();
    QList<QString> folded;
    for (const ClipboardItem& item : history.items())
        folded << foldedForSearch(item.text(), QLocale());
    const QString query = state.range(0) == 0 ? u"q"_s : u"zq"_s;
    const qsizetype expected = state.range(0) == 0 ? 50 : 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        qsizetype found = 0;
        for (const QString& text : std::as_const(folded))
            found += text.contains(query) ? 1 : 0;
        state.SetIterationTime(threadSeconds() - start);
        if (found != expected) {
            state.SkipWithError("the reference found something else");
            break;
        }
    }
}

BENCHMARK(clipboardSearchTypeQ)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(clipboardSearchEraseQ)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(clipboardSearchEraseToQuart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(clipboardSearchTypeZq)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(clipboardSearchQStringReference)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
