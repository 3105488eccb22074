#pragma once

// The teleprompter's camera mirror: checks camera access, starts and stops the capture
// session and says where it stands. Main thread only.

#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include "app/controllers/prompter/camera_mirror_session.h"

namespace quillmoor {

class CameraMirror : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraMirror)

public:
    enum class State { off, starting, on, denied, unavailable };
    Q_ENUM(State)

    // True when camera access is refused; the default reads the video nodes in /dev.
    using AccessCheck = std::function<bool()>;

    // No session means the system's default camera.
    explicit CameraMirror(std::unique_ptr<MirrorSession> capture = nullptr, AccessCheck accessDenied = {},
                          QObject* parent = nullptr);
    ~CameraMirror() override;

    State state() const { return m_state; }
    // Written by the mirror, and directly by self-checks and tests.
    void setState(State state);
    MirrorSession& capture() { return *m_capture; }

    // From off or unavailable: denied, or starting and then on or unavailable.
    void start();
    // Off at once; every pending answer of an earlier start is dropped.
    void stop();

    // Access is refused when video nodes exist and none of them can be opened for reading
    // and writing (`usable` asks that of one path). No node at all is no camera, not a refusal.
    static bool accessDeniedFor(const QStringList& nodes, const std::function<bool(const QString&)>& usable);
    // The video nodes (video0, video1, …) in `folder`, as paths.
    static QStringList videoNodes(const QString& folder);

Q_SIGNALS:
    void stateChanged(quillmoor::CameraMirror::State state);

private:
    void run();

    std::unique_ptr<MirrorSession> m_capture;
    AccessCheck m_accessDenied;
    State m_state = State::off;
    quint64 m_generation = 0;
    // Answers from the session's thread find the mirror through this, or find it gone.
    std::shared_ptr<CameraMirror*> m_alive;
};

}  // namespace quillmoor
