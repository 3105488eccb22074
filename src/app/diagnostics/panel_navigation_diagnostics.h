#pragma once

// Plugs the panel's navigation checks into the module route run and the panel benchmark
// into its flag row.

namespace quillmoor::PanelNavigationDiagnostics {

void install();

}  // namespace quillmoor::PanelNavigationDiagnostics
