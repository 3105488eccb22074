/*
 * Mirrors the sound server's devices and recording streams into a state object on the client's
 * thread, and sends volume, mute and default-device commands back. A nested loop object owns the
 * libpulse thread and its connection; server callbacks build a fresh state there, and finished
 * states, losses and command answers cross over as queued calls. Every run has a generation
 * number, and state or connection news from an earlier run is ignored. Calls from the client's
 * thread into the loop hold the mainloop lock. A lost connection is retried with growing waits, or
 * as soon as the server's socket appears.
 */
#include "app/platform/pulse_audio_client.h"

#include <algorithm>

#include <pulse/pulseaudio.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

#include "core/foundation/boot_timer.h"

namespace quillmoor {

namespace {

Q_LOGGING_CATEGORY(lcPulseAudioClient, "app.quillmoor.Audio")

// The socket a server address names ("unix:/path"); the usual place for the user's
// own server. Empty when the address is not a local socket.
QString pulseSocket(const QString& server) {
    // The given address comes first, then PULSE_SERVER, then the runtime folder, which gives for
    // example /run/user/1000/pulse/native. A network address yields an empty string, so such a
    // server is retried by time alone.
    QString address = server;
    if (address.isEmpty())
        address = QString::fromLocal8Bit(qgetenv("PULSE_SERVER"));
    if (address.isEmpty()) {
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
    }
    if (address.startsWith(QLatin1StringView("unix:")))
        return address.mid(5);
    if (address.startsWith(QLatin1Char('/')))
        return address;
    return {};
}

QString pulseProperty(const pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

float pulseVolumeOf(const pa_cvolume& volume) {
    if (!pa_cvolume_valid(&volume))
        return 0;
    // Amplified devices are capped: an average of 98304 over the norm of 65536 is 1.5 and is
    // reported as 1.
    return std::min(1.0f, float(pa_cvolume_avg(&volume)) / float(PA_VOLUME_NORM));
}

// Every channel times target ÷ average, so the balance between channels stays.
pa_cvolume pulseScaledVolume(pa_cvolume volume, float target) {
    const double wanted = double(std::clamp(target, 0.0f, 1.0f)) * PA_VOLUME_NORM;
    const pa_volume_t average = pa_cvolume_avg(&volume);
    // Channels all at zero leave no balance to keep and would mean dividing by zero, so every
    // channel gets the wanted volume.
    if (average == PA_VOLUME_MUTED) {
        pa_cvolume_set(&volume, volume.channels, pa_volume_t(wanted));
        return volume;
    }
    // With channels at 65536 and 32768 and a target of 0.5, wanted is 32768 and the average 49152.
    // The channels become 43690 and 21845: half volume, with the same 2:1 balance.
    for (int channel = 0; channel < volume.channels; ++channel) {
        const double scaled = double(volume.values[channel]) * wanted / double(average);
        volume.values[channel] = pa_volume_t(std::min(scaled, double(PA_VOLUME_MAX)));
    }
    return volume;
}

// One template serves sinks and sources, because libpulse gives both info types the same field
// names. The strings are copied, as the server's data lasts only for the callback.
template <typename Info>
SoundNode pulseNode(const Info& info, bool output) {
    SoundNode node;
    node.index = info.index;
    node.isOutput = output;
    node.name = QString::fromUtf8(info.name);
    node.description = QString::fromUtf8(info.description ? info.description : info.name);
    node.bus = pulseProperty(info.proplist, PA_PROP_DEVICE_BUS);
    node.api = pulseProperty(info.proplist, PA_PROP_DEVICE_API);
    node.deviceClass = pulseProperty(info.proplist, PA_PROP_DEVICE_CLASS);
    node.formFactor = pulseProperty(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    if (info.active_port) {
        node.activePort = QString::fromUtf8(info.active_port->name);
        node.activePortType = int(info.active_port->type);
    }
    node.channels = info.channel_map.channels;
    node.volume = pulseVolumeOf(info.volume);
    node.muted = info.mute != 0;
    return node;
}

}  // namespace

// The server names its default device rather than giving an index. The pointer leads into this
// state's own list and holds only until that list changes; null means that no listed device bears
// the name.
const SoundNode* SoundServerState::defaultOutput() const {
    for (const SoundNode& node : outputs)
        if (node.name == defaultOutputName)
            return &node;
    return nullptr;
}

const SoundNode* SoundServerState::defaultInput() const {
    for (const SoundNode& node : inputs)
        if (node.name == defaultInputName)
            return &node;
    return nullptr;
}

const SoundNode* SoundServerState::input(quint32 index) const {
    for (const SoundNode& node : inputs)
        if (node.index == index)
            return &node;
    return nullptr;
}

// Everything that runs on the server's thread. Its fields are touched only there, or
// under the loop's lock.
struct PulseAudioClient::Loop {
    PulseAudioClient* owner = nullptr;
    quint64 generation = 0;
    QByteArray server;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    // A failed context waits here to be released outside its own callback.
    pa_context* dead = nullptr;
    bool reading = false;
    bool dirty = false;
    // Parts of the current reading still to end; `building` is posted when this reaches zero.
    int pending = 0;
    SoundServerState building;

    // A command's answer; told once.
    struct Command {
        // Each command is allocated on its own and passed to libpulse as user data. Its last
        // callback deletes it, or command() does when nothing could be issued.
        Loop* loop = nullptr;
        Done done;
        bool output = true;
        float volume = 0;
        bool answered = false;
    };

    Loop(PulseAudioClient* client, quint64 gen, const QString& address)
        : owner(client), generation(gen), server(address.toUtf8()) {
        mainloop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_set_name(mainloop, "quillmoor-sound");
        // The connection is set up under the lock and before the thread starts, so callbacks on
        // that thread meet a fully built object.
        pa_threaded_mainloop_lock(mainloop);
        connect();
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_start(mainloop);
    }

    ~Loop() {
        // The contexts go under the lock, so no callback is running at that moment. The lock must
        // be free again before the stop, which waits for the thread to end and would otherwise
        // hang.
        pa_threaded_mainloop_lock(mainloop);
        release(context);
        release(dead);
        context = dead = nullptr;
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop); }

    static void release(pa_context* gone) {
        if (!gone)
            return;
        // The callbacks are cleared first, since disconnecting changes the context's state and
        // would call stateChanged() again.
        pa_context_set_state_callback(gone, nullptr, nullptr);
        pa_context_set_subscribe_callback(gone, nullptr, nullptr);
        pa_context_disconnect(gone);
        pa_context_unref(gone);
    }

    void connect() {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quillmoor");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quillmoor");
        context = pa_context_new_with_proplist(api(), "Quillmoor", properties);
        pa_proplist_free(properties);
        pa_context_set_state_callback(context, &Loop::stateChanged, this);
        // An empty address is passed as null, which lets libpulse pick its default server. The
        // flag keeps libpulse from launching a server itself.
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0)
            lost();
    }

    void lost() {
        if (!context)
            return;  // told twice: by the failed connect and by its state callback
        qCInfo(lcPulseAudioClient) << "No sound server:" << pa_strerror(pa_context_errno(context));
        dead = context;
        context = nullptr;
        // A reading left marked as open would make requestReading() on the next connection only
        // note `dirty` and never read.
        reading = dirty = false;
        pending = 0;
        post(SoundServerState{});
        // The main thread times the next attempt.
        PulseAudioClient* client = owner;
        const quint64 gen = generation;
        QMetaObject::invokeMethod(client, [client, gen] { client->lost(gen); }, Qt::QueuedConnection);
    }

    // Under the lock: a new attempt unless one is under way.
    void reconnect() {
        if (context)
            return;
        release(dead);
        dead = nullptr;
        connect();
    }

    static void stateChanged(pa_context* context, void* userdata) {
        auto* loop = static_cast<Loop*>(userdata);
        if (context != loop->context)
            return;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Subscribing comes before the first reading, so a change made while that reading runs
            // is announced and leads to another.
            pa_context_set_subscribe_callback(context, &Loop::announced, loop);
            pa_operation_unref(pa_context_subscribe(
                context,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                       PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                nullptr, nullptr));
            loop->requestReading();
            QMetaObject::invokeMethod(
                loop->owner, [client = loop->owner, gen = loop->generation] { client->connected(gen); },
                Qt::QueuedConnection);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            loop->lost();
            break;
        default:
            break;
        }
    }

    // What changed is not looked at: each announcement asks for a complete new reading.
    static void announced(pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
        static_cast<Loop*>(userdata)->requestReading();
    }

    // One reading at a time; announcements during a reading lead to one more.
    void requestReading() {
        if (reading) {
            dirty = true;
            return;
        }
        reading = true;
        building = SoundServerState{};
        building.connected = true;
        // Set before the four calls, because one that cannot be issued counts itself down at once
        // through started().
        pending = 4;
        started(pa_context_get_server_info(context, &Loop::serverRead, this));
        started(pa_context_get_sink_info_list(context, &Loop::sinkRead, this));
        started(pa_context_get_source_info_list(context, &Loop::sourceRead, this));
        started(pa_context_get_source_output_info_list(context, &Loop::captureRead, this));
    }

    void started(pa_operation* operation) {
        if (operation)
            pa_operation_unref(operation);
        else
            partDone();
    }

    void partDone() {
        // The state is posted once all four parts have ended, in whatever order; a part that
        // failed just leaves its share out. Announcements noted meanwhile, one or ten, start a
        // single further reading.
        if (--pending > 0)
            return;
        reading = false;
        post(building);
        if (dirty && context) {
            dirty = false;
            requestReading();
        }
    }

    static void serverRead(pa_context*, const pa_server_info* info, void* userdata) {
        auto* loop = static_cast<Loop*>(userdata);
        if (info) {
            loop->building.defaultOutputName = QString::fromUtf8(info->default_sink_name);
            loop->building.defaultInputName = QString::fromUtf8(info->default_source_name);
        }
        loop->partDone();
    }

    static void sinkRead(pa_context*, const pa_sink_info* info, int last, void* userdata) {
        auto* loop = static_cast<Loop*>(userdata);
        // libpulse calls once per entry with `last` at 0, then once more with a positive value at
        // the end or a negative one on error. `info` is valid only for entries.
        if (last != 0) {
            loop->partDone();
            return;
        }
        loop->building.outputs.append(pulseNode(*info, true));
    }

    static void sourceRead(pa_context*, const pa_source_info* info, int last, void* userdata) {
        auto* loop = static_cast<Loop*>(userdata);
        if (last != 0) {
            loop->partDone();
            return;
        }
        SoundNode node = pulseNode(*info, false);
        node.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        loop->building.inputs.append(node);
    }

    static void captureRead(pa_context*, const pa_source_output_info* info, int last, void* userdata) {
        auto* loop = static_cast<Loop*>(userdata);
        if (last != 0) {
            loop->partDone();
            return;
        }
        SoundCapture capture;
        capture.index = info->index;
        capture.sourceIndex = info->source;
        capture.corked = info->corked != 0;
        capture.binary = pulseProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        capture.applicationName = pulseProperty(info->proplist, PA_PROP_APPLICATION_NAME);
        capture.applicationId = pulseProperty(info->proplist, PA_PROP_APPLICATION_ID);
        capture.processId = pulseProperty(info->proplist, PA_PROP_APPLICATION_PROCESS_ID).toLongLong();
        loop->building.captures.append(capture);
    }

    void post(SoundServerState state) {
        PulseAudioClient* client = owner;
        const quint64 gen = generation;
        QMetaObject::invokeMethod(
            client, [client, gen, state = std::move(state)]() mutable { client->apply(gen, std::move(state)); },
            Qt::QueuedConnection);
    }

    void answer(Command* command, bool ok) {
        if (command->answered)
            return;
        command->answered = true;
        PulseAudioClient* client = owner;
        QMetaObject::invokeMethod(
            client, [client, done = command->done, ok] { client->finish(done, ok); }, Qt::QueuedConnection);
    }

    // Runs `issue` under the lock; a command without a connection fails at once.
    template <typename Issue>
    void command(Command* made, Issue issue) {
        pa_threaded_mainloop_lock(mainloop);
        // The lock keeps the context from failing between the check and the call. issue() runs
        // before this method returns, so the callers' lambdas may capture by reference.
        pa_operation* operation = context && pa_context_get_state(context) == PA_CONTEXT_READY ? issue() : nullptr;
        if (operation) {
            pa_operation_unref(operation);
        } else {
            answer(made, false);
            delete made;
        }
        pa_threaded_mainloop_unlock(mainloop);
    }

    static void commandDone(pa_context*, int success, void* userdata) {
        auto* command = static_cast<Command*>(userdata);
        command->loop->answer(command, success != 0);
        delete command;
    }

    // The first half of a volume change: the device's channels are read, scaled and written back,
    // so that their balance is known. It is called once with the device and again when the list
    // ends.
    template <typename Info>
    static void volumeRead(const Info* info, int last, Command* command, bool output) {
        Loop* loop = command->loop;
        if (last == 0) {
            if (command->answered)
                return;
            const pa_cvolume scaled = pulseScaledVolume(info->volume, command->volume);
            // The write gets a Command of its own, because the closing call of this list deletes
            // the present one, perhaps while the write is still under way.
            auto* writing = new Command{loop, command->done, output, command->volume, false};
            command->answered = true;  // the write answers instead
            pa_operation* operation =
                output ? pa_context_set_sink_volume_by_index(loop->context, info->index, &scaled, &commandDone, writing)
                       : pa_context_set_source_volume_by_index(loop->context, info->index, &scaled, &commandDone,
                                                               writing);
            if (operation) {
                pa_operation_unref(operation);
            } else {
                loop->answer(writing, false);
                delete writing;
            }
            return;
        }
        loop->answer(command, false);  // no such device, or the list ended without it
        delete command;
    }

    static void sinkVolumeRead(pa_context*, const pa_sink_info* info, int last, void* userdata) {
        volumeRead(info, last, static_cast<Command*>(userdata), true);
    }

    static void sourceVolumeRead(pa_context*, const pa_source_info* info, int last, void* userdata) {
        volumeRead(info, last, static_cast<Command*>(userdata), false);
    }
};

PulseAudioClient::PulseAudioClient(QString server, QObject* parent, std::shared_ptr<TimerSource> timers)
    : QObject(parent), m_server(std::move(server)), m_timers(std::move(timers)) {
    if (!m_timers)
        m_timers = std::make_shared<BootTimerSource>();
}

PulseAudioClient::~PulseAudioClient() {
    // The wait goes first, so no retry can reach a loop being destroyed. Ending the loop then
    // joins the server thread before the other members go.
    m_retry.reset();
    m_loop.reset();
}

PulseAudioClient& PulseAudioClient::shared() {
    static PulseAudioClient client;
    return client;
}

void PulseAudioClient::start() {
    // Starts and stops are counted: of three users, the first opens the connection and the last to
    // stop closes it. A stop without a start changes nothing.
    if (m_users++ > 0)
        return;
    m_retryDelay = firstRetry;
    m_loop = std::make_unique<Loop>(this, ++m_generation, m_server);
}

void PulseAudioClient::stop() {
    if (m_users == 0 || --m_users > 0)
        return;
    m_retry.reset();
    delete m_socketWatch;
    m_socketWatch = nullptr;
    m_loop.reset();
    // Calls queued by the old loop may still wait in this thread's event queue. The new number
    // makes apply(), lost() and connected() ignore them.
    ++m_generation;
    m_settled = false;
    // Passes the generation check with the new number and empties the state, with signals if it
    // differed. As m_users is zero, this does not count as settling.
    apply(m_generation, SoundServerState{});
}

std::optional<SoundOutput> PulseAudioClient::defaultOutput() const {
    const SoundNode* node = m_state.defaultOutput();
    if (!node)
        return std::nullopt;
    return SoundOutput{node->index, node->name, node->description, node->bus, node->api, node->activePort};
}

void PulseAudioClient::apply(quint64 generation, SoundServerState state) {
    if (generation != m_generation)
        return;
    // The first state after a start settles the client, even an empty one from a failed
    // connection, so listeners are not left waiting when there is no server.
    const bool settling = !m_settled && m_users > 0;
    m_settled = m_settled || settling;
    if (state != m_state) {
        // Copied out before the move, so the old default can still be compared once the state has
        // been replaced.
        const std::optional<SoundOutput> before = defaultOutput();
        m_state = std::move(state);
        Q_EMIT stateChanged();
        if (defaultOutput() != before)
            Q_EMIT defaultOutputChanged();
    }
    if (settling)
        Q_EMIT settledNow();
}

void PulseAudioClient::lost(quint64 generation) {
    if (generation != m_generation || !m_loop)
        return;
    // Each failed attempt waits twice as long as the one before, up to the bound; the
    // socket's appearance ends a wait at once.
    const double wait = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, longestRetry);
    m_retry = m_timers->after(wait, [this] { retry(); });
    watchSocket();
}

void PulseAudioClient::connected(quint64 generation) {
    if (generation != m_generation)
        return;
    m_retryDelay = firstRetry;
    m_retry.reset();
    delete m_socketWatch;
    m_socketWatch = nullptr;
}

void PulseAudioClient::retry() {
    // An empty m_retry also tells socketFolderChanged() that no attempt is awaited, so folder
    // changes during an attempt are ignored.
    m_retry.reset();
    if (!m_loop)
        return;
    Loop* loop = m_loop.get();
    pa_threaded_mainloop_lock(loop->mainloop);
    loop->reconnect();
    pa_threaded_mainloop_unlock(loop->mainloop);
}

void PulseAudioClient::watchSocket() {
    if (m_socket.isEmpty())
        m_socket = pulseSocket(m_server);
    if (m_socket.isEmpty())
        return;
    // The socket's folder, or while it is missing the folder it will appear in.
    const QString folder = QFileInfo(m_socket).absolutePath();
    // For /run/user/1000/pulse/native the folder is /run/user/1000/pulse; while that is missing,
    // /run/user/1000 is watched instead. Only one level up is tried, and if that is missing too,
    // the timer alone leads to the next attempt.
    QString watched = folder;
    if (!QFileInfo(folder).isDir())
        watched = QFileInfo(folder).absolutePath();
    if (m_socketWatch && m_socketWatch->directories() == QStringList{watched})
        return;
    delete m_socketWatch;
    m_socketWatch = nullptr;
    if (!QFileInfo(watched).isDir())
        return;
    m_socketWatch = new QFileSystemWatcher(this);
    connect(m_socketWatch, &QFileSystemWatcher::directoryChanged, this, &PulseAudioClient::socketFolderChanged);
    m_socketWatch->addPath(watched);
}

void PulseAudioClient::socketFolderChanged() {
    if (!m_retry)
        return;
    // The missing folder may just have appeared, so the watch moves down to it before the socket
    // is looked for. A socket created in between is then found by the check.
    watchSocket();
    if (QFileInfo::exists(m_socket))
        retry();
}

void PulseAudioClient::finish(const Done& done, bool ok) {
    if (done)
        done(ok);
}

void PulseAudioClient::refresh() {
    if (!m_loop)
        return;
    Loop* loop = m_loop.get();
    pa_threaded_mainloop_lock(loop->mainloop);
    // A context still connecting needs no request, since becoming ready starts a reading anyway.
    if (loop->context && pa_context_get_state(loop->context) == PA_CONTEXT_READY)
        loop->requestReading();
    pa_threaded_mainloop_unlock(loop->mainloop);
}

void PulseAudioClient::setDefault(bool output, const QString& name, Done done) {
    // Without a loop the callback runs before this method returns. Otherwise it comes later
    // through the event loop, even for a command that fails at once.
    if (!m_loop) {
        finish(done, false);
        return;
    }
    auto* made = new Loop::Command{m_loop.get(), std::move(done), output, 0, false};
    const QByteArray raw = name.toUtf8();
    Loop* loop = m_loop.get();
    loop->command(made, [&] {
        return output ? pa_context_set_default_sink(loop->context, raw.constData(), &Loop::commandDone, made)
                      : pa_context_set_default_source(loop->context, raw.constData(), &Loop::commandDone, made);
    });
}

void PulseAudioClient::setVolume(bool output, quint32 index, float volume, Done done) {
    if (!m_loop) {
        finish(done, false);
        return;
    }
    auto* made = new Loop::Command{m_loop.get(), std::move(done), output, volume, false};
    Loop* loop = m_loop.get();
    // Only the read is issued here; volumeRead() issues the write, and the volume is clamped to
    // the range 0 to 1 during the scaling.
    loop->command(made, [&] {
        return output ? pa_context_get_sink_info_by_index(loop->context, index, &Loop::sinkVolumeRead, made)
                      : pa_context_get_source_info_by_index(loop->context, index, &Loop::sourceVolumeRead, made);
    });
}

void PulseAudioClient::setMute(bool output, quint32 index, bool muted, Done done) {
    if (!m_loop) {
        finish(done, false);
        return;
    }
    auto* made = new Loop::Command{m_loop.get(), std::move(done), output, 0, false};
    Loop* loop = m_loop.get();
    // Muting needs no reading first: it is one flag per device, kept apart from the channel
    // volumes, which stay as they are.
    loop->command(made, [&] {
        return output ? pa_context_set_sink_mute_by_index(loop->context, index, muted, &Loop::commandDone, made)
                      : pa_context_set_source_mute_by_index(loop->context, index, muted, &Loop::commandDone, made);
    });
}

}  // namespace quillmoor

#include "moc_pulse_audio_client.cpp"
