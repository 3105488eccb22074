/*
 * Hands this area's checks to the diagnostic slots without running any of them. Checks that take a
 * command's value go through one helper, which wraps them in finishedCheck; the two route checks
 * are registered directly and ignore the store they are offered. A slot has its check only after
 * install() has been called.
 */
#include "app/diagnostics/uxchecks_diagnostics.h"

#include "app/diagnostics/capture_privacy_check.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/freshness_check.h"
#include "app/diagnostics/native_state_renders.h"
#include "app/diagnostics/noise_check.h"
#include "app/diagnostics/panel_opening_checks.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::UxChecksDiagnostics {

namespace {

using DiagnosticSlots::Step;

void fillUxChecksStep(Step step, std::function<QString(const QString& value)> check) {
    // The check is moved into the stored function because the slot outlives this call. The inner
    // lambda only borrows it and the value, so finishedCheck must run it before returning.
    DiagnosticSlots::setStep(step, [check = std::move(check)](const QString& value) {
        return ModuleDiagnostics::finishedCheck([&] { return check(value); });
    });
}

}  // namespace

void install() {
    fillUxChecksStep(Step::uxFreshness, &FreshnessCheck::run);
    fillUxChecksStep(Step::noise, [](const QString&) { return NoiseCheck::run(); });
    fillUxChecksStep(Step::capturePrivacy, &CapturePrivacyCheck::run);
    fillUxChecksStep(Step::screenRecordingRender, &NativeStateRenders::screenRecordingRender);
    fillUxChecksStep(Step::redesignRender, &NativeStateRenders::redesignRender);
    fillUxChecksStep(Step::overview, &NativeStateRenders::overview);
    // Both build their own stores, as their openings need fresh ones.
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::noticeOpening,
                                   [](QuillmoorStore&) { return ModuleDiagnostics::checkNoticeOpening(); });
    DiagnosticSlots::setRouteCheck(DiagnosticSlots::RouteArea::panelOpening,
                                   [](QuillmoorStore&) { return ModuleDiagnostics::checkPanelOpening(); });
}

}  // namespace quillmoor::UxChecksDiagnostics
