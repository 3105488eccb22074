#pragma once

// The alert cues: one short WAV per sound theme and event kind in share/quillmoor/Sounds.
// A cue is loaded once and kept; a new cue cuts off the one still sounding, and every
// cue is stopped 1.5 s after it started. Main thread only.

#include <functional>
#include <memory>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "app/controllers/crown/sound_theme.h"
#include "core/notices/quillmoor_event.h"

namespace quillmoor {

// A loaded cue the platform can play.
class SoundCue {
public:
    virtual ~SoundCue();
    // The file turned out to be no sound.
    virtual bool failed() const = 0;
    // Starts from the beginning at `volume` (0–1).
    virtual void play(float volume) = 0;
    virtual void stop() = 0;
};

class SoundCuePlayer {
public:
    static constexpr int kLongestMs = 1500;

    // What the player needs of the machine; tests put fakes here.
    struct Platform {
        // The folder of the cue files.
        QString folder;
        // Loads an existing file; null when it cannot be opened.
        std::function<std::unique_ptr<SoundCue>(const QString& path)> load;
        // Runs `action` once after `ms` on the main thread.
        std::function<void(int ms, std::function<void()> action)> after;

        static Platform system();
    };

    explicit SoundCuePlayer(Platform platform);
    SoundCuePlayer(const SoundCuePlayer&) = delete;
    SoundCuePlayer& operator=(const SoundCuePlayer&) = delete;

    void play(QuillmoorEventKind kind, QuillmoorSoundTheme theme, double volume);
    qsizetype activeCount() const { return m_active.size(); }
    qsizetype loadedCount() const { return m_cache.size(); }

private:
    SoundCue* cue(QuillmoorEventKind kind, QuillmoorSoundTheme theme);

    Platform m_platform;
    // Cues loaded so far; an entry is dropped only when its file proved to be no sound.
    QHash<QString, std::shared_ptr<SoundCue>> m_cache;
    QHash<QUuid, std::shared_ptr<SoundCue>> m_active;
};

namespace QuillmoorSounds {

// "<theme>-<kind>", as in "glass-needsAttention".
QString cueName(QuillmoorEventKind kind, QuillmoorSoundTheme theme);
// Plays one cue through the app's player. A volume that is not above 0 (or not a
// number) plays nothing, one above 1 plays at 1; `nudge` never sounds.
void play(QuillmoorEventKind kind, QuillmoorSoundTheme theme, double volume);

}  // namespace QuillmoorSounds

}  // namespace quillmoor
