#pragma once

// The detail page of one machine metric. The tokens page lists the sessions that report
// the most tokens; a tap on one opens its session page, with this page to go back to.
// The other metrics' readings and the trend chart are not part of this build yet; their
// pages show the metric's heading and headline.

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include "core/sessions/codex_telemetry.h"
#include "core/sessions/weekly_recap.h"

namespace quillmoor {

class QuillmoorStore;

class MetricDetailView : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype rowLimit = 8;

    MetricDetailView(QuillmoorStore& store, QuillmoorMetric metric, QWidget* parent = nullptr);

    QuillmoorMetric metric() const { return m_metric; }
    // The sessions by reported lifetime tokens, highest first; equal totals keep the
    // snapshot's order and a session without usage counts as none.
    static QList<CodexThread> sessionsByTokens(const QList<CodexThread>& threads);

private:
    QuillmoorStore& m_store;
    QuillmoorMetric m_metric;
};

}  // namespace quillmoor
