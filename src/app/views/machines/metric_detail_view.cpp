/*
 * Builds the page of one metric and rebuilds it when its data changes. The store's change signal
 * leads to refresh(), which compares the snapshot and the trend values with those last shown and
 * stops if both are equal. Otherwise it stores the new ones and swaps in the widget tree that
 * build() makes from the stored copies. The static helpers turn a snapshot into sorted rows and
 * formatted figures without touching the widget. Headline, trend and divider are common to the
 * metrics; the section below them depends on the metric.
 */
#include "app/views/machines/metric_detail_view.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_view_parts.h"
#include "app/ui/page_content_swap.h"
#include "app/views/machines/quillmoor_sparkline.h"
#include "app/views/machines/temperature_sensors_view.h"
#include "app/views/machines/one_accessible_element.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/module_chrome.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_panel_heading.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "core/sessions/format.h"

namespace quillmoor {

namespace {

namespace T = QuillmoorTheme;

// Bytes in 2^30, so the figures labelled GB are binary units: 8589934592 bytes come out as 8.
// Being a double, it also keeps the fraction in each division.
constexpr double kMetricGibibyte = 1073741824.0;

QString metricText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// The figures of this page: the theme font at a fixed size, drawn with tabular digits.
QFont metricFigureFont(int pixels, QFont::Weight weight) {
    QFont font(T::family());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// What differs between the metric pages in wording and scale. The ceiling is handed to the
// sparkline: 100 for the two percentages, empty for tokens and temperature, which have no fixed
// maximum.
struct MetricPageTexts {
    QString subtitle;
    QString suffix;  // spoken after the trend's latest value
    std::optional<double> ceiling;
};

MetricPageTexts metricPageTexts(QuillmoorMetric metric) {
    switch (metric) {
    case QuillmoorMetric::cpu:
        //: Subtitle of the CPU page.
        return {metricText("Machine utilization and the processes using it."), metricText(" percent"), 100};
    case QuillmoorMetric::memory:
        //: Subtitle of the memory page.
        return {metricText("Memory use and the largest current processes."), metricText(" percent"), 100};
    case QuillmoorMetric::tokens:
        //: Subtitle of the tokens page.
        return {metricText("Newly observed token use across your recent chats."), metricText(" tokens per sample"),
                std::nullopt};
    case QuillmoorMetric::temperature:
        //: Subtitle of the temperature page.
        return {metricText("The main CPU temperature."), metricText(" degrees Celsius"), std::nullopt};
    }
    // Reached only by a value outside the four enumerators. The switch has no default, so a
    // compiler can warn when a new metric is added without its texts.
    return {};
}

QColor metricStatusColor(ThreadState state) {
    switch (state) {
    case ThreadState::working:
        return T::stateWorking();
    case ThreadState::waiting:
        return T::stateNeedsYou();
    case ThreadState::completed:
        return T::stateFinished();
    case ThreadState::failed:
        return T::stateError();
    // Both end in the secondary colour below. They are spelled out instead of covered by a default
    // so that a compiler can point out a state added later.
    case ThreadState::stopped:
    case ThreadState::unknown:
        break;
    }
    return T::secondary();
}

QLabel* metricNote(const QString& text, QWidget* parent) {
    QLabel* note = plainLabel(text, T::font(T::Font::callout), QuillmoorPalette::secondary(), parent);
    note->setWordWrap(true);
    return note;
}

// A session of the tokens page: title and status word, its lifetime tokens, a chevron.
QuillmoorButton* metricSessionRow(const CodexThread& thread, QWidget* parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* title = plainLabel(thread.title, T::font(T::Font::body), T::text(), content);
    // With the horizontal hint ignored, a long title takes the width that is left and does not
    // push the token figure and the chevron out of the row.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(title);
    const ThreadState state = thread.state();
    // The state's label comes from the core and is looked up in the "QuillmoorCore" context,
    // unlike this page's own strings, which use "Quillmoor".
    const QString word = QCoreApplication::translate("QuillmoorCore", qPrintable(threadStateLabel(state)));
    QLabel* status = plainLabel(word, T::font(T::Font::caption), metricStatusColor(state), content);
    status->setObjectName(QStringLiteral("metricSessionStatus"));
    // The same colour is set again as a style on the label, because the row button would otherwise
    // hand its own text colour down to it.
    holdColourInRow(status, metricStatusColor(state));
    names->addWidget(status);
    row->addLayout(names, 1);
    // A session without usage passes an empty optional, so it shows as having no reading and not
    // as a real total of 0.
    const QString tokens = Format::tokens(thread.usage ? std::optional(thread.usage->totalTokens) : std::nullopt);
    auto* figure = new DigitsLabel(tokens, metricFigureFont(13, QFont::Medium), T::text(), content);
    figure->setObjectName(QStringLiteral("metricSessionTokens"));
    row->addWidget(figure, 0, Qt::AlignVCenter);
    auto* chevron = new SymbolView(QStringLiteral("chevron.right"), T::pixelSize(T::Font::caption),
                                   QuillmoorPalette::secondary(), content);
    hideFromAccessibility(chevron);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    auto* button = QuillmoorButton::row(content, 8, parent);
    button->setObjectName(QStringLiteral("metricSession"));
    // Title, status and tokens are joined here because readAsOneElement() hides the child labels;
    // anything left out of this name would not be read aloud.
    button->setAccessibleName(thread.title + QStringLiteral(", ") + word + QStringLiteral(", ") + tokens);
    readAsOneElement(button);
    return button;
}

// A process of the CPU and memory pages, read as one element; not tappable.
QWidget* metricProcessRow(QuillmoorMetric metric, const ProcessTelemetry& process, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("metricProcess"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    QLabel* name = plainLabel(process.name, T::font(T::Font::body), T::text(), row);
    // The name shrinks before the figures do; the id stays right beside it.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    line->addWidget(name, 0, Qt::AlignVCenter);
    //: A process id on the CPU and memory pages, for example "#4242".
    const QString pid = metricText("#%1").arg(process.id);
    line->addWidget(plainLabel(pid, T::font(T::Font::caption), QuillmoorPalette::secondary(), row), 0,
                    Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps name and id together on the left and the
    // figure at the right edge.
    line->addStretch(1);
    const QString value = MetricDetailView::processValue(metric, process);
    auto* figure = new DigitsLabel(value, metricFigureFont(13, QFont::Medium), T::text(), row);
    figure->setObjectName(QStringLiteral("metricProcessValue"));
    line->addWidget(figure, 0, Qt::AlignVCenter);
    name->setMinimumWidth(0);
    // Carries the same three texts as the labels, since the row is read as one element and its
    // labels are not reached separately.
    row->setAccessibleName(process.name + QStringLiteral(", ") + pid + QStringLiteral(", ") + value);
    readAsOneElement(row);
    return row;
}

}  // namespace

// Sorts a copy, so the snapshot's list stays as it was. Totals of 500, none and 900 come out as
// 900, 500, none. The comparison must stay strict: with >= two equal sessions would each come
// before the other, which std::stable_sort does not allow.
QList<CodexThread> MetricDetailView::sessionsByTokens(const QList<CodexThread>& threads) {
    QList<CodexThread> sorted = threads;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CodexThread& a, const CodexThread& b) {
        const qint64 left = a.usage ? a.usage->totalTokens : 0;
        const qint64 right = b.usage ? b.usage->totalTokens : 0;
        return left > right;
    });
    return sorted;
}

// A missing snapshot and a snapshot without a process list both give an empty list, which build()
// answers with its waiting text. Metrics other than memory fall into the CPU order.
QList<ProcessTelemetry> MetricDetailView::processesBy(QuillmoorMetric metric, const std::optional<Snapshot>& snapshot) {
    QList<ProcessTelemetry> sorted =
        snapshot && snapshot->system.processes ? *snapshot->system.processes : QList<ProcessTelemetry>{};
    if (metric == QuillmoorMetric::memory)
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ProcessTelemetry& a, const ProcessTelemetry& b) { return a.memoryBytes > b.memoryBytes; });
    else
        std::stable_sort(sorted.begin(), sorted.end(), [](const ProcessTelemetry& a, const ProcessTelemetry& b) {
            // CPU readings of 12, none and 40 are ordered 40, 12, none; a process that reports 0
            // ties with one that reports nothing.
            return a.cpuPercent.value_or(0) > b.cpuPercent.value_or(0);
        });
    return sorted;
}

QString MetricDetailView::currentValue(const std::optional<Snapshot>& snapshot, QuillmoorMetric metric) {
    switch (metric) {
    case QuillmoorMetric::cpu:
        // No snapshot and a snapshot without this reading end in the same empty optional, so the
        // formatter has one missing case to handle.
        return Format::value(snapshot ? snapshot->system.cpuPercent : std::nullopt, QStringLiteral("%"), 0);
    case QuillmoorMetric::memory: {
        std::optional<double> used;
        if (snapshot && snapshot->system.memoryUsedBytes)
            used = *snapshot->system.memoryUsedBytes / kMetricGibibyte;
        // The unit is added outside the formatter, so it stays in place even when there is no
        // reading, unlike the percent sign and the degree sign, which are passed in as suffixes.
        return Format::value(used, QString(), 1) + QStringLiteral(" GB");
    }
    case QuillmoorMetric::tokens:
        // The total counts only when at least one thread has known usage. With none, a total of 0
        // would look like a measured value, so the missing form is returned instead.
        if (snapshot && snapshot->codex.usageKnownThreads >= 1)
            return Format::tokens(snapshot->codex.totalTokens);
        return Format::tokens(std::nullopt);
    case QuillmoorMetric::temperature:
        return Format::value(snapshot ? snapshot->system.cpuCelsius : std::nullopt, QStringLiteral("°C"), 0);
    }
    return {};
}

QString MetricDetailView::historyKey(const QuillmoorStore& store) {
    // The history keeps an SSH machine under its own key, apart from this computer and the
    // sample data; the bare destination would find nothing.
    const QString source = store.sourceKey();
    // The sample data and this computer are stored under the source key as it stands; any other
    // source goes through remoteSource(). refresh() asks for the key on each run, so a change of
    // source also changes the trend.
    if (store.demoMode() || source == LiveSources::thisMacKey())
        return source;
    return ActivityHistory::remoteSource(source);
}

// Memory is a plain number here and always gives a figure, while the CPU share is optional and may
// come out as missing. The visible row and its accessible name both use this text, so they agree.
QString MetricDetailView::processValue(QuillmoorMetric metric, const ProcessTelemetry& process) {
    if (metric == QuillmoorMetric::memory)
        return Format::value(process.memoryBytes / kMetricGibibyte, QString(), 1) + QStringLiteral(" GB");
    return Format::value(process.cpuPercent, QStringLiteral("%"), 0);
}

// The layout, the scroll area and the holder are made once and stay; later updates replace only
// the content inside the holder. The store is kept by reference and must outlive the page.
MetricDetailView::MetricDetailView(QuillmoorStore& store, QuillmoorMetric metric, QWidget* parent)
    : QWidget(parent), m_store(store), m_metric(metric) {
    setObjectName(QStringLiteral("metricDetail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget;
    m_holder = new QVBoxLayout(holder);
    m_holder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ModuleScroll(holder, this), 1);
    connect(&m_store, &QuillmoorStore::changed, this, &MetricDetailView::refresh);
    // Builds the first content at once, so the page is not blank until the store next changes.
    refresh();
}

// The store's signal does not say what changed, so this compares the data before doing costly
// work. An unrelated change leaves the widgets alone, along with the pointers that content() and
// sparkline() return.
void MetricDetailView::refresh() {
    const std::optional<Snapshot>& snapshot = m_store.snapshot();
    const QList<double> values = m_store.activityHistory().values(m_metric, historyKey(m_store));
    // The m_built test is needed for the first run: with no snapshot and no history the new data
    // equals the default members, and the page would otherwise never be built.
    if (m_built && snapshot == m_shownSnapshot && values == m_shownValues)
        return;
    // These must be set before build() runs, because build() reads the stored copies and not the
    // store.
    m_shownSnapshot = snapshot;
    m_shownValues = values;
    m_built = true;
    // The new tree is complete before the swap starts, and m_sparkline already points into it by
    // then.
    swapPageContent(m_holder, m_content, build());
}

// Lays out the page from top to bottom and returns it without a parent, for refresh() to put in
// place. Each call makes new widgets and points m_sparkline at the new chart, so callers should
// not hold on to the old one across a refresh.
QWidget* MetricDetailView::build() {
    auto* content = new QWidget;
    const std::optional<Snapshot>& snapshot = m_shownSnapshot;
    const MetricPageTexts texts = metricPageTexts(m_metric);
    const QString title = quillmoorMetricLabel(m_metric);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new QuillmoorPanelHeading(title, texts.subtitle, content));

    auto* headline = new QHBoxLayout;
    headline->setSpacing(8);
    auto* figure = new DigitsLabel(currentValue(snapshot, m_metric), metricFigureFont(22, QFont::Light), T::text(),
                                   content);
    figure->setObjectName(QStringLiteral("metricHeadline"));
    headline->addWidget(figure, 0, Qt::AlignBottom);
    // The tokens headline is a lifetime total while its graph shows newly observed tokens, so it
    // gets a caption of its own; the other metrics show a momentary reading.
    headline->addWidget(plainLabel(m_metric == QuillmoorMetric::tokens ? metricText("reported lifetime usage")
                                                                      : metricText("latest reading"),
                                   T::font(T::Font::callout), QuillmoorPalette::secondary(), content),
                        0, Qt::AlignBottom);
    headline->addStretch(1);
    column->addLayout(headline);

    //: Accessibility label of a metric's trend chart, after the metric's name.
    m_sparkline = new QuillmoorSparkline(m_shownValues, T::text(), texts.ceiling,
                                         title + metricText(" recent trend"), texts.suffix, content);
    // The chart stretches sideways only, with a fixed vertical policy, so its height is given
    // here.
    m_sparkline->setFixedHeight(trendHeight);
    // The legend follows the history as it came, before the chart drops what is not finite.
    if (!m_shownValues.isEmpty()) {
        // A history made up only of values that are not finite still gets this legend, under a
        // chart that draws its empty state.
        auto* trend = new QVBoxLayout;
        trend->setSpacing(4);
        trend->addWidget(m_sparkline);
        auto* legend = new QHBoxLayout;
        //: Legend under a metric's trend chart, left end.
        legend->addWidget(plainLabel(metricText("Earlier samples"), T::font(T::Font::caption),
                                     QuillmoorPalette::secondary(), content));
        legend->addStretch(1);
        //: Legend under a metric's trend chart, right end.
        legend->addWidget(plainLabel(metricText("Latest"), T::font(T::Font::caption), QuillmoorPalette::secondary(),
                                     content));
        trend->addLayout(legend);
        column->addLayout(trend);
    } else {
        // Without history there are no ends to label, so the chart stands alone and draws its own
        // empty message.
        column->addWidget(m_sparkline);
    }

    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    // A plain child widget does not paint its palette background by itself; without this the one
    // pixel line would not be seen.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QuillmoorPalette::line());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    if (m_metric == QuillmoorMetric::tokens) {
        const QList<CodexThread> threads = sessionsByTokens(snapshot ? snapshot->codex.threads : QList<CodexThread>{});
        // Without sessions the heading goes too, but the note below is still added.
        if (!threads.isEmpty()) {
            auto* list = new QVBoxLayout;
            list->setSpacing(0);
            //: Section of the tokens page that lists sessions.
            list->addWidget(new ModuleSectionLabel(metricText("Chats reporting usage"), std::nullopt, nullptr, content));
            // The list is already sorted, so the limit keeps the largest: 20 sessions give 8 rows,
            // 3 give 3.
            for (qsizetype i = 0; i < std::min(threads.size(), rowLimit); ++i) {
                QuillmoorButton* row = metricSessionRow(threads.at(i), content);
                // The session's page opens over this one, so Back returns here.
                connect(row, &QAbstractButton::clicked, this, [this, id = threads.at(i).id] {
                    // The id was captured by value because the thread list is local to build() and
                    // gone when a click arrives. The page to return to is read from the store at
                    // the time of the click.
                    m_store.showDetail(QuillmoorDetail::thread(id), m_store.detail());
                });
                list->addWidget(rowButtonSlot(row));
            }
            column->addLayout(list);
        }
        column->addWidget(metricNote(metricText("Session rows show reported lifetime usage. The graph shows newly "
                                                "observed tokens; cached input and reasoning are already included."),
                                     content));
    } else if (m_metric == QuillmoorMetric::temperature) {
        // Passes on the system part of the snapshot, or an empty optional when there is no
        // snapshot.
        column->addWidget(new TemperatureSensorsView(snapshot ? std::optional(snapshot->system) : std::nullopt, content));
    } else {
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        //: Section of the CPU and memory pages that lists processes.
        list->addWidget(new ModuleSectionLabel(metricText("Current contributors"), std::nullopt, nullptr, content));
        const QList<ProcessTelemetry> processes = processesBy(m_metric, snapshot);
        // With no processes this text stands in for the rows, and the loop below runs zero times.
        if (processes.isEmpty()) {
            QLabel* waiting = plainLabel(metricText("Process readings will appear when the collector reports them."),
                                         T::font(T::Font::body), QuillmoorPalette::secondary(), content);
            waiting->setWordWrap(true);
            list->addWidget(waiting);
        }
        for (qsizetype i = 0; i < std::min(processes.size(), rowLimit); ++i)
            list->addWidget(metricProcessRow(m_metric, processes.at(i), content));
        column->addLayout(list);
        // The CPU note explains figures that seem to clash: a process filling two cores of an
        // eight-core machine reads 200%, while it adds 25% to the machine's figure above.
        column->addWidget(metricNote(
            m_metric == QuillmoorMetric::memory
                ? metricText("Process memory is resident memory. Shared pages may appear in several processes; these "
                             "rows do not add up to machine memory.")
                : metricText("A process can use more than 100% across multiple cores. Machine utilization above is "
                             "normalized across all CPUs."),
            content));
    }
    // Takes the spare height, so a short page stays packed at the top.
    column->addStretch(1);
    return content;
}

}  // namespace quillmoor

#include "moc_metric_detail_view.cpp"
