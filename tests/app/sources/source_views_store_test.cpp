/*
 * Checks that a problem with this machine's own source reaches the inbox strip and the settings
 * row with the same text the store holds. Both tests start the fixture's store, wait for the
 * problem, then build a view from that store and read its labels. The second also goes the other
 * way, from a click on the row's switch to the stored preference and the running store.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QFuture>
#include <QtWidgets/QLabel>

#include "app/views/sources/inbox_status_strip.h"
#include "app/controllers/sources/live_sources.h"
#include "app/views/sources/source_view_parts.h"
#include "app/views/sources/this_mac_source_row.h"
#include "app/sources/view_pictures.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// A store whose This computer source finds no interpreter, so its collector reports a problem.
class SourceViewsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These values are written and synced before the store is built, so that demo mode is off
        // and this machine is watched when it starts.
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", true);
        defaults.sync();
        const QString collector = m_home.path() + u"/collector.py"_s;
        QFile file(collector);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("print(1)\n");
        file.close();
        StoreEnvironment environment = m_clock.environment(collector);
        // The future is already finished and holds no path, which stands for a search that ended
        // without a result.
        environment.sources.findPython = [] { return QtFuture::makeReadyFuture(std::optional<QString>()); };
        m_store = std::make_unique<QuillmoorStore>(false, environment);
        testing::settle(*m_store);
    }
    void TearDown() override {
        m_store->stop();
        m_store.reset();
    }
    void startAndWaitForTheProblem() {
        m_store->start();
        // Up to 50 rounds of at most 20 ms each bound the wait to about a second, and the loop
        // ends as soon as a problem is there.
        for (int i = 0; i < 50 && !m_store->live().localProblem(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(m_store->live().localProblem().has_value());
    }

    testing::TempHome m_home;
    testing::FakeClock m_clock;
    std::unique_ptr<QuillmoorStore> m_store;
};

TEST_F(SourceViewsStoreTest, TheStripNamesThisMachinesProblem) {
    startAndWaitForTheProblem();
    const InboxStripState state = InboxStripState::read(*m_store, m_clock.now);
    EXPECT_FALSE(state.demoMode);
    EXPECT_EQ(state.localProblem, m_store->live().localProblem());
    InboxStatusStrip strip;
    strip.setState(state);
    auto* row = qobject_cast<SymbolLabel*>(strip.problemRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text()->text(), *m_store->live().localProblem());
    // isVisibleTo asks whether the badge would show if the strip did, so the strip need not be on
    // screen.
    EXPECT_FALSE(strip.demoBadge()->isVisibleTo(&strip));
    testing::savePictures(strip, u"strip-no-python"_s, 420);
}

TEST_F(SourceViewsStoreTest, TheSettingsRowShowsTheProblemAndStoresTheSwitch) {
    startAndWaitForTheProblem();
    std::unique_ptr<ThisMacSourceRow> row(ThisMacSourceRow::forStore(*m_store));
    EXPECT_TRUE(row->isOn());
    auto* line = qobject_cast<SymbolLabel*>(row->line());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text()->text(), *m_store->live().localProblem());
    testing::savePictures(*row, u"this-mac-row-no-python"_s, 420);

    // Turning it off is stored and restarts the store without this machine's collector.
    row->toggle()->click();
    EXPECT_FALSE(m_store->live().thisMac());
    // A new Preferences object reads the value back, so the check does not rely on the store's own
    // state.
    EXPECT_EQ(Preferences().value(u"watchThisMac"_s).toBool(), false);
    EXPECT_FALSE(m_store->live().localProblem().has_value());
    EXPECT_EQ(m_store->lastError(), u"Turn on This computer or add an SSH machine in Settings."_s);
    // The line is fetched again after the click; it is no longer a SymbolLabel, so the cast gives
    // null.
    EXPECT_FALSE(qobject_cast<SymbolLabel*>(row->line()));
}

}  // namespace
}  // namespace quillmoor
