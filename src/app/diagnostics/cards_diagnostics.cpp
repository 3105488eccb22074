/*
 * Registers the card, badge and hook review checks with the self-check harness, so install() has
 * to run before the harness looks its slots up.
 */
#include "app/diagnostics/cards_diagnostics.h"

#include "app/diagnostics/agent_badge_diagnostics.h"
#include "app/diagnostics/approval_visual_diagnostics.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/hook_review_diagnostics.h"
#include "app/diagnostics/secondary_diagnostics.h"

namespace quillmoor::CardsDiagnostics {

void install() {
    using DiagnosticSlots::VisualFamily;
    AgentBadgeDiagnostics::install();
    HookReviewDiagnostics::install();
    // Each visual family takes a pair of functions, one for its inventory and one that renders;
    // both are merely stored here, not called.
    DiagnosticSlots::setVisualRenderer(VisualFamily::secondary,
                                       {&SecondaryDiagnostics::inventory, &SecondaryDiagnostics::render});
    DiagnosticSlots::setVisualRenderer(VisualFamily::approval,
                                       {&ApprovalVisualDiagnostics::inventory, &ApprovalVisualDiagnostics::render});
}

}  // namespace quillmoor::CardsDiagnostics
