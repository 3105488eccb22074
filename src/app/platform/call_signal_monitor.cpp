/*
 * Combines the sound server's recording streams, camera use and the app's own captures into one
 * CallInputs and feeds it to a CallSignal. News from the two sources comes in through changed,
 * while ownCapture queues evaluate directly. Both paths end in publish, which emits stateChanged
 * when the state differs and sets a timer for the signal's next change. Nothing is evaluated until
 * start has run and both sources have delivered a first reading.
 */
#include "app/platform/call_signal_monitor.h"

#include <unistd.h>

#include <array>
#include <chrono>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>

#include "app/platform/camera_users.h"
#include "app/platform/pulse_audio_client.h"
#include "core/foundation/boot_timer.h"

using namespace Qt::StringLiterals;

namespace quillmoor {

namespace {

// Shared by the whole process rather than kept in a monitor, and atomic because captures start and
// end on any thread.
std::atomic<int> ownCaptureCount{0};

// The binary must be written in lower case here, since knownAppId lowers the name it looks up and
// then compares exactly.
struct CallAppAlias {
    const char* binary;
    const char* appId;
};

// Linux programs of the known call apps and browsers, by their binary's name.
constexpr std::array<CallAppAlias, 22> kCallAppAliases{{
    {"zoom", "us.zoom.xos"},
    {"zoom.real", "us.zoom.xos"},
    {"teams", "com.microsoft.teams"},
    {"teams-for-linux", "com.microsoft.teams"},
    {"slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.hnc.Discord"},
    {"webex", "com.cisco.webexmeetingsapp"},
    {"ciscowebexstart", "com.cisco.webexmeetingsapp"},
    {"chrome", "com.google.Chrome"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-stable", "com.google.Chrome"},
    {"chromium", "com.google.Chrome"},
    {"chromium-browser", "com.google.Chrome"},
    {"firefox", "org.mozilla.firefox"},
    {"firefox-esr", "org.mozilla.firefox"},
    {"firefox-bin", "org.mozilla.firefox"},
    {"msedge", "com.microsoft.edgemac"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"microsoft-edge-stable", "com.microsoft.edgemac"},
    {"brave", "com.brave.Browser"},
    {"brave-browser", "com.brave.Browser"},
    {"epiphany", "com.apple.Safari"},
}};

// The boot-time clock also counts time spent suspended and does not jump when the wall clock is
// set. A reading of 2 s and 500,000,000 ns gives 2.5.
double callMonitorNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

void CallSignalMonitor::ownCapture(bool running) {
    if (running) {
        ownCaptureCount.fetch_add(1);
    } else {
        // An end without a start never takes the count below 0.
        int count = ownCaptureCount.load();
        // A failed exchange loads the current value into `count`, so the test against 0 is made
        // afresh. When two ends race for a count of 1, one takes it to 0 and the other then leaves
        // the loop.
        while (count > 0 && !ownCaptureCount.compare_exchange_weak(count, count - 1)) {
        }
    }
    // Queued so that the evaluation runs on the application object's thread, whichever thread the
    // capture belongs to. Without an application only the count changes.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CallSignalMonitor::shared().evaluate(); }, Qt::QueuedConnection);
}

int CallSignalMonitor::ownCaptures() {
    return ownCaptureCount.load();
}

std::optional<QString> CallSignalMonitor::knownAppId(const QString& binary) {
    // Takes a path as well as a bare name: "/usr/bin/Zoom" becomes "zoom" and matches.
    const QString name = QFileInfo(binary).fileName().toLower();
    for (const CallAppAlias& alias : kCallAppAliases)
        if (name == QLatin1StringView(alias.binary))
            return QString::fromLatin1(alias.appId);
    return std::nullopt;
}

QList<MicClient> CallSignalMonitor::micClients(const SoundServerState& state) {
    QList<MicClient> clients;
    for (const SoundCapture& capture : state.captures) {
        // A stream whose source is not in this reading is skipped, as nothing shows whether it is
        // a real input.
        const SoundNode* source = state.input(capture.sourceIndex);
        if (capture.corked || !source || source->isMonitor)
            continue;
        MicClient client;
        client.pid = qint32(capture.processId);
        client.bundleID = knownAppId(capture.binary);
        // The application name is a second chance for programs run by a shared binary: "electron"
        // is not in the table, but the name "Slack" is found.
        if (!client.bundleID && !capture.applicationName.isEmpty())
            client.bundleID = knownAppId(capture.applicationName);
        if (!capture.applicationName.isEmpty())
            client.name = capture.applicationName;
        else if (!capture.binary.isEmpty())
            client.name = capture.binary;
        // A program outside the table is still reported, only without an app id.
        clients.append(client);
    }
    return clients;
}

CallSignalMonitor& CallSignalMonitor::shared() {
    // Made on first use and never deleted, so its destructor does not run at exit. The sources are
    // filled in after construction because some of them point to objects the monitor itself owns.
    static CallSignalMonitor* monitor = [] {
        auto* made = new CallSignalMonitor(Sources{});
        made->m_ownCameras = std::make_unique<CameraUsers>();
        made->m_ownTimers = std::make_unique<BootTimerSource>();
        made->m_sources.sound = &PulseAudioClient::shared();
        made->m_sources.cameras = made->m_ownCameras.get();
        made->m_sources.timers = made->m_ownTimers.get();
        made->m_sources.now = &callMonitorNow;
        made->m_sources.ownPid = qint32(::getpid());
        return made;
    }();
    return *monitor;
}

CallSignalMonitor::CallSignalMonitor(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources)) {}

CallSignalMonitor::~CallSignalMonitor() {
    // Stops the sound client only if this monitor started it, and needs that client to be still
    // alive here.
    if (m_running && m_sources.sound)
        m_sources.sound->stop();
}

std::optional<bool> CallSignalMonitor::inCall() const {
    if (!m_state)
        return std::nullopt;
    return m_state->inCall;
}

void CallSignalMonitor::start() {
    if (m_running)
        return;
    // Set before the sources start, because changed ignores whatever they announce while this is
    // false.
    m_running = true;
    connect(m_sources.sound, &PulseAudioClient::stateChanged, this, &CallSignalMonitor::changed);
    connect(m_sources.sound, &PulseAudioClient::settledNow, this, &CallSignalMonitor::changed);
    connect(m_sources.cameras, &CameraUsers::scannedNow, this, &CallSignalMonitor::changed);
    m_sources.sound->start();
    m_sources.cameras->start();
    // The sound client may have settled before the connections were made and have nothing new to
    // announce, so the sources are checked once by hand.
    changed();
}

// The first evaluation waits for both sources, so a call already going on at start is
// seen as one at once.
void CallSignalMonitor::changed() {
    if (!m_running || !m_sources.sound->settled() || !m_sources.cameras->scanned())
        return;
    evaluate();
}

void CallSignalMonitor::evaluate() {
    // Repeated here because ownCapture's queued call does not pass through changed and may arrive
    // before start or before the first readings.
    if (!m_running || !m_sources.sound->settled() || !m_sources.cameras->scanned())
        return;
    CallInputs inputs;
    inputs.mic = MicReading::processes(micClients(m_sources.sound->state()));
    inputs.camera = m_sources.cameras->inUse();
    inputs.ownCaptureRunning = ownCaptures() > 0;
    const double now = m_sources.now();
    if (!m_signal)
        m_signal.emplace(m_sources.ownPid, inputs, now);
    else
        m_signal->update(inputs, now);
    publish();
}

void CallSignalMonitor::publish() {
    if (!m_signal)
        return;
    // m_state is empty before the first publish, so the first state counts as a change and is
    // emitted even when there is no call.
    if (m_state != m_signal->state()) {
        m_state = m_signal->state();
        Q_EMIT stateChanged();
    }
    // A new reading may have moved the next change, so the wait is set anew on every publish and
    // at most one is held.
    m_wait.reset();
    if (const auto next = m_signal->nextChange()) {
        // A moment already past gives a delay of 0: with the change due at 12.0 and now at 12.3,
        // the difference is -0.3. The callback publishes again, which sets the following wait,
        // until nextChange has none to give.
        m_wait = m_sources.timers->after(std::max(0.0, *next - m_sources.now()), [this] {
            m_wait.reset();  // a firing wait may be dropped from its own callback
            if (!m_running || !m_signal)
                return;
            m_signal->advance(m_sources.now());
            publish();
        });
    }
}

}  // namespace quillmoor

#include "moc_call_signal_monitor.cpp"
