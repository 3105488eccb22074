#pragma once

// Tells the noise player when the default output moves while noise plays: to another
// device the noise follows it, to the machine's own speakers it stops (noise meant for
// headphones must not fill the room). Listens to the sound server only while noise
// plays. Main thread only.

#include <optional>

#include <QtCore/QObject>

#include "app/platform/pulse_audio_client.h"

namespace quillmoor {

class NoiseController;

class NoiseOutputWatch : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoiseOutputWatch)

public:
    // `client` and `noise` outlive the watch.
    NoiseOutputWatch(PulseAudioClient& client, NoiseController& noise, QObject* parent = nullptr);
    ~NoiseOutputWatch() override;

    // The machine's own speakers: attached built in, on a port other than headphones.
    static bool builtIn(const SoundOutput& output);
    bool listening() const { return m_listening; }

private:
    void sync();
    void outputChanged();

    PulseAudioClient& m_client;
    NoiseController& m_noise;
    bool m_listening = false;
    // The output the noise plays on, once read.
    bool m_read = false;
    std::optional<SoundOutput> m_last;
};

}  // namespace quillmoor
