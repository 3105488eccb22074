/*
 * Checks the detail page of a metric, and the trend chart on it, against a real store driven by a
 * fake clock. Most tests follow one path: build a snapshot, hand it to the store with receive,
 * construct a MetricDetailView, then find child widgets by object name and compare their text. The
 * view is constructed after the data arrives, so these tests cover a page's first build and not
 * its update. The last test needs no store and exercises the chart alone, down to single pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtWidgets/QLabel>

#include "app/views/approvals/approval_view_parts.h"
#include "app/views/machines/metric_detail_view.h"
#include "app/views/machines/quillmoor_sparkline.h"
#include "app/views/machines/temperature_sensors_view.h"
#include "app/ui/dark_appearance.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/preferences.h"
#include "../machines/accessible_dump.h"
#include "../sources/view_pictures.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// 2^30 bytes. The pages print 3 of these as "3.0 GB", so the expected texts hold only while the
// view divides by the same number.
constexpr double kMetricDetailGiB = 1073741824.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The name is derived from the id, so 4242 is shown as "proc-4242". An empty cpu means the process
// has no reading, which the page shows as a dash and not as 0%.
ProcessTelemetry process(qint64 id, std::optional<double> cpu, double memory) {
    ProcessTelemetry p;
    p.id = id;
    p.name = u"proc-"_s + QString::number(id);
    p.cpuPercent = cpu;
    p.memoryBytes = memory;
    return p;
}

// Without tokens the usage stays unset instead of being set to zero, because the page has to tell
// "nothing reported" from a count.
CodexThread session(const QString& id, std::optional<qint64> tokens, const QString& status = u"working"_s) {
    CodexThread thread;
    thread.id = id;
    thread.title = u"Session "_s + id;
    thread.status = status;
    if (tokens) {
        TokenUsage usage;
        usage.totalTokens = *tokens;
        thread.usage = usage;
    }
    return thread;
}

// Keeps the order findChildren returns, so comparing the result with a list checks the row order
// as well as the texts. It also checks the count: a second headline would fail a one-entry
// comparison.
QStringList texts(QWidget* root, const QString& name) {
    QStringList list;
    for (DigitsLabel* label : root->findChildren<DigitsLabel*>(name))
        list.append(label->text());
    return list;
}

// Matches the whole text of a label, not a part of it. Hidden labels count too, since findChildren
// ignores visibility.
bool showsLabel(QWidget* root, const QString& text) {
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text() == text; });
}

// Member order matters here. The temporary home is constructed first and destroyed last, so it
// surrounds every use of preferences, and the clock outlives the store that was given its
// environment.
class MetricDetailTest : public ::testing::Test {
protected:
    // The preference is written and synced before the store exists. That is why the store is held
    // by pointer: as a plain member it would be constructed before this body runs.
    MetricDetailTest() {
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.sync();
        m_store = std::make_unique<QuillmoorStore>(false, m_clock.environment());
    }
    // Settling happens in the destructor body, while the store, the clock and the home are all
    // still alive.
    ~MetricDetailTest() override { settle(*m_store); }

    TempHome m_home;
    FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
};

TEST_F(MetricDetailTest, WithoutASnapshotEveryHeadlineIsADash) {
    // Memory keeps its unit beside the dash; the other three metrics show the dash alone.
    const struct {
        QuillmoorMetric metric;
        QString headline;
    } cases[] = {{QuillmoorMetric::cpu, u"—"_s},
                 {QuillmoorMetric::memory, u"— GB"_s},
                 {QuillmoorMetric::tokens, u"—"_s},
                 {QuillmoorMetric::temperature, u"—"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.metric).toStdString());
        MetricDetailView view(*m_store, c.metric);
        EXPECT_EQ(texts(view.content(), u"metricHeadline"_s), QStringList{c.headline});
        EXPECT_TRUE(view.content()->findChildren<QWidget*>(u"metricProcess"_s).isEmpty());
        EXPECT_EQ(view.sparkline()->accessibleValue(), u"—"_s);
    }
    MetricDetailView cpu(*m_store, QuillmoorMetric::cpu);
    EXPECT_TRUE(showsLabel(cpu.content(), u"Process readings will appear when the collector reports them."_s));
    EXPECT_FALSE(showsLabel(cpu.content(), u"Earlier samples"_s));
    MetricDetailView temperature(*m_store, QuillmoorMetric::temperature);
    EXPECT_TRUE(showsLabel(temperature.content(), u"No readable temperature sensors."_s));
    MetricDetailView tokens(*m_store, QuillmoorMetric::tokens);
    // The heading for the sessions goes away without data, but the note explaining how tokens are
    // counted stays.
    EXPECT_FALSE(showsLabel(tokens.content(), u"Chats reporting usage"_s));
    EXPECT_TRUE(showsLabel(tokens.content(), u"Session rows show reported lifetime usage. The graph shows newly "
                                             u"observed tokens; cached input and reasoning are already included."_s));
}

TEST_F(MetricDetailTest, ProcessesAreSortedByTheMetricAndCutToEight) {
    Snapshot snapshot = sampleSnapshot(m_clock.now, 0, u"lab"_s);
    snapshot.system.processes = QList<ProcessTelemetry>{process(1, 5, 3 * kMetricDetailGiB), process(2, std::nullopt, 1 * kMetricDetailGiB),
                                                        process(3, 180, 2 * kMetricDetailGiB)};
    m_store->receive(snapshot, std::nullopt);
    MetricDetailView memory(*m_store, QuillmoorMetric::memory);
    // The same three processes give a different order for each metric: ids 1, 3, 2 by memory and
    // 3, 1, 2 by CPU. The 180% shows that a value above 100 is not clamped, and the process
    // without a reading comes last.
    EXPECT_EQ(texts(memory.content(), u"metricProcessValue"_s), (QStringList{u"3.0 GB"_s, u"2.0 GB"_s, u"1.0 GB"_s}));
    MetricDetailView cpu(*m_store, QuillmoorMetric::cpu);
    EXPECT_EQ(texts(cpu.content(), u"metricProcessValue"_s), (QStringList{u"180%"_s, u"5%"_s, u"—"_s}));

    QList<ProcessTelemetry> ten;
    // i % 3 produces many ties: ids 2, 5 and 8 get 2, ids 1, 7 and 10 get 1, and ids 3, 6 and 9
    // get 0. Id 4 has no reading and must land between 3 and 6.
    for (int i = 1; i <= 10; ++i)
        ten.append(process(i, i == 4 ? std::optional<double>() : std::optional<double>(i % 3), 0));
    snapshot.system.processes = ten;
    // processesBy returns all ten, sorted. The cut to eight shows only in the rows of the page
    // built below.
    const QList<ProcessTelemetry> sorted = MetricDetailView::processesBy(QuillmoorMetric::cpu, snapshot);
    QList<qint64> ids;
    for (const ProcessTelemetry& p : sorted)
        ids.append(p.id);
    // Equal readings keep the collector's order; no reading counts as 0.
    EXPECT_EQ(ids, (QList<qint64>{2, 5, 8, 1, 7, 10, 3, 4, 6, 9}));
    m_store->receive(snapshot, std::nullopt);
    MetricDetailView many(*m_store, QuillmoorMetric::cpu);
    EXPECT_EQ(many.content()->findChildren<QWidget*>(u"metricProcess"_s).size(), 8);
}

TEST_F(MetricDetailTest, TokensPageListsSessionsByReportedTokens) {
    Snapshot snapshot = sampleSnapshot(m_clock.now, 0, u"lab"_s);
    // 9994 and 9995 sit on either side of a rounding step: three digits are kept, so they read
    // 9.99k and 10.0k. The status "bogus" stands for one the page does not know, shown as
    // "Unconfirmed".
    snapshot.codex.threads = {session(u"a"_s, std::nullopt), session(u"b"_s, 9994, u"completed"_s),
                              session(u"c"_s, 1234567, u"bogus"_s), session(u"d"_s, 9995)};
    snapshot.codex.totalTokens = 5000;
    snapshot.codex.usageKnownThreads = 0;
    m_store->receive(snapshot, std::nullopt);
    // Makes the tokens page the store's current detail, since constructing the view directly does
    // not go through the store's navigation. Going back from the session needs this entry to
    // return to.
    m_store->showDetail(QuillmoorDetail::metric(QuillmoorMetric::tokens));
    MetricDetailView view(*m_store, QuillmoorMetric::tokens);
    // No known usage: the headline is a dash even with a total.
    EXPECT_EQ(texts(view.content(), u"metricHeadline"_s), QStringList{u"—"_s});
    EXPECT_EQ(texts(view.content(), u"metricSessionTokens"_s),
              (QStringList{u"1.23M"_s, u"10.0k"_s, u"9.99k"_s, u"—"_s}));
    QStringList words;
    for (QLabel* label : view.content()->findChildren<QLabel*>(u"metricSessionStatus"_s))
        words.append(label->text());
    // Same row order as the token counts: c, d, b, a.
    EXPECT_EQ(words, (QStringList{u"Unconfirmed"_s, u"Working"_s, u"Complete"_s, u"Working"_s}));

    // A session opens over this page; Back returns here.
    view.content()->findChildren<QuillmoorButton*>(u"metricSession"_s).at(0)->click();
    // The first row is c, the session with the most tokens.
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::thread(u"c"_s));
    m_store->goBack();
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::metric(QuillmoorMetric::tokens));
}

TEST_F(MetricDetailTest, SensorsShowOneDecimalWhileTheHeadlineRounds) {
    Snapshot snapshot = sampleSnapshot(m_clock.now, 0, u"lab"_s);
    // 47.96 rounds to 48 in the headline and to 48.0 in the sensor row, so the two formats can be
    // told apart.
    snapshot.system.cpuCelsius = 47.96;
    snapshot.system.temperatures = {{u"Package id 0"_s, u"coretemp"_s, 47.96, u"hwmon2/temp1"_s},
                                    {u"NVMe Composite"_s, u"nvme"_s, kNaN, std::nullopt}};
    m_store->receive(snapshot, std::nullopt);
    MetricDetailView view(*m_store, QuillmoorMetric::temperature);
    EXPECT_EQ(texts(view.content(), u"metricHeadline"_s), QStringList{u"48°C"_s});
    const QList<QWidget*> rows = view.content()->findChildren<QWidget*>(u"temperatureSensor"_s);
    // Stops the test here if a row is missing, because the indexed reads below need both. The
    // sensor whose reading is NaN still gets a row, with a dash.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->accessibleName(), u"Package id 0, 48.0°C"_s);
    EXPECT_EQ(rows.at(0)->toolTip(), u"coretemp"_s);
    EXPECT_EQ(rows.at(1)->accessibleName(), u"NVMe Composite, —"_s);
}

TEST_F(MetricDetailTest, TheTrendShowsTheSourcesHistoryAndRenders) {
    applyDarkAppearance();
    // An SSH source: its history is kept under its own key, not the bare destination.
    m_store->setDestination(u"lab"_s);
    // Thirty samples, with the clock moved on by 15 after each so that no two share a time. The
    // sine keeps the CPU value between 5 and 35.
    for (int i = 0; i < 30; ++i) {
        Snapshot snapshot = sampleSnapshot(m_clock.now, 0, u"lab"_s);
        snapshot.system.cpuPercent = 20 + 15 * std::sin(i / 3.0);
        snapshot.system.processes = QList<ProcessTelemetry>{process(4242, 42.4, kMetricDetailGiB), process(7, 3, kMetricDetailGiB)};
        m_store->receive(snapshot, std::nullopt);
        m_clock.now += 15;
    }
    MetricDetailView view(*m_store, QuillmoorMetric::cpu);
    ASSERT_NE(view.sparkline(), nullptr);
    EXPECT_FALSE(view.sparkline()->readings().isEmpty());
    EXPECT_TRUE(showsLabel(view.content(), u"Earlier samples"_s));
    EXPECT_EQ(view.sparkline()->height(), MetricDetailView::trendHeight);
    savePictures(view, u"metric-detail-cpu"_s, 440, 620);
    const QStringList dump = accessibleDump(view, u"metric-detail-cpu"_s);
    EXPECT_TRUE(dumpHolds(dump, u"CPU | Machine utilization and the processes using it."_s));
    EXPECT_TRUE(dumpHolds(dump, u"CPU recent trend ="_s));
    // The row is spoken as name, id and value, with 42.4 rounded to 42%.
    EXPECT_TRUE(dumpHolds(dump, u"proc-4242, #4242, 42%"_s));

    MetricDetailView empty(*m_store, QuillmoorMetric::temperature);
    savePictures(empty, u"metric-detail-temperature-empty"_s, 440, 480);
}

TEST(QuillmoorSparklineView, SpeaksTheLatestReadingAndDrawsOnlyWithReadings) {
    QuillmoorSparkline chart({40, kNaN, 42.4}, Qt::white, 100, u"CPU recent trend"_s, u" percent"_s);
    // NaN is dropped when the chart is constructed, so the spoken value comes from the last real
    // reading, 42.4. With nothing but NaN no reading is left, and the dash is spoken without the
    // unit.
    EXPECT_EQ(chart.readings(), (QList<double>{40, 42.4}));
    EXPECT_EQ(chart.accessibleValue(), u"42 percent"_s);
    QuillmoorSparkline none({kNaN}, Qt::white, 100, u"CPU recent trend"_s, u" percent"_s);
    EXPECT_EQ(none.accessibleValue(), u"—"_s);

    // The latest mark sits on the last point: full colour there, none in the empty state.
    const QImage drawn = QuillmoorSparkline::render({200, 70}, 1, {0, 100}, Qt::white, 100);
    // The last reading is 100 on a chart given 100 as its scale, so its point lies in the top
    // right corner. Pixel (198, 2) of the 200 by 70 image is next to that corner.
    EXPECT_EQ(qAlpha(drawn.pixel(198, 2)), 255);
    const QImage emptyState = QuillmoorSparkline::render({200, 70}, 1, {}, Qt::white, 100);
    EXPECT_EQ(qAlpha(emptyState.pixel(198, 2)), 0);
    // Saves pictures at both pixel ratios, as "@1x" and "@2x". arg applies to the file name alone,
    // before the folder is joined on, so a percent sign in the folder path is left as it is.
    for (const qreal dpr : {1.0, 2.0}) {
        QuillmoorSparkline::render({360, 70}, dpr, {10, 30, 20, 60, 45}, Qt::white, 100)
            .save(pictureFolder() + u"/sparkline@%1x.png"_s.arg(int(dpr)));
        QuillmoorSparkline::render({360, 70}, dpr, {}, Qt::white, 100)
            .save(pictureFolder() + u"/sparkline-empty@%1x.png"_s.arg(int(dpr)));
    }
}

}  // namespace
