#pragma once

// Hears the spoken answers; the recogniser comes with the panes.

#include <functional>

#include <QtCore/QString>

namespace quillmoor {

struct DayPlanListenerEvent {
    enum class Kind : quint8 {
        partial,  // `text`: the whole transcription of the current answer so far
        level,    // `level`: the input level
        failed,   // `text`: why capture or recognition stopped for good, for the user
    };

    Kind kind = Kind::partial;
    QString text;
    double level = 0;

    static DayPlanListenerEvent partial(QString text) { return {Kind::partial, std::move(text), 0}; }
    static DayPlanListenerEvent inputLevel(double level) { return {Kind::level, {}, level}; }
    static DayPlanListenerEvent failed(QString message) { return {Kind::failed, std::move(message), 0}; }

    bool operator==(const DayPlanListenerEvent&) const = default;
};

class DayPlanListener {
public:
    using Events = std::function<void(const DayPlanListenerEvent&)>;

    virtual ~DayPlanListener() = default;

    // Starts capturing and recognising; events arrive on the main thread. A start while
    // a run is going replaces it.
    virtual void start(Events events) = 0;
    virtual void stop() = 0;
};

}  // namespace quillmoor
