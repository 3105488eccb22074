#pragma once

// The teleprompter's script, pace and text size, and its scroll position as a function
// of time: while playing only the start moment and offset are kept, so the stage can
// ask for the offset at every frame without the value changing.

#include <limits>
#include <utility>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

class Teleprompter {
public:
    struct Playback {
        enum class Kind : quint8 { playing, paused, stopped };

        // Scrolling since `startedAt` (seconds since 1970), which was at `fromOffset` points.
        static Playback playing(double startedAt, double fromOffset) { return {Kind::playing, startedAt, fromOffset}; }
        // Standing still at `offset` points.
        static Playback paused(double offset) { return {Kind::paused, 0, offset}; }
        // At the top.
        static Playback stopped() { return {}; }

        Kind kind = Kind::stopped;
        double startedAt = 0;  // while playing
        double offset = 0;     // the offset playing started from, or where it stands paused

        bool operator==(const Playback&) const = default;
    };

    static constexpr double minimumSpeed = 60;  // words per minute
    static constexpr double maximumSpeed = 260;
    static constexpr double minimumFontSize = 11;  // points
    static constexpr double maximumFontSize = 22;
    static constexpr double columnWidth = 440;  // points
    // Longest script read back from storage, in characters.
    static constexpr qsizetype storedScriptLength = 200'000;

    // The pace and size are clamped to their ranges; playback starts stopped and unbounded.
    Teleprompter(QString script, double wordsPerMinute, double fontSize);

    const QString& script() const { return m_script; }
    void setScript(QString script) { m_script = std::move(script); }
    double wordsPerMinute() const { return m_wordsPerMinute; }
    double fontSize() const { return m_fontSize; }
    const Playback& playback() const { return m_playback; }
    // The largest offset the stage can show; never stored.
    double scrollLimit() const { return m_scrollLimit; }
    void setScrollLimit(double limit) { m_scrollLimit = limit; }

    bool isPlaying() const { return m_playback.kind == Playback::Kind::playing; }
    bool isActive() const { return m_playback.kind != Playback::Kind::stopped; }
    // Words of the script (segments holding a letter or digit); runs over the whole
    // script, so ask on demand rather than per frame.
    qsizetype wordCount() const;
    double readingSeconds() const;
    double lineHeight() const { return m_fontSize * 1.35; }
    double pointsPerSecond() const;

    // The scroll offset at `at`: never negative, never past the bound of `limit` and
    // scrollLimit.
    double offset(double at, double limit) const;

    void play(double at);
    void pause(double at, double limit);
    void toggle(double at, double limit);
    void stop() { m_playback = Playback::stopped(); }
    // Moves by `lines` (negative moves back); a stopped script ends up paused.
    void nudge(double lines, double at, double limit);
    // Changes the pace without a jump in position.
    void setSpeed(double wordsPerMinute, double at);
    // Changes the size, keeping the same line at the top.
    void setFontSize(double size, double at);

    // {"script", "wordsPerMinute", "fontSize"}, all required; the script is cut to
    // storedScriptLength characters, pace and size are clamped, playback is stopped.
    static json::Result<Teleprompter> fromJson(const json::Value& value);
    // The script is written in full.
    QJsonValue toJson() const;

    bool operator==(const Teleprompter&) const = default;

private:
    double rawPosition(double at) const;
    double bound(double limit) const;

    QString m_script;
    double m_wordsPerMinute;
    double m_fontSize;
    Playback m_playback;
    double m_scrollLimit = std::numeric_limits<double>::infinity();
};

}  // namespace quillmoor
