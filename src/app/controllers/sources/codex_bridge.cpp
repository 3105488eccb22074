/*
 * Sends a prompt to, or reads the status of, a Codex thread on another machine, exchanging
 * JSON-RPC messages, one per line, with a Python script started over ssh. A Session owns the ssh
 * child and has one slot for the request in flight; output is matched to that slot by id, and a
 * timeout, launch error, end of output or close empties the same slot with an error. A Delivery
 * drives a Session through the handshake, a status read and the steps that status calls for,
 * sending each request from the callback of the one before. This needs a running event loop, which
 * the blocking variant supplies on a thread of its own.
 */
#include "app/controllers/sources/codex_bridge.h"

#include <csignal>
#include <memory>

#include <signal.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include "app/controllers/approvals/approval_helper.h"
#include "app/platform/process_runner.h"
#include "app/platform/thread_names.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/json.h"
#include "core/foundation/uuid_text.h"
#include "core/sessions/ssh_destination.h"
#include "core/sessions/telemetry_error.h"

namespace quillmoor {

namespace {

QString bridgeText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString interrupted() {
    return bridgeText("The Codex connection was interrupted.");
}

QString daemonUnavailable() {
    return bridgeText("The remote Codex daemon is unavailable. Your draft has been kept.");
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Ends a child without waiting for it: SIGTERM now, SIGKILL 3 s later if it is still
// there, and the object goes once the child has been reaped.
void release(QProcess* process) {
    // The connected lambdas point at a Session that may be about to go, so they are cut first.
    // This has to come before the connect below, which it would otherwise undo.
    process->disconnect();
    // Without a parent the child process outlives the Session; as its child it would be destroyed
    // with it while still running.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    process->terminate();
    // The process object is the timer's context: once it has been reaped and deleted the timer is
    // dropped, so SIGKILL cannot reach a process id that has since been reused.
    QTimer::singleShot(ProcessRunner::killGraceMs, Qt::PreciseTimer, process, [process] {
        if (process->state() != QProcess::NotRunning)
            ::kill(pid_t(process->processId()), SIGKILL);
    });
}

}  // namespace

QString CodexBridgeError::description() const {
    switch (m_kind) {
    case Kind::unavailable:
    case Kind::failed:
        return m_text;
    case Kind::timedOut:
        return bridgeText("Codex did not reply in time. Your draft is still here; check the chat before sending again.");
    case Kind::invalidReply:
        return bridgeText("Codex returned an unreadable reply. Your draft has been kept.");
    case Kind::cancelled:
        return interrupted();
    }
    // Reached for a value outside the enumerators; leaving out a default lets the compiler warn
    // when a new kind is not handled.
    return m_text;
}

namespace CodexBridge {

// ---------------------------------------------------------------- session

Session::Session() = default;

Session::~Session() {
    close();
}

std::optional<QByteArray> Session::bundledScript() {
    // The app's one size-limited reader of shipped scripts; the bridge's own limit is lower.
    auto script = ApprovalHelper::resource(u"quillmoor_codex_bridge");
    // A missing script and one over the limit give the same empty result, which open reports as a
    // missing helper.
    if (!script || script->size() > maximumScriptBytes)
        return std::nullopt;
    return script;
}

// Base64 contains no quotes, spaces or backslashes, so the script passes unchanged through the
// remote shell's single quotes and Python's double quotes: the two bytes "hi" travel as aGk=. The
// -u keeps Python from holding replies back in an output buffer.
QString Session::remoteCommand(const QByteArray& script) {
    return QStringLiteral("python3 -u -c 'import base64; exec(base64.b64decode(\"") +
           QString::fromLatin1(script.toBase64()) + QStringLiteral("\"))'");
}

// Returns an error for a bad destination or script alone. A failed launch is recorded in
// m_launchError instead, and a request made afterwards reports it.
std::expected<std::unique_ptr<Session>, CodexBridgeError> Session::open(const QString& destination, const QString& ssh,
                                                                         const std::optional<QByteArray>& script,
                                                                         std::shared_ptr<TimerSource> timers) {
    if (!SSHDestination::validate(destination))
        return std::unexpected(CodexBridgeError::failed(TelemetryError::invalidDestination().description()));
    if (!script || script->size() > maximumScriptBytes)
        return std::unexpected(CodexBridgeError::unavailable(bridgeText("The bundled Codex connection helper is missing.")));
    // A write after ssh has gone must give EPIPE, never end the app.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Session> session(new Session());
    session->m_timers = timers ? std::move(timers) : std::make_shared<BootTimerSource>();
    auto* process = new QProcess(session.get());
    session->m_process = process;
    process->setProgram(ssh);
    // Standard input and output carry the protocol, so nothing may prompt or alter the stream: -T
    // asks for no terminal, BatchMode turns password questions off, and strict host key checking
    // refuses an unknown host instead of asking.
    process->setArguments({QStringLiteral("-T"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                           QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"), QStringLiteral("-o"),
                           QStringLiteral("ConnectTimeout=8"), destination, remoteCommand(*script)});
    // What ssh or the remote side says on standard error is never shown.
    process->setStandardErrorFile(QProcess::nullDevice());
    Session* self = session.get();
    connect(process, &QProcess::readyReadStandardOutput, self, [self, process] {
        self->received(process->readAllStandardOutput());
    });
    // The last bytes may hold the awaited reply, so they are read before the end of output fails
    // the request. A reply callback can run inside received and may close the session but must not
    // delete it, because self is used again afterwards; Delivery keeps to this by using
    // deleteLater.
    connect(process, &QProcess::finished, self, [self, process] {
        const QByteArray rest = process->readAllStandardOutput();
        if (!rest.isEmpty())
            self->received(rest);
        self->endOfOutput();
    });
    connect(process, &QProcess::errorOccurred, self, [self, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            self->m_launchError = process->errorString();
            // Without an id this fails whichever request is waiting; if none is yet, m_launchError
            // answers the next one.
            self->fail(std::nullopt, CodexBridgeError::failed(process->errorString()));
        } else if (error == QProcess::WriteError && self->m_waiting) {
            // Usually ssh has just ended and its end of output follows; a child that
            // still runs but will not read gets the write error.
            const qint64 id = self->m_waiting->id;
            // The text is copied now because the process may report another error within the
            // second. The id keeps the delayed failure off a later request: if the end of output
            // has answered this one by then, fail finds no match.
            const QString reason = process->errorString();
            self->m_writeFailure =
                self->m_timers->after(1.0, [self, id, reason] { self->fail(id, CodexBridgeError::failed(reason)); });
        }
    });
    process->start();
    return session;
}

// Must succeed before other requests are sent. It is a request followed by the "initialized"
// notification, which has no id and gets no reply, so done is called as soon as that line has been
// handed to the process.
void Session::initialize(std::function<void(std::optional<CodexBridgeError>)> done) {
    QJsonObject params{
        {QStringLiteral("clientInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("quillmoor")},
                                                   {QStringLiteral("title"), QStringLiteral("Quillmoor")},
                                                   {QStringLiteral("version"), QStringLiteral("0.2.0")}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("experimentalApi"), true}}}};
    request(QStringLiteral("initialize"), params, [this, done = std::move(done)](const Answer& answer) {
        if (!answer) {
            done(answer.error());
            return;
        }
        const QJsonObject notification{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                       {QStringLiteral("method"), QStringLiteral("initialized")},
                                       {QStringLiteral("params"), QJsonObject()}};
        if (!write(compact(notification))) {
            // A child that has gone counts as unavailable, and a running one that refused the
            // write as failed. A null process also counts as gone, so errorString is called with a
            // process present.
            const bool gone = m_outputEnded || !m_process || m_process->state() == QProcess::NotRunning;
            done(gone ? CodexBridgeError::unavailable(m_closed ? interrupted() : daemonUnavailable())
                      : CodexBridgeError::failed(m_process->errorString()));
            return;
        }
        done(std::nullopt);
    });
}

// Send the next request after the previous one has been answered: there is a single slot, and a
// new request overwrites it. The errors found here are delivered through a zero timer, so done
// does not run before this call has returned.
void Session::request(const QString& method, const QJsonObject& params, std::function<void(Answer)> done) {
    const qint64 id = ++m_requestID;
    const QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    if (m_closed || m_launchError) {
        const CodexBridgeError error = m_launchError ? CodexBridgeError::failed(*m_launchError)
                                                     : CodexBridgeError::unavailable(interrupted());
        QTimer::singleShot(0, this, [done = std::move(done), error] { done(std::unexpected(error)); });
        return;
    }
    // Filled before writing, because the failure paths below answer through fail, which looks the
    // request up here by id.
    m_waiting = Pending{id, std::move(done)};
    // ssh that has already ended is reported as such, not as a failed write.
    if (m_outputEnded) {
        QTimer::singleShot(0, this, [this, id] { fail(id, CodexBridgeError::unavailable(daemonUnavailable())); });
        return;
    }
    if (!write(compact(message))) {
        // A child that has just exited is reported by its end of output, still queued.
        if (m_process && m_process->state() == QProcess::NotRunning)
            return;
        // The reason is read now, since the process may be gone when the timer fires.
        const QString reason = m_process ? m_process->errorString() : interrupted();
        QTimer::singleShot(0, this, [this, id, reason] { fail(id, CodexBridgeError::failed(reason)); });
        return;
    }
    // A late firing finds another request or none and does nothing.
    m_replyWait = m_timers->after(replyTimeoutMs / 1000.0, [this, id] { fail(id, CodexBridgeError::timedOut()); });
}

// The newline ends the message; compact JSON escapes line breaks inside strings, so there is no
// other one in it. True means that QProcess took the whole line into its buffer, not that the
// remote side has read it.
bool Session::write(const QByteArray& message) {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return false;
    return m_process->write(message + '\n') == message.size() + 1;
}

// Chunks need not match lines: a reply split as {"id":1,"re and sult":{}} plus its newline is
// parsed once the second chunk completes it. An unfinished line stays in m_buffer.
void Session::received(const QByteArray& chunk) {
    if (chunk.isEmpty()) {
        endOfOutput();
        return;
    }
    m_buffer.append(chunk);
    std::optional<Pending> taken;
    // This initial value is the answer for output that exceeds the limit, where no line is read at
    // all.
    Answer answer = std::unexpected(CodexBridgeError::invalidReply());
    // The limit covers everything buffered, finished lines included. Going over it discards the
    // buffer and fails the waiting request; the session itself stays open.
    if (m_buffer.size() > maximumReplyBytes) {
        m_buffer.clear();
        taken = std::exchange(m_waiting, std::nullopt);
    } else {
        qsizetype newline = -1;
        // Stops at the matching reply; lines after it stay buffered and are looked at when the
        // next chunk arrives.
        while (!taken && (newline = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.first(newline);
            m_buffer.remove(0, newline + 1);
            // With nobody waiting the line is still consumed, so stale output does not pile up in
            // the buffer.
            if (!m_waiting)
                continue;
            const auto parsed = json::parse(line);
            if (!parsed || !parsed->isObject())
                continue;
            const QJsonObject object = parsed->toObject();
            // A message with a method is a notification or a request from the other side, not a
            // reply, even if its id happens to equal ours.
            if (object.contains(QStringLiteral("method")))
                continue;
            // Skips late replies: if request 3 timed out and 4 is waiting, a line with id 3 is
            // passed over.
            const auto id = json::Value(object.value(QStringLiteral("id")), json::KeyStyle::Exact).toInteger();
            if (!id || *id != m_waiting->id)
                continue;
            taken = std::exchange(m_waiting, std::nullopt);
            answer = readReply(object);
        }
    }
    // Called last, with the slot already empty and the buffer consistent, because the callback
    // usually sends the next request or closes the session.
    if (taken && taken->reply)
        taken->reply(answer);
}

// An error object wins over a result. Its message is passed on as the text to show, and a result
// that is not an object, such as null or a list, counts as unreadable.
Session::Answer Session::readReply(const QJsonObject& line) {
    const QJsonValue error = line.value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QStringLiteral("message"));
        return std::unexpected(CodexBridgeError::unavailable(
            message.isString() ? message.toString() : bridgeText("Codex rejected the request.")));
    }
    const QJsonValue result = line.value(QStringLiteral("result"));
    if (result.isObject())
        return result.toObject();
    return std::unexpected(CodexBridgeError::invalidReply());
}

void Session::endOfOutput() {
    if (m_outputEnded)
        return;
    // Set before fail, so that a request sent from the failing callback sees the ended output and
    // is not written.
    m_outputEnded = true;
    fail(std::nullopt, CodexBridgeError::unavailable(daemonUnavailable()));
}

// Answers the waiting request with an error. With an id it acts on that request alone, so the
// timeout of request 2 does nothing while 3 waits; without one it takes whichever is waiting.
void Session::fail(std::optional<qint64> id, const CodexBridgeError& error) {
    if (!m_waiting || (id && *id != m_waiting->id))
        return;
    // The slot is emptied before the callback runs, which lets the callback send a new request.
    const Pending taken = *std::exchange(m_waiting, std::nullopt);
    if (taken.reply)
        taken.reply(std::unexpected(error));
}

// Runs once; later calls return at once. The waiting callback comes last, when the flag is set and
// the timers and process are gone, so a request it makes is refused as interrupted.
void Session::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_replyWait.reset();
    m_writeFailure.reset();
    std::optional<Pending> taken = std::exchange(m_waiting, std::nullopt);
    if (QProcess* process = std::exchange(m_process, nullptr))
        release(process);
    if (taken && taken->reply)
        taken->reply(std::unexpected(CodexBridgeError::cancelled()));
}

// ---------------------------------------------------------------- deliveries

std::optional<QString> refusal(const QString& threadID, const QString& text) {
    // The size is counted in UTF-8 bytes, not characters, so "é" counts as two, and a prompt of
    // exactly kMaxPromptBytes passes. Trimming serves the emptiness test; the prompt is sent with
    // its spaces.
    if (!uuidFromText(threadID) || text.trimmed().isEmpty() || text.toUtf8().size() > kMaxPromptBytes)
        return bridgeText("Choose a session and a prompt under 32 KB.");
    return std::nullopt;
}

namespace {

// One delivery or inspection over its own session; a child of the caller's context, so
// that the context's end closes the session. Answers once, then goes.
class Delivery : public QObject {
public:
    enum class Goal : quint8 { send, inspect };

    Delivery(QObject* context, Goal goal, QString threadID, QString text, std::function<void(const Reply&)> done,
             std::shared_ptr<TimerSource> timers = nullptr)
        : QObject(context), m_goal(goal), m_threadID(std::move(threadID)), m_text(std::move(text)),
          m_done(std::move(done)), m_timers(std::move(timers)) {}

    ~Delivery() override {
        // The caller's context is gone: nobody is answered any more.
        m_done = nullptr;
        // Closing answers a waiting request as cancelled, which leads back into finish; m_done is
        // already null, so finish returns there without touching the dying object further.
        if (m_session)
            m_session->close();
    }

    void start(const QString& destination, const QString& ssh) {
        auto session = Session::open(destination, ssh, Session::bundledScript(), m_timers);
        if (!session) {
            const QString reason = session.error().description();
            // Deferred so that send and inspect return before their callback runs, as they do when
            // ssh starts.
            QTimer::singleShot(0, this, [this, reason] { finish(std::unexpected(reason)); });
            return;
        }
        m_session = std::move(*session);
        m_session->initialize([this](std::optional<CodexBridgeError> error) {
            if (error)
                return finish(std::unexpected(error->description()));
            readStatus();
        });
    }

private:
    void readStatus() {
        m_session->request(QStringLiteral("thread/read"),
                           {{QStringLiteral("threadId"), m_threadID}, {QStringLiteral("includeTurns"), false}},
                           [this](const Session::Answer& answer) {
                               if (!answer)
                                   return finish(std::unexpected(answer.error().description()));
                               // toObject gives an empty object for other kinds of value, so a
                               // missing level ends as an undefined type and is rejected below as
                               // an unreadable reply.
                               const QJsonValue type = answer->value(QStringLiteral("thread"))
                                                           .toObject()
                                                           .value(QStringLiteral("status"))
                                                           .toObject()
                                                           .value(QStringLiteral("type"));
                               const QJsonValue thread = answer->value(QStringLiteral("thread"));
                               if (!thread.isObject() || !thread.toObject().value(QStringLiteral("status")).isObject() ||
                                   !type.isString())
                                   return finish(std::unexpected(CodexBridgeError::invalidReply().description()));
                               choose(type.toString());
                           });
    }

    // An inspection ends here with the status text itself as its reply. For a prompt, an active
    // thread is steered, an idle or unloaded one is resumed and given a new turn, and another
    // status is refused before the prompt has left this machine.
    void choose(const QString& status) {
        if (m_goal == Goal::inspect)
            return finish(status);
        m_input = QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), m_text}}};
        // Made once per delivery and sent with the prompt on whichever path is taken.
        m_clientMessageID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (status == QStringLiteral("active"))
            return steer();
        if (status == QStringLiteral("idle") || status == QStringLiteral("notLoaded"))
            return resume();
        finish(std::unexpected(
            bridgeText("This chat cannot accept a prompt right now. Open it in Codex to check its status.")));
    }

    // Asks for the newest turn alone (descending order, limit 1) and passes its id as
    // expectedTurnId, which ties the prompt to the turn that was seen running.
    void steer() {
        const QJsonObject list{{QStringLiteral("threadId"), m_threadID},
                               {QStringLiteral("limit"), 1},
                               {QStringLiteral("itemsView"), QStringLiteral("summary")},
                               {QStringLiteral("sortDirection"), QStringLiteral("desc")}};
        m_session->request(QStringLiteral("thread/turns/list"), list, [this](const Session::Answer& answer) {
            if (!answer)
                return finish(std::unexpected(answer.error().description()));
            const QJsonValue data = answer->value(QStringLiteral("data"));
            const QJsonObject first = data.isArray() && !data.toArray().isEmpty() && data.toArray().first().isObject()
                                          ? data.toArray().first().toObject()
                                          : QJsonObject();
            const QJsonValue turnID = first.value(QStringLiteral("id"));
            // An empty list or a malformed entry left an empty object above, whose undefined
            // status differs from "inProgress", so those cases also end here with nothing sent.
            if (first.value(QStringLiteral("status")) != QJsonValue(QStringLiteral("inProgress")) || !turnID.isString())
                return finish(std::unexpected(bridgeText(
                    "The active turn changed. Review the chat and send again when you are ready.")));
            const QJsonObject steer{{QStringLiteral("threadId"), m_threadID},
                                    {QStringLiteral("expectedTurnId"), turnID},
                                    {QStringLiteral("input"), m_input},
                                    {QStringLiteral("clientUserMessageId"), m_clientMessageID}};
            m_session->request(QStringLiteral("turn/steer"), steer, [this](const Session::Answer& sent) {
                if (!sent)
                    return finish(std::unexpected(sent.error().description()));
                finish(bridgeText("Follow-up sent to the active turn."));
            });
        });
    }

    // The reply to thread/resume matters for its success alone; its contents are not read. The
    // prompt goes out with turn/start after that, so a failed resume sends nothing.
    void resume() {
        const QJsonObject resume{{QStringLiteral("threadId"), m_threadID}, {QStringLiteral("excludeTurns"), true}};
        m_session->request(QStringLiteral("thread/resume"), resume, [this](const Session::Answer& answer) {
            if (!answer)
                return finish(std::unexpected(answer.error().description()));
            const QJsonObject start{{QStringLiteral("threadId"), m_threadID},
                                    {QStringLiteral("input"), m_input},
                                    {QStringLiteral("clientUserMessageId"), m_clientMessageID}};
            m_session->request(QStringLiteral("turn/start"), start, [this](const Session::Answer& sent) {
                if (!sent)
                    return finish(std::unexpected(sent.error().description()));
                finish(bridgeText("Follow-up sent. Codex is working on it."));
            });
        });
    }

    void finish(const Reply& reply) {
        // An empty m_done means that the delivery has answered already or is being destroyed.
        if (!m_done)
            return;
        if (m_session)
            m_session->close();
        const auto done = std::exchange(m_done, nullptr);
        // Deferred because finish often runs inside a callback of m_session, which this object
        // owns and whose functions are still on the call stack.
        deleteLater();
        done(reply);
    }

    Goal m_goal;
    QString m_threadID;
    QString m_text;
    std::function<void(const Reply&)> m_done;
    std::shared_ptr<TimerSource> m_timers;
    // Null until open succeeds, and so also when finish reports that it failed.
    std::unique_ptr<Session> m_session;
    QJsonArray m_input;
    QString m_clientMessageID;
};

}  // namespace

// Without a context nothing is sent and done is not called. Otherwise the reply is a message to
// show on success or the reason on failure, and it is dropped if the context is destroyed first.
void send(const QString& destination, const QString& threadID, const QString& text, QObject* context,
          std::function<void(const Reply&)> done, const QString& ssh, std::shared_ptr<TimerSource> timers) {
    if (!context)
        return;
    if (const auto refused = refusal(threadID, text)) {
        // Refused before ssh starts.
        QTimer::singleShot(0, context, [reason = *refused, done = std::move(done)] {
            if (done)
                done(std::unexpected(reason));
        });
        return;
    }
    auto* delivery = new Delivery(context, Delivery::Goal::send, threadID, text, std::move(done), std::move(timers));
    delivery->start(destination, ssh);
}

void inspect(const QString& destination, const QString& threadID, QObject* context,
             std::function<void(const Reply&)> done, const QString& ssh, std::shared_ptr<TimerSource> timers) {
    if (!context)
        return;
    // The text stays empty because an inspection ends in choose before the prompt is built.
    auto* delivery =
        new Delivery(context, Delivery::Goal::inspect, threadID, QString(), std::move(done), std::move(timers));
    delivery->start(destination, ssh);
}

// Blocks the caller until the inspection has ended, which is why the thread may capture the
// arguments and slot by reference. The calling thread's own events are not handled meanwhile.
Reply inspectSync(const QString& destination, const QString& threadID, const QString& ssh,
                  std::shared_ptr<TimerSource> timers) {
    // The inspection runs on a thread of its own, with its own event loop.
    std::optional<Reply> slot;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QEventLoop loop;
        {
            // Destroyed at the end of this block, taking the delivery and its session along, while
            // the ssh process, detached by release, stays for the second loop.
            QObject context;
            inspect(destination, threadID, &context, [&](const Reply& reply) {
                slot = reply;
                loop.quit();
            }, ssh, timers);
            // The callback arrives through this loop, even when the session cannot be opened; a
            // quit made before exec would have no effect and leave the thread waiting.
            loop.exec();
        }
        // A moment for the closed ssh to be reaped.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        // Lets the finished signal and the deferred deletion of the process be handled. It lasts
        // the full 500 ms even when ssh ends sooner, which adds that much to the call.
        loop.exec();
    }));
    nameThread(thread.get(), ThreadName::codexInspect);
    thread->start();
    thread->wait();
    // An empty slot, meaning that no reply was recorded, is reported as an unreadable reply.
    return slot.value_or(std::unexpected(CodexBridgeError::invalidReply().description()));
}

}  // namespace CodexBridge

}  // namespace quillmoor

#include "moc_codex_bridge.cpp"
