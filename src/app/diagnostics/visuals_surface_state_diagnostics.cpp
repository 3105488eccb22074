/*
 * Draws seven surface state fixtures, each from its own fresh store. render walks inventory,
 * brings the store into the named state, and hands it to a NotchView; the weekly recap is the
 * exception and is painted as a card in a fixture panel. The preparation functions check that the
 * state was really reached and throw before an image is written if it was not. The recap and the
 * processor trend share seedHistory, which feeds samples in one by one so that the history builds
 * up from them.
 */
#include "app/diagnostics/visuals_surface_state_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "app/diagnostics/cards_fixture_panel.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_renders.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/views/inbox/recap_share_card.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_detail.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_theme.h"
#include "core/crown/crown_presentation.h"
#include "core/inbox/activity_history.h"
#include "core/sessions/agent_status.h"
#include "core/sources/snapshot.h"

namespace quillmoor::SurfaceStateDiagnostics {

namespace {

const QString kSurfaceFirstRun = QStringLiteral("Inbox-first-run");
const QString kSurfaceInboxUsage = QStringLiteral("Inbox-usage-high");
const QString kSurfaceCrownUsage = QStringLiteral("Crown-usage-high");
const QString kSurfaceNoMatches = QStringLiteral("Search-no-matches");
const QString kSurfaceRecap = QStringLiteral("Weekly-recap-share");
const QString kSurfaceCpuTrend = QStringLiteral("Metric-cpu-trend");
const QString kSurfaceMusicOff = QStringLiteral("Music-disabled");

// The CPU readings of the six seeded samples, 25 s apart and ending now.
constexpr double kSurfaceCpuPercent[] = {12, 31, 24, 68, 43, 56};
// Paired by index with the percentages above. Both arrays need one entry for each pass of the loop
// in seedHistory, which counts to six.
constexpr double kSurfaceCpuCelsius[] = {47, 49, 48, 58, 53, 55};
// Six samples span five gaps, 5 × 25 = 125 seconds, and seedHistory uses that 125 as its starting
// offset. Change the spacing or the number of samples and the offset has to follow.
constexpr double kSurfaceSampleSpacing = 25;

double surfaceNow(const QuillmoorStore& store) {
    return store.environment().now();
}

void surfaceSessions(QuillmoorStore& store) {
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::working, ThreadState::working}, false);
}

// Claude in the high band on its five-hour window, Codex at `codexPercent` on its weekly one.
UsageLimits surfaceLimits(double codexPercent, double t) {
    AgentLimits claude;
    claude.fiveHour = LimitWindow{86, t + 3600};
    claude.weekly = LimitWindow{62, t + 86400};
    claude.observedAt = t;
    AgentLimits codex;
    codex.weekly = LimitWindow{codexPercent, t + 86400};
    codex.observedAt = t;
    return UsageLimits{claude, codex};
}

// Needs a store that already holds a snapshot, since it is dereferenced without a test. The rest
// of the snapshot is kept and just the limits are replaced, so the sessions stay as they were.
void putLimits(QuillmoorStore& store, double codexPercent, double t) {
    Snapshot snapshot = *store.snapshot();
    snapshot.limits = surfaceLimits(codexPercent, t);
    setFixtureSnapshot(store, snapshot);
}

// Six demo samples with varying CPU readings, each received as the store receives a
// telemetry line (the history, the recap and the snapshot follow).
void seedHistory(QuillmoorStore& store) {
    // Read once before the loop, so the spacing between samples is exact however long each pass
    // takes.
    const double t0 = surfaceNow(store);
    for (int k = 0; k < 6; ++k) {
        QJsonObject sample = Snapshot::demo().toJson().toObject();
        QJsonObject system = sample.value(QStringLiteral("system")).toObject();
        // A value that is not an object turns into an empty one in toObject, so the shape is
        // tested here; otherwise a sample holding little more than the two readings would go on to
        // the decoder.
        if (sample.isEmpty() || !sample.value(QStringLiteral("system")).isObject())
            ModuleDiagnostics::fail(QStringLiteral("Cannot prepare metric snapshot."));
        // The first sample lies at t0 - 125 and the last, with k = 5, at t0 - 125 + 125 = t0. They
        // are therefore fed in from oldest to newest.
        sample.insert(QStringLiteral("sampledAt"), t0 - 125 + kSurfaceSampleSpacing * k);
        system.insert(QStringLiteral("cpuPercent"), kSurfaceCpuPercent[k]);
        system.insert(QStringLiteral("cpuCelsius"), kSurfaceCpuCelsius[k]);
        sample.insert(QStringLiteral("system"), system);
        // Going through JSON and the decoder puts the seeded readings through the same parsing as
        // any other snapshot text, and a decoding error stops the fixture with its description.
        const auto decoded = Snapshot::decode(QJsonDocument(sample).toJson(QJsonDocument::Compact));
        if (!decoded)
            ModuleDiagnostics::fail(describe(decoded.error()));
        setFixtureSnapshot(store, *decoded);
    }
}

// The recap card as the share image draws it.
class SurfaceRecapCard final : public QWidget {
public:
    // The fixed size matches the hosting size that render passes, so the card fills the panel
    // without being scaled or cut.
    SurfaceRecapCard(RecapShareCard card, QWidget* parent) : QWidget(parent), m_card(std::move(card)) {
        setFixedSize(RecapShareCard::kSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_card.paint(painter);
    }

private:
    RecapShareCard m_card;
};

// Does not call surfaceSessions, because that would give the store a snapshot and end the first
// run. The two checks then confirm an empty inbox that offers the demo, and a status that reads as
// watching.
void prepareFirstRun(QuillmoorStore& store) {
    store.setDemoMode(false);
    store.setDestination(QString());
    // A fresh store has received nothing and holds no snapshot.
    store.setThisMac(true);
    store.setExpanded(true);
    store.resetNavigation();
    const double now = surfaceNow(store);
    ModuleDiagnostics::require(store.offersDemo() && !store.snapshot() && !store.lastReceived() &&
                                   store.inbox(now).isEmpty(),
                               QStringLiteral("First-run fixture did not reach its empty inbox."));
    ModuleDiagnostics::require(store.watchingFirstRun(now),
                               QStringLiteral("First run on this computer must read as watching, not as unavailable."));
}

// The crown variant is tested on both sides of the limit: at 89% the trailing wing must stay
// empty, and at 92% it must show the meter. The inbox variant goes straight to 92% and is drawn
// with the panel open.
void prepareUsage(QuillmoorStore& store, bool crown) {
    surfaceSessions(store);
    ModuleDiagnostics::require(store.snapshot().has_value(), QStringLiteral("Usage fixture has no snapshot."));
    const double t = surfaceNow(store);
    if (crown) {
        store.setExpanded(false);
        putLimits(store, 89, t);
        const CrownPresentation high = store.crownPresentation(surfaceNow(store));
        ModuleDiagnostics::require(!high.trailing() && high.alive() &&
                                       high.width() == CrownPresentation::Width::compact &&
                                       store.collapsedWidth() > store.notchWidth(),
                                   QStringLiteral("Usage from 80 to 89% must stay in the panel; only the alive ear "
                                                  "may widen the crown."));
    }
    putLimits(store, 92, t);
    const auto& limits = store.snapshot()->limits;
    const QList<UsageReading> readings = limits ? limits->readings(t) : QList<UsageReading>();
    const bool aboveCrown = std::any_of(readings.begin(), readings.end(), [](const UsageReading& reading) {
        return reading.window.usedPercent > UsageReading::crownThreshold;
    });
    // Three readings are expected from surfaceLimits: Claude at 86 and 62, and Codex at 92. At
    // least one has to lie strictly above the crown threshold.
    ModuleDiagnostics::require(readings.size() == 3 && aboveCrown,
                               QStringLiteral("Usage fixture did not provide live high readings."));
    store.setExpanded(!crown);
    if (crown) {
        const CrownPresentation nearLimit = store.crownPresentation(surfaceNow(store));
        const auto& trailing = nearLimit.trailing();
        const auto& lip = nearLimit.lip();
        ModuleDiagnostics::require(trailing && *trailing == CrownPresentation::TrailingMark::usage(92) && lip &&
                                       lip->tone == AgentStatus::Lip::Tone::usage(92) &&
                                       store.collapsedWidth() > store.notchWidth(),
                                   QStringLiteral("Usage at 90% must show its lip meter and its ring on the trailing "
                                                  "wing."));
    }
}

// The samples come from the demo snapshot, so the recap is asked for under the demo source. Zero
// observed minutes or a missing average would give a card without figures, hence the check.
WeeklyRecap prepareRecap(QuillmoorStore& store) {
    surfaceSessions(store);
    seedHistory(store);
    WeeklyRecap recap = store.activityHistory().recap(ActivityHistory::demoSource(), surfaceNow(store));
    ModuleDiagnostics::require(recap.observedMinutes > 0 && recap.averageCPU && *recap.averageCPU > 0,
                               QStringLiteral("Recap fixture has no readings."));
    return recap;
}

void prepareCpuTrend(QuillmoorStore& store) {
    surfaceSessions(store);
    seedHistory(store);
    ModuleDiagnostics::require(trendVaries(store.activityHistory().values(QuillmoorMetric::cpu, store.sourceKey())),
                               QStringLiteral("Metric fixture has no varying finite trend."));
    store.showDetail(QuillmoorDetail::metric(QuillmoorMetric::cpu), QuillmoorDetail::machines());
}

void renderRootView(QuillmoorStore& store, const QString& folder, const QString& name) {
    NotchView view(store, FramesStillPointer::shared());
    ModuleDiagnostics::panelRenderFunction(folder, store)(name, view);
}

}  // namespace

// Needs at least three values, all finite, with two or more different ones: {5, 5, 6} passes,
// while {5, 6} is too short and {5, 5, 5} is flat. Finiteness is tested before the set is built
// because NaN does not equal itself, so repeated NaNs would count as different values.
bool trendVaries(const QList<double>& values) {
    if (values.size() < 3)
        return false;
    for (const double value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return QSet<double>(values.begin(), values.end()).size() >= 2;
}

// Also sets the drawing order, since render loops over this list. A name added here needs a branch
// in render, or it is drawn as the Music-disabled page.
QStringList inventory() {
    return {kSurfaceFirstRun, kSurfaceInboxUsage, kSurfaceCrownUsage, kSurfaceNoMatches,
            kSurfaceRecap,    kSurfaceCpuTrend,   kSurfaceMusicOff};
}

QStringList render(const QString& folder, const std::optional<QString>& fixture) {
    QStringList written;
    for (const QString& name : inventory()) {
        if (fixture && *fixture != name)
            continue;
        QuillmoorStore store(true);
        if (name == kSurfaceRecap) {
            // The panel builder captures the recap by reference, so it is kept in a local that
            // lives until the panel has been rendered.
            const WeeklyRecap recap = prepareRecap(store);
            CardsFixturePanel::Hosting hosting;
            hosting.size = RecapShareCard::kSize;
            hosting.background = QuillmoorTheme::canvas();
            CardsFixturePanel::render(folder, name, hosting, [&](QWidget* panel) {
                return new SurfaceRecapCard(RecapShareCard(recap, QStringLiteral("Studio")), panel);
            });
        } else {
            if (name == kSurfaceFirstRun) {
                prepareFirstRun(store);
            } else if (name == kSurfaceInboxUsage || name == kSurfaceCrownUsage) {
                prepareUsage(store, name == kSurfaceCrownUsage);
            } else if (name == kSurfaceNoMatches) {
                surfaceSessions(store);
                store.showPalette();
                store.setSearchQuery(QStringLiteral("no-matches-visual-fixture-7c3d"));
            } else if (name == kSurfaceCpuTrend) {
                prepareCpuTrend(store);
            } else {
                // Handles Music-disabled, the one name left. The music page is opened with music
                // switched off, so it shows the disabled state and not a player.
                surfaceSessions(store);
                store.setMusicEnabled(false);
                store.showDetail(QuillmoorDetail::music(), std::nullopt);
            }
            renderRootView(store, folder, name);
        }
        written << name;
    }
    return written;
}

}  // namespace quillmoor::SurfaceStateDiagnostics
