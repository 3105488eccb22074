#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/diagnostics/paste_confirmation_diagnostics.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"
#include "support/diagnostic_failure_of.h"
#include "support/temp_home.h"

namespace quillmoor::paste_confirmation_diagnostics_test {
namespace {

// The real panel keys and clipboard pass both rules; with a collaborator that holds a
// dropped paste again (a restore that answers every change of the clipboard), Escape no
// longer cancels it and the check fails with the Escape rule.
TEST(PasteConfirmationDiagnosticsTest, PassesOnTheRealClipboardAndFailsWhenADroppedPasteComesBack) {
    testing::TempHome home;
    int count = 0;
    EXPECT_EQ(testing::failureOf([&] { count = PasteConfirmationDiagnostics::checkPasteConfirmation(); }), QString());
    EXPECT_EQ(count, 2);

    const auto holdsAgain = [](QuillmoorStore& store) {
        ClipboardMonitor& monitor = store.modules().clipboard();
        auto last = std::make_shared<std::optional<PendingPaste>>();
        QObject::connect(&monitor, &ClipboardMonitor::changed, &monitor, [&monitor, last] {
            if (monitor.pendingPaste())
                *last = monitor.pendingPaste();
            else if (*last)
                monitor.setPendingPaste(std::exchange(*last, std::nullopt));
        });
    };
    EXPECT_EQ(testing::failureOf([&] { PasteConfirmationDiagnostics::checkPasteConfirmation(holdsAgain); })
                  .toStdString(),
              "Escape must cancel a held paste and leave the panel open on Clipboard.");
}

}  // namespace
}  // namespace quillmoor::paste_confirmation_diagnostics_test
