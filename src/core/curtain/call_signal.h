#pragma once

// Whether the user is in a call, from readings of who uses the microphone and whether a
// camera runs: another app's microphone use counts after 5 s (a camera at once), and a
// call that loses both is held for 3 s before it ends. Times are seconds on the
// caller's monotonic clock.

#include <optional>
#include <variant>

#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

// One process that captures audio input.
struct MicClient {
    qint32 pid = 0;
    std::optional<QString> bundleID;
    std::optional<QString> name;

    // A system speech daemon, whose listening never means a call.
    bool isSystemDaemon() const;

    bool operator==(const MicClient&) const = default;
};

// Who uses the microphone: the capturing processes in the order the platform lists
// them, or, where no per-process reading exists, whether any input device runs.
class MicReading {
public:
    static MicReading processes(QList<MicClient> clients) { return MicReading(std::move(clients)); }
    static MicReading device(bool running) { return MicReading(running); }

    bool isDeviceWide() const { return std::holds_alternative<bool>(m_value); }
    // The capturing processes; empty for a device-wide reading.
    QList<MicClient> clients() const;
    // Whether an input device runs; false for a per-process reading.
    bool deviceRunning() const;

    bool operator==(const MicReading&) const = default;

private:
    template <typename T>
    explicit MicReading(T value) : m_value(std::move(value)) {}

    std::variant<QList<MicClient>, bool> m_value;
};

// What one reading says.
struct CallInputs {
    MicReading mic = MicReading::device(false);
    bool camera = false;
    // The app itself captures the microphone (dictation, day-plan audio).
    bool ownCaptureRunning = false;

    bool operator==(const CallInputs&) const = default;
};

// The app behind a microphone use.
struct CallApp {
    // Also the order of preference when several apps use the microphone.
    enum class Kind : quint8 { call = 0, browser = 1, other = 2 };

    std::optional<QString> name;
    // Always the client's own identifier, also when a known app matched it by prefix.
    std::optional<QString> bundleID;
    Kind kind = Kind::other;

    CallApp() = default;
    CallApp(std::optional<QString> name, std::optional<QString> bundleID, Kind kind)
        : name(std::move(name)), bundleID(std::move(bundleID)), kind(kind) {}
    // Names a client from the table of known call apps and browsers; any other client
    // keeps its own name with kind other.
    explicit CallApp(const MicClient& client);

    bool operator==(const CallApp&) const = default;
};

int toRaw(CallApp::Kind kind);
// 0 to 2; any other integer is none.
std::optional<CallApp::Kind> callAppKindFromRaw(qint64 raw);

struct CallState {
    // The user is in a call (after the on-delay and the hold).
    bool inCall = false;
    // Another app uses the microphone now.
    bool micInUse = false;
    // The preferred app among those using the microphone now; none for a device-wide
    // reading or when no app uses it.
    std::optional<CallApp> micApp;
    // Some camera runs.
    bool camera = false;

    bool operator==(const CallState&) const = default;
};

class CallSignal {
public:
    // How long another app's microphone use must last before it counts as a call.
    static constexpr double micDelay = 5;
    // How long a call is held after the microphone and camera both went quiet.
    static constexpr double releaseDelay = 3;

    // Microphone use seen in the first inputs counts at once: a call that is already
    // running when watching starts needs no on-delay.
    CallSignal(qint32 ownPID, const CallInputs& inputs, double now);

    qint32 ownPID() const { return m_ownPID; }
    const CallState& state() const { return m_state; }

    // Takes new inputs.
    void update(const CallInputs& inputs, double now);
    // Evaluates the unchanged inputs at a later time.
    void advance(double now);
    // When the on-delay or the hold runs out; none when neither runs.
    std::optional<double> nextChange() const;

    bool operator==(const CallSignal&) const = default;

private:
    void evaluate(double now);

    qint32 m_ownPID;
    CallState m_state;
    CallInputs m_inputs;
    std::optional<double> m_micSince;
    std::optional<double> m_quietSince;
};

}  // namespace quillmoor
