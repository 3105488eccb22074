#pragma once

// Sends the now-playing controller's requests to media players over D-Bus (MPRIS), one
// at a time: a second request while one is out fails at once as busy, never queued. Each
// request belongs to a music generation and can be cancelled by it; a cancelled
// request's answer is dropped. Every failure becomes a MusicScriptError whose
// description is the sentence the user sees. Main thread only.

#include <expected>
#include <functional>
#include <memory>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

class QDBusPendingCallWatcher;

namespace quillmoor {

class MusicScriptError {
public:
    enum class Kind : quint8 { execution, automationDenied, timedOut, outputLimit, busy, cancelled };

    static MusicScriptError execution(QString message) { return {Kind::execution, std::move(message)}; }
    static MusicScriptError of(Kind kind) { return {kind, {}}; }

    Kind kind() const { return m_kind; }
    // The user's sentence: the player's own message for `execution`.
    QString description() const;

    bool operator==(const MusicScriptError&) const = default;

private:
    MusicScriptError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

class MusicScriptRunner : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MusicScriptRunner)

public:
    static constexpr int defaultTimeoutMs = 4000;

    using Answer = std::function<void(std::expected<QDBusMessage, MusicScriptError>)>;

    explicit MusicScriptRunner(QDBusConnection bus, int timeoutMs = defaultTimeoutMs, QObject* parent = nullptr);
    ~MusicScriptRunner() override;

    // Sends `call` for `generation`; `answer` runs once on the main thread with the reply
    // or the failure (busy at once, without sending, while another request is out).
    void run(const QDBusMessage& call, const QUuid& generation, Answer answer);
    // Cancels the request of that generation, if one is out: its answer is `cancelled`.
    void stop(const QUuid& generation);
    bool busy() const { return m_watcher != nullptr; }

    // The error a D-Bus failure reply stands for.
    static MusicScriptError errorOf(const QDBusMessage& reply);

    QDBusConnection& bus() { return m_bus; }

private:
    void finish(std::expected<QDBusMessage, MusicScriptError> result);

    QDBusConnection m_bus;
    int m_timeoutMs;
    QDBusPendingCallWatcher* m_watcher = nullptr;
    QUuid m_generation;
    Answer m_answer;
};

}  // namespace quillmoor
