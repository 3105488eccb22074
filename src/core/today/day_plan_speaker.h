#pragma once

// Speaks the day-plan questions; the voice comes with the panes.

#include <functional>

#include <QtCore/QString>

namespace quillmoor {

class DayPlanSpeaker {
public:
    virtual ~DayPlanSpeaker() = default;

    // Calls `finished` once on the main thread when the utterance has ended, also when
    // `stop()` or a newer `speak` cut it short; it may do so from inside `stop()`.
    virtual void speak(const QString& text, std::function<void()> finished) = 0;
    virtual void stop() = 0;
};

}  // namespace quillmoor
