/*
 * Shows a store with sample sessions in a panel, captures it while fresh and again after the wait,
 * and judges the text recognised in both images. A clock shared with the store starts out stopped
 * and is resumed between the two captures, so the store and the elapsed times here follow the same
 * time. run() collects an Observation, report() turns it into JSON with the results of
 * assertions(), and the file is written before those results are judged, so a failed run still
 * leaves its evidence.
 */
#include "app/diagnostics/freshness_check.h"

#include <memory>
#include <optional>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/diagnostics/uxchecks_panel_host.h"
#include "app/platform/text_recognition.h"
#include "app/store/quillmoor_store.h"
#include "core/foundation/private_files.h"

namespace quillmoor::FreshnessCheck {

namespace {

// The source counts as online for 6 s after a snapshot; the second capture comes after 9.
constexpr double kFreshnessBeforeBound = 6;
constexpr double kFreshnessAfterWait = 9;

// Looks for the phrase inside a single recognised line, ignoring case; a phrase split over two
// lines is not found. An empty list gives false, so an assertion that negates this holds on unread
// text and needs a positive one beside it, as beforeActiveBody is for beforeLiveHeader.
bool freshnessShows(const QStringList& lines, const QString& phrase) {
    for (const QString& line : lines)
        if (line.contains(phrase, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList freshnessRecognised(const QString& path) {
    auto lines = TextRecognition::lines(path);
    if (!lines)
        ModuleDiagnostics::fail(lines.error());
    return *lines;
}

double freshnessWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The store's clock for the check: it stands still from the snapshot's arrival until the
// first picture is taken, so that picture shows the panel at a moment it was fresh however
// long a busy machine takes to lay it out and grab it; then it runs at the wall clock's pace.
class FreshnessClock {
public:
    // While stopped, the answer is the stored moment; afterwards it is the wall clock less the
    // time spent stopped. Stopped at 100 and resumed at 103, the lag is 3, and a wall clock of 112
    // reads as 109.
    double now() const { return m_stoppedAt ? *m_stoppedAt : freshnessWallClock() - m_lag; }
    void resume() {
        // The lag is taken from the stopped moment, so time goes on from there without a jump. A
        // second call finds no stopped moment and changes nothing.
        if (m_stoppedAt)
            m_lag = freshnessWallClock() - *m_stoppedAt;
        m_stoppedAt.reset();
    }

private:
    std::optional<double> m_stoppedAt = freshnessWallClock();
    double m_lag = 0;
};

}  // namespace

// The two time bounds differ in kind: the first capture must end strictly below 6 s, the second at
// 9 s or later. Elapsed times of 0 and 9.2 pass both; 6 and 8.9 fail both.
QJsonObject assertions(const Observation& o) {
    return QJsonObject{
        {QStringLiteral("beforeFreshnessExpiry"), o.beforeElapsed < kFreshnessBeforeBound},
        {QStringLiteral("afterFreshnessExpiry"), o.afterElapsed >= kFreshnessAfterWait},
        {QStringLiteral("sameSnapshot"), o.sameSnapshot},
        {QStringLiteral("sameReceivedTimestamp"), o.sameReceivedTimestamp},
        // No view of the panel spells out "Live": the header is live while it carries no
        // not-watching mark.
        {QStringLiteral("beforeLiveHeader"), !freshnessShows(o.beforeText, QStringLiteral("Not watching"))},
        {QStringLiteral("beforeActiveBody"), freshnessShows(o.beforeText, QStringLiteral("Needs you"))},
        {QStringLiteral("afterNotWatchingHeader"), freshnessShows(o.afterText, QStringLiteral("Not watching"))},
        {QStringLiteral("afterUnavailableBody"), freshnessShows(o.afterText, QStringLiteral("Readings unavailable"))},
    };
}

// The hosting view, sample data and property update entries are constants that describe how run()
// is built, not measurements, so they must be kept in step with it.
QJsonObject report(const Observation& o, double totalElapsed) {
    return QJsonObject{
        {QStringLiteral("assertions"), assertions(o)},
        {QStringLiteral("beforeRenderedText"), QJsonArray::fromStringList(o.beforeText)},
        {QStringLiteral("afterRenderedText"), QJsonArray::fromStringList(o.afterText)},
        {QStringLiteral("textRecognition"), QString(TextRecognition::kEngineName)},
        {QStringLiteral("beforeCaptureElapsedSeconds"), o.beforeElapsed},
        {QStringLiteral("afterCaptureElapsedSeconds"), o.afterElapsed},
        {QStringLiteral("totalDiagnosticElapsedSeconds"), totalElapsed},
        {QStringLiteral("sameHostingView"), true},
        {QStringLiteral("view"), QStringLiteral("Inbox")},
        {QStringLiteral("sampleDataOnly"), true},
        {QStringLiteral("propertyUpdatesDuringWait"), false},
        {QStringLiteral("rendererVariant"), QStringLiteral("Ordinary native release")},
    };
}

QString run(const QString& folder) {
    const double wallStart = freshnessWallClock();
    auto clock = std::make_shared<FreshnessClock>();
    StoreEnvironment environment = StoreEnvironment::system();
    // The store's function shares ownership of the clock, so resuming it below also moves the
    // store's time.
    environment.now = [clock] { return clock->now(); };
    QuillmoorStore store(true, std::move(environment));
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::waiting}, false);
    store.setDemoMode(false);
    // The start is the moment the sample snapshot counts as received.
    const double start = store.lastReceived().value_or(clock->now());
    // Kept in encoded form so that the comparison after the wait is by content; no snapshot counts
    // as empty bytes.
    const QByteArray before = store.snapshot() ? store.snapshot()->encode() : QByteArray();

    UxChecksPanelHost host(store);
    host.show();
    Observation observation;
    const QString beforePath = QDir(folder).filePath(QStringLiteral("Freshness-before.png"));
    const QString afterPath = QDir(folder).filePath(QStringLiteral("Freshness-after.png"));
    try {
        if (!QDir().mkpath(folder))
            ModuleDiagnostics::fail(QCoreApplication::translate("Quillmoor", "The folder %1 could not be created.")
                                        .arg(QDir::toNativeSeparators(folder)));
        host.captureAsShown(beforePath);
        // Read before resume(), while the clock still stands, so the time the first capture took
        // is not counted.
        observation.beforeElapsed = clock->now() - start;
        clock->resume();
        // Nothing touches the store while the window passes; the view must notice alone.
        ModuleDiagnostics::pumpUntil([&] { return clock->now() - start >= kFreshnessAfterWait; },
                                     std::chrono::seconds(60));
        host.captureAsShown(afterPath);
        observation.afterElapsed = clock->now() - start;
        // Recognition waits until both images exist, so its running time cannot fall between the
        // captures or delay the second one.
        observation.beforeText = freshnessRecognised(beforePath);
        observation.afterText = freshnessRecognised(afterPath);
    } catch (...) {
        // A failed capture, wait or recognition must not leave the panel on screen; the same
        // exception then goes on to the caller.
        host.hide();
        throw;
    }
    observation.sameSnapshot = (store.snapshot() ? store.snapshot()->encode() : QByteArray()) == before;
    // An empty received time never equals a number, so this is false when the store has none, even
    // though `start` then fell back to the clock.
    observation.sameReceivedTimestamp = store.lastReceived() == start;

    const QJsonObject written = report(observation, freshnessWallClock() - wallStart);
    const bool saved = PrivateFiles::write(QJsonDocument(written).toJson(QJsonDocument::Indented),
                                           QDir(folder).filePath(QStringLiteral("freshness.json")));
    host.hide();
    if (!saved)
        ModuleDiagnostics::fail(
            QCoreApplication::translate("Quillmoor", "freshness.json could not be written in %1.")
                .arg(QDir::toNativeSeparators(folder)));
    const QJsonObject held = written.value(QStringLiteral("assertions")).toObject();
    // One false assertion fails the run; the file already holds all of them, so the message only
    // points there.
    for (auto it = held.begin(); it != held.end(); ++it)
        if (!it.value().toBool())
            ModuleDiagnostics::fail(QStringLiteral("The same-view native freshness check failed; inspect freshness.json."));
    return QStringLiteral(
        "Native inbox freshness expired automatically after at least 9 seconds in the same hosting view; crown and "
        "content changed together. No snapshots or properties changed during the wait.");
}

}  // namespace quillmoor::FreshnessCheck
