/*
 * Sends one D-Bus call at a time to a music player and hands its outcome to a callback. A non-null
 * `m_watcher` marks a request in flight, and the generation given to `run` is what `stop` must
 * match to cancel it. Replies and cancellations both end in `finish`, which clears that state
 * before calling back. D-Bus errors are sorted into a few kinds, which `description` turns into
 * text for the user.
 */
#include "app/controllers/music/mpris_runner.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include "app/platform/dbus_call.h"

namespace quillmoor {

QString MusicScriptError::description() const {
    switch (m_kind) {
    case Kind::execution:
        return m_message.isEmpty() ? QCoreApplication::translate("Quillmoor", "The player could not do that.")
                                   : m_message;
    case Kind::automationDenied:
        return QCoreApplication::translate("Quillmoor", "The player refused the request.");
    case Kind::timedOut:
        return QCoreApplication::translate("Quillmoor", "The player did not respond.");
    case Kind::outputLimit:
        return QCoreApplication::translate("Quillmoor", "The player returned too much data.");
    case Kind::busy:
        return QCoreApplication::translate("Quillmoor", "A player request is already in progress.");
    case Kind::cancelled:
        // A cancelled request has no text, so callers get an empty string.
        break;
    }
    return {};
}

MusicScriptRunner::MusicScriptRunner(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_timeoutMs(timeoutMs) {}

MusicScriptRunner::~MusicScriptRunner() {
    // A request still in flight is dropped here without its answer being called.
    delete m_watcher;
}

MusicScriptError MusicScriptRunner::errorOf(const QDBusMessage& reply) {
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return MusicScriptError::of(MusicScriptError::Kind::timedOut);
    case QDBusError::AccessDenied:
        return MusicScriptError::of(MusicScriptError::Kind::automationDenied);
    default:
        return MusicScriptError::execution(reply.errorMessage());
    }
}

void MusicScriptRunner::run(const QDBusMessage& call, const QUuid& generation, Answer answer) {
    if (m_watcher) {
        // Refused before `run` returns; the request in flight keeps its own answer and generation.
        answer(std::unexpected(MusicScriptError::of(MusicScriptError::Kind::busy)));
        return;
    }
    m_generation = generation;
    m_answer = std::move(answer);
    m_watcher = new QDBusPendingCallWatcher(DBusCall::send(m_bus, call, m_timeoutMs), this);
    connect(m_watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        // After `stop`, the old watcher lives until its deferred deletion and could still report,
        // so its late reply must not end a newer request.
        if (watcher != m_watcher)
            return;
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ErrorMessage)
            finish(std::unexpected(errorOf(reply)));
        else
            finish(reply);
    });
}

void MusicScriptRunner::stop(const QUuid& generation) {
    // A stale generation leaves the current request alone. Cancelling only stops the wait: the
    // player may still act on the call.
    if (m_watcher && m_generation == generation)
        finish(std::unexpected(MusicScriptError::of(MusicScriptError::Kind::cancelled)));
}

void MusicScriptRunner::finish(std::expected<QDBusMessage, MusicScriptError> result) {
    // Idle before the answer runs, so the answer may send the next request.
    m_watcher->deleteLater();
    m_watcher = nullptr;
    m_generation = QUuid();
    // Moved to a local because the answer may call `run`, which assigns `m_answer` again.
    Answer answer = std::move(m_answer);
    m_answer = {};
    if (answer)
        answer(std::move(result));
}

}  // namespace quillmoor

#include "moc_mpris_runner.cpp"
