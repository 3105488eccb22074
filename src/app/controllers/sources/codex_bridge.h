#pragma once

// Sends a follow-up prompt into a Codex chat on the SSH machine through the bundled
// connection helper, which ssh runs there with the remote python3. One bridge session
// per delivery: JSON-RPC 2.0 requests, one line each, one at a time, each answered
// within 15 s. The answer is the sentence to show, or the error's sentence.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/foundation/timer_source.h"

class QProcess;

namespace quillmoor {

// Why a bridge request or delivery failed; the description is the sentence shown.
class CodexBridgeError {
public:
    enum class Kind : quint8 {
        unavailable,   // the carried text
        timedOut,
        invalidReply,
        failed,        // ssh could not start, a write failed, or the destination is refused
        cancelled,     // the session was closed under the request
    };

    static CodexBridgeError unavailable(QString text) { return {Kind::unavailable, std::move(text)}; }
    static CodexBridgeError timedOut() { return {Kind::timedOut, {}}; }
    static CodexBridgeError invalidReply() { return {Kind::invalidReply, {}}; }
    static CodexBridgeError failed(QString text) { return {Kind::failed, std::move(text)}; }
    static CodexBridgeError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return m_kind; }
    QString description() const;

    bool operator==(const CodexBridgeError&) const = default;

private:
    CodexBridgeError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

namespace CodexBridge {

inline constexpr qsizetype kMaxPromptBytes = 32768;
inline constexpr qsizetype maximumScriptBytes = 32768;
inline constexpr qsizetype maximumReplyBytes = 8388608;
inline constexpr int replyTimeoutMs = 15000;
inline const QString defaultSSH = QStringLiteral("/usr/bin/ssh");

using Reply = std::expected<QString, QString>;

// One ssh connection to the bridge script. Lives on the thread that opens it; every
// callback runs there. Requests go strictly one after another; each ends exactly once:
// by its reply, its 15 s time-out, the end of the output, a write failure or close().
class Session : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Session)

public:
    using Answer = std::expected<QJsonObject, CodexBridgeError>;

    // Starts ssh with the script; refuses an invalid destination and a missing script
    // (none, or above 32,768 bytes) before anything starts. `script` defaults to the
    // bundled helper; `timers` (real boot-time timers by default) runs the reply waits and
    // the second a failed write waits for the end of the output.
    static std::expected<std::unique_ptr<Session>, CodexBridgeError> open(
        const QString& destination, const QString& ssh = defaultSSH,
        const std::optional<QByteArray>& script = bundledScript(), std::shared_ptr<TimerSource> timers = nullptr);
    ~Session() override;

    // The bundled helper's bytes; none when missing, unreadable or too large.
    static std::optional<QByteArray> bundledScript();
    // The text ssh runs there: python3 decoding the script from Base64 and running it.
    static QString remoteCommand(const QByteArray& script);

    // "initialize", then the "initialized" notification.
    void initialize(std::function<void(std::optional<CodexBridgeError>)> done);
    // One request; `done` gets the reply's "result" object or the error.
    void request(const QString& method, const QJsonObject& params, std::function<void(Answer)> done);
    // A chunk of the child's output; an empty chunk is the end of the output.
    void received(const QByteArray& chunk);
    // Ends the session; a waiting request ends as cancelled. Safe to call again.
    void close();

private:
    struct Pending {
        qint64 id = 0;
        std::function<void(Answer)> reply;
    };

    Session();
    void fail(std::optional<qint64> id, const CodexBridgeError& error);
    bool write(const QByteArray& message);
    void endOfOutput();
    static Answer readReply(const QJsonObject& line);

    QProcess* m_process = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    // The waiting request's time-out; the next request replaces it.
    std::unique_ptr<TimerSource::Pending> m_replyWait;
    // After a failed write: the end of the output may still explain it.
    std::unique_ptr<TimerSource::Pending> m_writeFailure;
    QByteArray m_buffer;
    qint64 m_requestID = 0;
    std::optional<Pending> m_waiting;
    bool m_closed = false;
    bool m_outputEnded = false;
    std::optional<QString> m_launchError;
};

// The input check every send makes first: a UUID thread id and a prompt that is not
// blank and at most 32768 bytes of UTF-8. None when the input may be sent.
std::optional<QString> refusal(const QString& threadID, const QString& text);

// Delivers the prompt: a steer into the running turn of an "active" chat, else resume
// and a new turn. Answers on the thread of `context`, never before returning, and not
// at all once `context` is gone (which closes the session).
void send(const QString& destination, const QString& threadID, const QString& text, QObject* context,
          std::function<void(const Reply&)> done, const QString& ssh = defaultSSH,
          std::shared_ptr<TimerSource> timers = nullptr);

// The chat's status type as Codex reports it, any value.
void inspect(const QString& destination, const QString& threadID, QObject* context,
             std::function<void(const Reply&)> done, const QString& ssh = defaultSSH,
             std::shared_ptr<TimerSource> timers = nullptr);
// The same, blocking the calling thread until the answer (each request is bounded by
// `timers`, armed on a thread of the inspection's own).
Reply inspectSync(const QString& destination, const QString& threadID, const QString& ssh = defaultSSH,
                  std::shared_ptr<TimerSource> timers = nullptr);

}  // namespace CodexBridge

}  // namespace quillmoor
