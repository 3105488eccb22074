#pragma once

// The music page of the open panel: the track a media player plays, a playhead to move,
// previous, play/pause and next, and the switch of the music controls. It keeps only the
// playhead the user is dragging: a move shows at once, and the player is asked to seek
// 0.35 s after the last move; the page keeps the chosen position until 1.5 s after that
// seek, then follows the player again. A seek that is waiting is still sent when the page
// goes away. Everything else is read from the store and its now-playing controller.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "core/foundation/timer_source.h"
#include "core/music/now_playing_track.h"

class QLabel;
class QVBoxLayout;

namespace quillmoor {

class MusicSeekWait;
class QuillmoorSlider;
class QuillmoorStore;

class MusicPanelView : public QWidget {
    Q_OBJECT

public:
    static constexpr double seekDelay = 0.35;
    static constexpr double followDelay = 1.5;

    struct Options {
        // None: monotonic timers.
        std::shared_ptr<TimerSource> timers;
        // None: the store's now-playing controller.
        std::function<void(double seconds)> seek;
    };

    explicit MusicPanelView(QuillmoorStore& store, QWidget* parent = nullptr);
    MusicPanelView(QuillmoorStore& store, Options options, QWidget* parent = nullptr);
    ~MusicPanelView() override;

    // "m:ss" with no hour field; not finite: "0:00".
    static QString timeText(double seconds);
    // The playhead for a track: progress ÷ duration held to 0…1, 0 without a duration.
    static double playhead(const NowPlayingTrack& track);

    // The track shown: the self-check's fixture first, else the player's.
    std::optional<NowPlayingTrack> shownTrack() const;
    const std::optional<double>& scrub() const { return m_scrub; }
    // What a slider change does (also from keys and screen readers).
    void scrubTo(double fraction);

private:
    void rebuild();
    QWidget* buildTrack(const NowPlayingTrack& track, QWidget* parent);
    QWidget* buildFooter(const std::optional<NowPlayingTrack>& track);
    void showPlayhead();

    QuillmoorStore& m_store;
    std::shared_ptr<TimerSource> m_timers;
    std::function<void(double)> m_seek;
    std::optional<double> m_scrub;
    QPointer<MusicSeekWait> m_seekWait;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
    QuillmoorSlider* m_slider = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_duration = nullptr;
    // What the current body was built from.
    std::optional<NowPlayingTrack> m_builtTrack;
    bool m_builtEnabled = false;
    std::optional<QString> m_builtError;
    bool m_built = false;
};

}  // namespace quillmoor
