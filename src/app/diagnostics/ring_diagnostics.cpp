/*
 * Drives a real status ring and a real agent lip through fixed series of states and compares what
 * each view reports with the rule for that state. The views are fed through apply() and read back
 * through their running animations, shown strokes and lines. Later stages measure against what
 * earlier ones left on screen, so the order of the calls is part of the check. run() chains the
 * two checks, and install() registers that chain as a step of the route run.
 */
#include "app/diagnostics/ring_diagnostics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtGui/QResizeEvent>
#include <QtGui/QTransform>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/views/inbox/agent_lip.h"
#include "app/platform/power_conditions.h"
#include "app/ui/animation_switch.h"
#include "app/ui/status_ring.h"

namespace quillmoor::RingDiagnostics {

namespace {

using namespace std::chrono_literals;
using LipTone = AgentStatus::Lip::Tone;
using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

// Bounds the search for the middle of the swing. The first sample is taken before any step, so the
// clock advances at most 199 x 10 = 1990 ms.
constexpr int kRingMiddleSamples = 200;
constexpr int kRingFrameMs = 10;

// Nothing is reduced under this policy. The static object keeps the returned reference valid for
// the whole run.
const MotionPolicy& fullMotion() {
    static const MotionPolicy motion(false, false, false);
    return motion;
}

const MotionPolicy& reducedMotion() {
    static const MotionPolicy motion(true, false, false);
    return motion;
}

// Low Power Mode is the power-saver profile: the motion that profile gives a view that
// does not ask for reduced motion itself.
MotionPolicy powerSaverMotion(const PowerConditions::Reader& probe) {
    // Without a probe, the reading has the saver on and a nominal thermal state, so the saver
    // alone has to still the lip.
    const PowerConditions saver(probe ? probe : [] { return PowerReading{true, ThermalState::nominal}; });
    return saver.motion(false);
}

// A window of its own at the screen's origin that shows without taking focus.
void showStill(QWidget& view, const QSize& size) {
    // The flags come before show(), because changing them on a visible widget hides it again.
    view.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    view.setAttribute(Qt::WA_ShowWithoutActivating);
    view.setGeometry(QRect(QPoint(0, 0), size));
    view.show();
}

// The plane's vertical scale at a tilt (degrees): what the eye sees of its height.
double verticalScale(double tiltDegrees) {
    // For example, 0 degrees gives 1, 60 gives 0.5 and 90 gives 0.
    return std::cos(tiltDegrees * std::numbers::pi / 180);
}

// Animation values arrive as variants. One that is no number, or is NaN or infinite, becomes none,
// and the caller's rule then fails instead of comparing with it.
std::optional<double> numberOf(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Both times are seconds since the epoch, the same clock as the `now` given to apply().
AgentStatus::Lip lipOf(LipTone tone, std::optional<double> output = std::nullopt,
                       std::optional<double> finishedAt = std::nullopt) {
    return AgentStatus::Lip{tone, output, finishedAt};
}

}  // namespace

// Takes one ring from rest to a level, interrupts it half way, and ends at rest with motion
// reduced. The stages cannot be reordered: each interruption needs the animation the stage before
// it started.
void checkRing() {
    // The swing is looked at part way: its clock moves only as the check steps it.
    AnimationSwitch::SteppedAnimations clock;
    StatusRing ring;
    showStill(ring, QSize(40, 30));
    const auto hideOnEveryWayOut = qScopeGuard([&ring] { ring.hide(); });
    const auto volume = [](double value) { return RingState::level(value, RingTone::volume); };

    ring.apply(RingState::rest(), 15, 2, fullMotion());
    require(ring.state().has_value() && ring.geometryRevision() > 0, QStringLiteral("Ring layers missing"));
    // The second apply() has exactly the same arguments, so the revision must stay where the first
    // one left it.
    const int geometry = ring.geometryRevision();
    ring.apply(RingState::rest(), 15, 2, fullMotion());
    require(ring.geometryRevision() == geometry, QStringLiteral("An identical update rebuilt the ring's geometry."));

    // The first level takes the ring out of rest and the second changes the target while the clock
    // stands still. Both animations must then be present together.
    ring.apply(volume(0.3), 18, 2, fullMotion());
    ring.apply(volume(0.4), 18, 2, fullMotion());
    require(findRunning(ring.runningAnimations(), QStringLiteral("swing"))
                && findRunning(ring.runningAnimations(), QStringLiteral("fill")),
            QStringLiteral("The ring did not swing and fill."));

    // Step the swing, a frame at a time, until it is part way between tilted and upright.
    bool middle = false;
    for (int sample = 0; sample < kRingMiddleSamples && !middle; ++sample) {
        if (sample > 0)
            clock.step(kRingFrameMs);
        QCoreApplication::sendPostedEvents();
        const double scale = verticalScale(ring.shownTilt());
        // The range corresponds to tilts of about 18 to 66 degrees. The loop stops at the first
        // hit and the clock is not stepped again, so the ring stays part way for the interruptions
        // below.
        middle = scale > 0.4 && scale < 0.95;
    }
    require(middle, QStringLiteral("The swing never passed through the middle."));

    // Read before the next apply(): these are the on-screen values that the interrupted animations
    // must start from.
    const double shownFill = ring.shownStrokeEnd();
    const double shownScale = verticalScale(ring.shownTilt());
    require(std::isfinite(shownFill) && std::isfinite(shownScale),
            QStringLiteral("Ring presentation layers unavailable"));

    ring.apply(volume(0.5), 21, 2, fullMotion());
    const auto fill = findRunning(ring.runningAnimations(), QStringLiteral("fill"));
    const auto fillFrom = fill ? numberOf(fill->startValue) : std::nullopt;
    // With 0.35 on screen, a new fill may start between 0.32 and 0.38; one starting at the old
    // target of 0.4 would fail.
    require(fillFrom && std::abs(*fillFrom - shownFill) <= 0.03,
            QStringLiteral("An interrupted fill jumped to its old target."));

    ring.apply(RingState::rest(), 21, 2, fullMotion());
    const auto swing = findRunning(ring.runningAnimations(), QStringLiteral("swing"));
    const auto swingFrom = swing ? numberOf(swing->startValue) : std::nullopt;
    // Compared as visible height rather than degrees. shownScale still holds although it was read
    // before the last apply(), since no time has been stepped in between.
    require(swingFrom && std::abs(verticalScale(*swingFrom) - shownScale) <= 0.1,
            QStringLiteral("An interrupted swing jumped to its old target."));

    // Arrives while the swing back to rest is under way, so reduced motion has to end running
    // animations as well as start none, leaving the ring at the final values of rest.
    ring.apply(RingState::rest(), 24, 2, reducedMotion());
    require(ring.runningAnimations().isEmpty(),
            QStringLiteral("With the desktop's animations off, a ring animation kept running."));
    require(ring.strokeEnd() == 0, QStringLiteral("With the desktop's animations off, the ring lost its final fill."));
}

// Needs no real waiting: each stage passes its own time to apply(), a few seconds further on than
// the last.
void checkLip(const PowerConditions::Reader& saver) {
    const QSize size(200, 37);
    AgentLip lip;
    showStill(lip, size);
    const auto hideOnEveryWayOut = qScopeGuard([&lip] { lip.hide(); });
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    const AgentLip::Style style{13, false, false};
    const MotionPolicy still(false, false, true);  // no ambient animation, nothing else reduced

    lip.apply(std::nullopt, style, fullMotion(), now);
    {
        const AgentLip::Strokes shown = lip.shownStrokes();
        require(shown.attention.end == 0 && shown.mark.end == 0 && shown.pip.opacity == 0,
                QStringLiteral("Calm must draw no activity or attention cue."));
    }

    lip.apply(lipOf(LipTone::working(), now), style, fullMotion(), now);
    // An output time one second newer than the last is what counts as new output.
    lip.apply(lipOf(LipTone::working(), now + 1), style, fullMotion(), now + 1);
    const auto glint = findRunning(lip.runningAnimations(), QStringLiteral("glint"));
    // The second comparison pins the constant itself, so a change to glintMs has to be made here
    // too.
    require(lip.shownStrokes().mark.end == 1 && glint && glint->durationMs == AgentLip::glintMs
                && AgentLip::glintMs == 1200,
            QStringLiteral("Working output must glint once on the contained activity mark."));

    // A layout pass at the same size, as the host gives the lip on every relayout.
    QResizeEvent resize(lip.size(), lip.size());
    // sendEvent handles the event before it returns, so the lip has already reacted when its
    // animations are read again.
    QCoreApplication::sendEvent(&lip, &resize);
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(&lip, &layout);
    // An unchanged start time shows that the same glint is still running; a restarted one would
    // have the right name but a later start.
    const auto afterLayout = findRunning(lip.runningAnimations(), QStringLiteral("glint"));
    require(afterLayout && afterLayout->start == glint->start,
            QStringLiteral("Layout must not restart output feedback."));

    // Every tone that calls for attention draws one short dash beneath the camera.
    for (const LipTone& tone : {LipTone::needsYou(), LipTone::noOutput(), LipTone::failed(), LipTone::stopped()}) {
        lip.apply(lipOf(tone), style, still, now + 20);
        const std::optional<QLineF> dash = lip.shownLines().attention;
        // The dash must be level, at most 10 long and strictly inside the 200-wide lip: 95 to 105
        // passes, while a line touching 0 or 200 fails. min and max allow it to be drawn in either
        // direction.
        require(lip.shownStrokes().attention.end == 1 && dash && dash->dy() == 0 && std::abs(dash->dx()) <= 10
                    && std::min(dash->x1(), dash->x2()) > 0 && std::max(dash->x1(), dash->x2()) < size.width(),
                QStringLiteral("Attention must be contained beneath the camera, never follow the notch perimeter."));
    }

    lip.apply(lipOf(LipTone::finished(), now + 30, now + 30), style, fullMotion(), now + 30);
    {
        const AgentLip::Strokes shown = lip.shownStrokes();
        require(shown.attention.end == 0 && shown.pip.opacity == 1 && shown.mark.end == 1,
                QStringLiteral("Finished must retain its contained pip and activity mark."));
    }

    lip.apply(lipOf(LipTone::usage(92)), style, still, now + 40);
    {
        const std::optional<QLineF> meter = lip.shownLines().meter;
        // 92 percent has to show as 0.92 of the meter. The meter line may be absent, but if
        // present it is at most 28 long.
        require(std::abs(lip.shownStrokes().meter.end - 0.92) <= 0.001 && (!meter || meter->length() <= 28),
                QStringLiteral("Usage must fill only the contained meter."));
    }

    for (const MotionPolicy& motion : {reducedMotion(), powerSaverMotion(saver)}) {
        // A new lip for each policy, so no animation from the stages above or the other policy can
        // be counted.
        AgentLip fresh;
        showStill(fresh, size);
        const auto hideFresh = qScopeGuard([&fresh] { fresh.hide(); });
        fresh.apply(lipOf(LipTone::needsYou()), style, motion, now);
        require(fresh.runningAnimations().isEmpty(),
                QStringLiteral("Reduced motion and low power must keep attention static."));
    }
}

// The steps answer empty strings because inSequence drops their lines. finishedCheck turns a
// thrown failure into a failed future, so a broken ring rule keeps the lip check from starting.
QFuture<QString> run() {
    return ModuleDiagnostics::inSequence(
        {[] {
             return ModuleDiagnostics::finishedCheck([] {
                 checkRing();
                 return QString();
             });
         },
         [] {
             return ModuleDiagnostics::finishedCheck([] {
                 checkLip();
                 return QString();
             });
         }},
        QString::fromUtf16(ModuleDiagnostics::kRingAndLipSentence));
}

// Only registers the step; nothing runs until the slot is called. The folder argument is ignored
// because these checks write no files.
void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::ringAndLip, [](const QString&) { return run(); });
}

}  // namespace quillmoor::RingDiagnostics
