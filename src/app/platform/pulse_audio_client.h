#pragma once

// The app's one connection to the sound server (PulseAudio, or PipeWire's PulseAudio
// service), on a pa_threaded_mainloop of its own. Every change the server announces
// leads to a fresh reading of its outputs (sinks), inputs (sources), defaults and
// recording streams; readings and command results are queued to the main thread, which
// never waits for the server. A lost or missing server is asked again after a wait that
// doubles up to a bound, and at once when its socket appears.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/foundation/timer_source.h"

class QFileSystemWatcher;

namespace quillmoor {

// One sink (output) or source (input) as the server describes it.
struct SoundNode {
    quint32 index = 0;
    bool isOutput = true;
    // The server's name (used to make it the default) and the name shown to people.
    QString name;
    QString description;
    // The properties the attachment is told from: device.bus ("pci", "usb",
    // "bluetooth"), device.api ("alsa", "bluez"), device.class ("sound", "abstract"),
    // device.form_factor, and the active port's name and type (PA_DEVICE_PORT_TYPE_*).
    QString bus;
    QString api;
    QString deviceClass;
    QString formFactor;
    QString activePort;
    int activePortType = 0;
    int channels = 0;
    // The average of the channels' volumes over the normal volume, held to 1.
    float volume = 0;
    bool muted = false;
    // A source that records a sink's output ("… Monitor").
    bool isMonitor = false;

    bool operator==(const SoundNode&) const = default;
};

// One recording stream (source output): an app listening to an input.
struct SoundCapture {
    quint32 index = 0;
    quint32 sourceIndex = 0;
    bool corked = false;
    // application.process.binary, application.name, application.id, application.process.id.
    QString binary;
    QString applicationName;
    QString applicationId;
    qint64 processId = 0;

    bool operator==(const SoundCapture&) const = default;
};

// The default output as the music and noise players need it.
struct SoundOutput {
    quint32 index = 0;
    QString name;
    QString description;
    QString bus;
    QString api;
    QString activePort;

    bool operator==(const SoundOutput&) const = default;
};

struct SoundServerState {
    // A reading of a connected server; false before the first one and after a loss.
    bool connected = false;
    // In the server's order.
    QList<SoundNode> outputs;
    QList<SoundNode> inputs;
    QString defaultOutputName;
    QString defaultInputName;
    QList<SoundCapture> captures;

    const SoundNode* defaultOutput() const;
    const SoundNode* defaultInput() const;
    const SoundNode* input(quint32 index) const;

    bool operator==(const SoundServerState&) const = default;
};

class PulseAudioClient : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PulseAudioClient)

public:
    // Told, on the main thread, whether a command succeeded.
    using Done = std::function<void(bool ok)>;

    // The first wait before asking a missing server again, and the longest (seconds).
    static constexpr double firstRetry = 2;
    static constexpr double longestRetry = 60;

    // `server` is a server address ("unix:/path"); empty is the user's usual server.
    // `timers` times the retries (none: the program's own).
    explicit PulseAudioClient(QString server = {}, QObject* parent = nullptr,
                              std::shared_ptr<TimerSource> timers = {});
    ~PulseAudioClient() override;

    // The app's client, on the usual server; made on first use.
    static PulseAudioClient& shared();

    // Each user starts once and stops once; the connection lives while any user does.
    void start();
    void stop();
    bool running() const { return m_users > 0; }

    const SoundServerState& state() const { return m_state; }
    // The first connection attempt since start has been answered (a reading or a
    // failure), so an empty state means "no server" rather than "not asked yet".
    bool settled() const { return m_settled; }
    // The default output; none before a reading or when the server has none.
    std::optional<SoundOutput> defaultOutput() const;

    // Reads the server again; a reading that differs arrives as usual. Does nothing
    // without a connection.
    void refresh();

    // Commands; `done` (optional) hears the server's answer. Without a connection they
    // fail at once.
    void setDefault(bool output, const QString& name, Done done = {});
    // `volume` from 0 to 1; every channel is scaled alike, so the balance stays.
    void setVolume(bool output, quint32 index, float volume, Done done = {});
    void setMute(bool output, quint32 index, bool muted, Done done = {});

Q_SIGNALS:
    // A new reading differs from the last.
    void stateChanged();
    // The default output, its attachment or its active port changed (also when it
    // appears or goes away).
    void defaultOutputChanged();
    // settled() turned true.
    void settledNow();

private:
    struct Loop;
    void apply(quint64 generation, SoundServerState state);
    void finish(const Done& done, bool ok);
    // The connection failed or was lost: asks again after the current wait.
    void lost(quint64 generation);
    void connected(quint64 generation);
    void retry();
    // Follows the folder the server's socket appears in, or the nearest one above it.
    void watchSocket();
    void socketFolderChanged();

    QString m_server;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<TimerSource::Pending> m_retry;
    double m_retryDelay = firstRetry;
    QString m_socket;
    QFileSystemWatcher* m_socketWatch = nullptr;
    int m_users = 0;
    bool m_settled = false;
    quint64 m_generation = 0;
    SoundServerState m_state;
    std::unique_ptr<Loop> m_loop;
};

}  // namespace quillmoor
