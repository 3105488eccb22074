// An SSH machine whose name never resolves, reached through the real ssh, beside this
// machine's real collector: the machine that fails is shown failing, by name, in the
// inbox and on the Machines page, while this machine's readings go on.

#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "app/controllers/sources/live_sources.h"
#include "app/sources/view_pictures.h"
#include "app/store/store_test_support.h"
#include "app/settings_pages/settings_pages.h"
#include "app/views/inbox/inbox_pane.h"
#include "app/views/settings/settings_window.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// ".invalid" never resolves, by its definition.
const QString kMachine = u"build-box-east.invalid"_s;

// The texts of the labels under `widget` that it shows.
QStringList shownTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

TEST(FailingSource, AMachineThatIsNeverReachedIsShownFailingByNameWhileThisMacDelivers) {
    testing::TempHome home;
    {
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", true);
        defaults.setValue("sshDestination", kMachine);
        defaults.sync();
    }
    testing::FakeClock clock;
    QuillmoorStore store(false, clock.environment(QStringLiteral(QUILLMOOR_COLLECTOR_PATH)));
    testing::settle(store);
    store.start();
    const LiveSources& live = store.live();
    // This machine delivers; the SSH machine has failed at least once.
    const bool reached = QTest::qWaitFor(
        [&] { return live.remoteProblem().has_value() && live.localPhase() == LiveSources::Phase::connected; }, 60'000);
    if (!reached && !live.localPython()) {
        store.stop();
        GTEST_SKIP() << "no Python 3.9 or later here";
    }
    ASSERT_TRUE(reached) << "this machine: " << live.localProblem().value_or(u"-"_s).toStdString()
                         << "; the SSH machine: " << live.remoteProblem().value_or(u"-"_s).toStdString();
    const QString problem = *live.remoteProblem();
    EXPECT_TRUE(problem.contains(kMachine)) << problem.toStdString();
    const QString failing = kMachine + u" isn\u2019t answering. "_s + problem;

    // The inbox: all quiet on this machine, and the SSH machine failing, by name.
    InboxPane pane(store);
    testing::savePictures(pane, u"inbox-failing-source"_s, 420, 360);
    EXPECT_EQ(pane.state(), InboxPane::State::quiet);
    EXPECT_TRUE(shownTexts(pane).contains(failing)) << shownTexts(pane).join(u" | "_s).toStdString();

    // The Machines page says the same under the machine's field.
    SettingsWindow window(&store, QuillmoorSettingsPage::machines, false);
    Preferences defaults;
    SettingsPageServices services;
    services.defaults = &defaults;
    services.quit = [] {};
    SettingsPages::install(window, std::move(services));
    window.show();
    QApplication::processEvents();
    auto* card = window.findChild<QWidget*>(u"settings.liveConnection"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(shownTexts(*card).contains(failing)) << shownTexts(*card).join(u" | "_s).toStdString();
    testing::savePictures(*card, u"machines-failing-source"_s, 480);
    window.close();
    store.stop();
}

}  // namespace
}  // namespace quillmoor
