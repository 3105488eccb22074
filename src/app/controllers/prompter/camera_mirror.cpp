/*
 * Moves the mirror between its states as the capture session answers. start() checks access and
 * run() asks the session; the answer may come on another thread, so it is queued to the main
 * thread. There it counts only if the mirror still exists, is still starting and m_generation has
 * not moved since the request.
 */
#include "app/controllers/prompter/camera_mirror.h"

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include "app/controllers/prompter/camera_mirror_session.h"

namespace quillmoor {

CameraMirror::CameraMirror(std::unique_ptr<MirrorSession> capture, AccessCheck accessDenied, QObject* parent)
    : QObject(parent),
      m_capture(capture ? std::move(capture) : std::make_unique<SystemMirrorSession>()),
      m_accessDenied(std::move(accessDenied)),
      m_alive(std::make_shared<CameraMirror*>(this)) {
    if (!m_accessDenied) {
        m_accessDenied = [] {
            return accessDeniedFor(videoNodes(QStringLiteral("/dev")), [](const QString& path) {
                return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
            });
        };
    }
}

CameraMirror::~CameraMirror() {
    // Dropped before the session is stopped, so answers still queued find the mirror gone.
    m_alive.reset();
    m_capture->stop();
}

void CameraMirror::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// One usable node is enough: with video0 refused and video1 usable, access is not denied.
bool CameraMirror::accessDeniedFor(const QStringList& nodes, const std::function<bool(const QString&)>& usable) {
    if (nodes.isEmpty())
        return false;
    for (const QString& node : nodes) {
        if (usable(node))
            return false;
    }
    return true;
}

QStringList CameraMirror::videoNodes(const QString& folder) {
    static const QRegularExpression videoNodeName(QStringLiteral("^video[0-9]+$"));
    QStringList nodes;
    const QDir dir(folder);
    // Device nodes are not regular files, so QDir::System is needed to list them. Sorting is by
    // name, which puts video10 before video2.
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (videoNodeName.match(name).hasMatch())
            nodes << dir.filePath(name);
    }
    return nodes;
}

void CameraMirror::start() {
    // A denied mirror stays denied until stop() turns it off; then start() checks again.
    if (m_state != State::off && m_state != State::unavailable)
        return;
    ++m_generation;
    // No system prompt on Linux: access is the video nodes' permissions, known at once.
    if (m_accessDenied()) {
        setState(State::denied);
        return;
    }
    run();
}

void CameraMirror::run() {
    setState(State::starting);
    const quint64 token = m_generation;
    std::weak_ptr<CameraMirror*> alive = m_alive;
    m_capture->start([alive, token](bool running) {
        // Any thread: the answer is applied on the main thread, if still wanted.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, token, running] {
            const auto held = alive.lock();
            if (!held)
                return;
            CameraMirror* mirror = *held;
            // The state alone is not enough. If start, stop and start raise the generation to 1, 2
            // and 3, the first answer finds the state starting again, but its token 1 gives it
            // away.
            if (mirror->m_state != State::starting || mirror->m_generation != token)
                return;
            mirror->setState(running ? State::on : State::unavailable);
        }, Qt::QueuedConnection);
    });
}

void CameraMirror::stop() {
    // Raised before anything else, so an answer to the earlier start no longer matches.
    ++m_generation;
    setState(State::off);
    m_capture->stop();
}

}  // namespace quillmoor

#include "moc_camera_mirror.cpp"
