#pragma once

// The crown's alert chime: one short WAV cue per sound theme and event kind in
// share/quillmoor/Sounds. A cue is loaded once and kept; a new cue cuts off the one still
// sounding, and every cue is stopped 1.5 s after it started. Main thread only.

#include <functional>
#include <memory>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "app/controllers/crown/alert_sound_theme.h"
#include "core/foundation/timer_source.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

// A loaded cue the platform can play.
class AlertChimeCue {
public:
    virtual ~AlertChimeCue();
    // The file turned out to be no sound.
    virtual bool failed() const = 0;
    // Starts from the beginning at `volume` (0–1).
    virtual void play(float volume) = 0;
    virtual void stop() = 0;
};

class AlertChimePlayer {
public:
    static constexpr int kLongestMs = 1500;

    // What the player needs of the machine; tests put fakes here.
    struct Platform {
        // The folder of the cue files.
        QString folder;
        // Loads an existing file; null when it cannot be opened.
        std::function<std::unique_ptr<AlertChimeCue>(const QString& path)> load;
        // Where each cue's end waits; none ends a cue.
        std::shared_ptr<TimerSource> timers;

        static Platform system();
    };

    explicit AlertChimePlayer(Platform platform);
    ~AlertChimePlayer();
    AlertChimePlayer(const AlertChimePlayer&) = delete;
    AlertChimePlayer& operator=(const AlertChimePlayer&) = delete;

    void play(QuillmoorEventKind kind, AlertSoundTheme theme, double volume);
    qsizetype activeCount() const { return m_active.size(); }
    qsizetype loadedCount() const { return m_cache.size(); }

private:
    AlertChimeCue* cue(QuillmoorEventKind kind, AlertSoundTheme theme);

    Platform m_platform;
    // Cues loaded so far; an entry is dropped only when its file proved to be no sound.
    QHash<QString, std::shared_ptr<AlertChimeCue>> m_cache;
    QHash<QUuid, std::shared_ptr<AlertChimeCue>> m_active;
    // The end of the cue sounding, if any; dropped with the player.
    std::unique_ptr<TimerSource::Pending> m_end;
};

namespace AlertChime {

// "<theme>-<kind>", as in "glass-needsAttention".
QString cueName(QuillmoorEventKind kind, AlertSoundTheme theme);
// Plays one cue through the app's player. A volume that is not above 0 (or not a
// number) plays nothing, one above 1 plays at 1; `nudge` never sounds.
void play(QuillmoorEventKind kind, AlertSoundTheme theme, double volume);

}  // namespace AlertChime

}  // namespace quillmoor
