#pragma once

// The detail page of one machine metric: its current value, the recent trend of the
// current source, and what contributes now (the largest processes for CPU and memory,
// the sessions reporting the most tokens, the readable temperature sensors). A tap on a
// session opens its page with this one to go back to. Rebuilt from the store whenever
// what it shows changes; it keeps nothing else.

#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class QVBoxLayout;

#include "core/sessions/codex_telemetry.h"
#include "core/sources/snapshot.h"
#include "core/inbox/weekly_recap.h"

namespace quillmoor {

class QuillmoorSparkline;
class QuillmoorStore;

class MetricDetailView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MetricDetailView)

public:
    static constexpr qsizetype rowLimit = 8;
    static constexpr int trendHeight = 70;

    MetricDetailView(QuillmoorStore& store, QuillmoorMetric metric, QWidget* parent = nullptr);

    QuillmoorMetric metric() const { return m_metric; }
    // The page's content; replaced when the store changes what it shows.
    QWidget* content() const { return m_content; }
    QuillmoorSparkline* sparkline() const { return m_sparkline; }

    // The sessions by reported lifetime tokens, highest first; equal totals keep the
    // snapshot's order and a session without usage counts as none.
    static QList<CodexThread> sessionsByTokens(const QList<CodexThread>& threads);
    // The snapshot's processes, highest first by resident memory on the memory page, else
    // by CPU (none counts as 0); equal ones keep the collector's order.
    static QList<ProcessTelemetry> processesBy(QuillmoorMetric metric, const std::optional<Snapshot>& snapshot);
    // The headline: "37%", "11.3 GB", "1.23M", "54°C"; "—" (memory "— GB") without a reading.
    static QString currentValue(const std::optional<Snapshot>& snapshot, QuillmoorMetric metric);
    // The activity history's key of the store's current source, which the trend reads.
    static QString historyKey(const QuillmoorStore& store);
    // A process row's figure: resident memory in GB on the memory page, else CPU percent.
    static QString processValue(QuillmoorMetric metric, const ProcessTelemetry& process);

private:
    void refresh();
    QWidget* build();

    QuillmoorStore& m_store;
    QuillmoorMetric m_metric;
    QVBoxLayout* m_holder;
    QWidget* m_content = nullptr;
    QuillmoorSparkline* m_sparkline = nullptr;
    // What the content was built from.
    std::optional<Snapshot> m_shownSnapshot;
    QList<double> m_shownValues;
    bool m_built = false;
};

}  // namespace quillmoor
