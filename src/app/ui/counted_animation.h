#pragma once

// A value animation that counts its starts, so that a reader can tell an animation that
// carries on from one that was restarted, and that reports itself as a RunningAnimation
// while it runs. Animated views read themselves out through it for the self-checks.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantAnimation>

namespace quillmoor {

// One animation running now: its key, the value on screen, where it started, how long it
// runs and which start of its animation it is (a restart has a higher number).
struct RunningAnimation {
    QString key;
    QVariant value;
    QVariant startValue;
    int durationMs = 0;
    int start = 0;
};

class CountedAnimation : public QVariantAnimation {
public:
    using QVariantAnimation::QVariantAnimation;

    int starts() const { return m_starts; }

    // The reading under `key`, or none when the animation is not running.
    std::optional<RunningAnimation> running(const QString& key) const {
        if (state() != QAbstractAnimation::Running)
            return std::nullopt;
        return RunningAnimation{key, currentValue(), startValue(), duration(), m_starts};
    }

protected:
    void updateState(QAbstractAnimation::State newState, QAbstractAnimation::State oldState) override {
        if (newState == QAbstractAnimation::Running && oldState == QAbstractAnimation::Stopped)
            ++m_starts;
        QVariantAnimation::updateState(newState, oldState);
    }

private:
    int m_starts = 0;
};

// The reading of `key` among `animations`, or none.
inline std::optional<RunningAnimation> findRunning(const QList<RunningAnimation>& animations, const QString& key) {
    for (const RunningAnimation& animation : animations) {
        if (animation.key == key)
            return animation;
    }
    return std::nullopt;
}

}  // namespace quillmoor
