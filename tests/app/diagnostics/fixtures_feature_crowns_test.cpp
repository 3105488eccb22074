#include <gtest/gtest.h>

#include <QtCore/QHash>

#include "app/diagnostics/feature_crown_diagnostics.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/ux_diagnostics.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace fixtures_feature_crowns_test {
namespace {

using namespace quillmoor;

// The feature crowns over the module fixture set's store (two sample sessions at work,
// whose stale output puts a mark beside the camera): the music fixture shows the
// sample track, and the sessions are back afterwards.
TEST(FixturesFeatureCrownsTest, MusicFixtureShowsTheTrackAndGivesTheSessionsBack) {
    quillmoor::testing::TempHome home;
    QuillmoorStore store(true);
    QuillmoorUXDiagnostics::prepare(store, {ThreadState::working, ThreadState::working}, false);
    ModuleDiagnostics::prepareModules(store);
    const std::optional<Snapshot> before = store.snapshot();
    ASSERT_TRUE(before.has_value());

    QHash<QString, bool> musicMark;
    const QStringList names = ModuleDiagnostics::renderFeatureCrowns(store, [&](const QString& name, QWidget&) {
        const CrownPresentation presentation = store.crownPresentation(store.environment().now());
        musicMark.insert(name, !store.expanded() &&
                                   presentation.leading().contains(CrownPresentation::LeadingMark::music));
    });

    EXPECT_EQ(names, QStringList({QStringLiteral("Calendar-denied"), QStringLiteral("Calendar-empty"),
                                  QStringLiteral("Mirror-denied"), QStringLiteral("Mirror-unavailable"),
                                  QStringLiteral("Crown-music"), QStringLiteral("Crown-charging")}));
    EXPECT_TRUE(musicMark.value(QStringLiteral("Crown-music")));
    EXPECT_FALSE(musicMark.value(QStringLiteral("Crown-charging")));
    EXPECT_EQ(store.snapshot(), before);
    EXPECT_FALSE(store.diagnosticMusicTrack().has_value());
}

}  // namespace
}  // namespace fixtures_feature_crowns_test
