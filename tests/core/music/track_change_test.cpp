/*
 * Checks when a change of track is announced: the current identity must be present, not empty and
 * different from the previous one, and the track must be playing.
 */
#include <gtest/gtest.h>

#include "core/music/track_change.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// The control character U+001F keeps title and artist apart: "ab" by "c" and "a" by "bc" would
// otherwise give the same text.
QString identity(const QString& title, const QString& artist) {
    return title + QChar(0x1F) + artist;
}

TEST(TrackChange, AnnouncesOnlyANewPlayingTrack) {
    const QString song = identity(u"Song"_s, u"Artist"_s);
    const QString other = identity(u"Other"_s, u"Artist"_s);
    struct Case {
        const char* what;
        std::optional<QString> previous;
        std::optional<QString> current;
        bool playing;
        bool announced;
    };
    // The previous identity may be absent, so the first track to play is announced; a current one
    // that is absent or empty is not, even while playing.
    const QList<Case> cases{
        {"a track starts after nothing", std::nullopt, song, true, true},
        {"the same track resumes", song, song, true, false},
        {"a new track while paused", song, other, false, false},
        {"a new track, nothing before, paused", std::nullopt, song, false, false},
        {"a new track", song, other, true, true},
        {"an empty identity", song, u""_s, true, false},
        {"an empty identity after nothing", std::nullopt, u""_s, true, false},
        {"no track now", song, std::nullopt, true, false},
        {"the same title by another artist", song, identity(u"Song"_s, u"Someone Else"_s), true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackChange::announces(c.previous, c.current, c.playing), c.announced) << c.what;
}

}  // namespace
}  // namespace quillmoor
