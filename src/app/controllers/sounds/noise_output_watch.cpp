/*
 * Compares the sound server's default output with the last one known while noise plays, and
 * reports a move to the player. The controller's changed signal runs sync(), which begins or ends
 * listening when the play state has flipped; the client's signal runs outputChanged().
 */
#include "app/controllers/sounds/noise_output_watch.h"

#include "app/controllers/sounds/noise_controller.h"
#include "app/platform/audio_hardware.h"

namespace quillmoor {

NoiseOutputWatch::NoiseOutputWatch(PulseAudioClient& client, NoiseController& noise, QObject* parent)
    : QObject(parent), m_client(client), m_noise(noise) {
    connect(&noise, &NoiseController::changed, this, &NoiseOutputWatch::sync);
    connect(&client, &PulseAudioClient::defaultOutputChanged, this, &NoiseOutputWatch::outputChanged);
    sync();
}

NoiseOutputWatch::~NoiseOutputWatch() {
    if (m_listening)
        m_client.stop();
}

bool NoiseOutputWatch::builtIn(const SoundOutput& output) {
    return soundTransport(output.bus, output.api, {}, output.activePort, 0) == AudioDevice::Transport::builtIn &&
           !output.activePort.contains(QStringLiteral("headphone"), Qt::CaseInsensitive);
}

void NoiseOutputWatch::sync() {
    if (m_noise.playing() && !m_listening) {
        m_listening = true;
        // A client already connected gives the starting point now; otherwise the first signal
        // does. Both fields are set before start(), so a signal raised inside it finds them ready.
        m_read = m_client.state().connected;
        m_last = m_client.defaultOutput();
        m_client.start();
    } else if (!m_noise.playing() && m_listening) {
        m_listening = false;
        m_read = false;
        m_last.reset();
        m_client.stop();
    }
}

void NoiseOutputWatch::outputChanged() {
    if (!m_listening)
        return;
    const std::optional<SoundOutput> current = m_client.defaultOutput();
    // The first reading after noise started is where it already plays.
    if (!m_read) {
        m_read = true;
        m_last = current;
        return;
    }
    if (current == m_last)
        return;
    // A lost output is remembered but not reported. When A vanishes and returns, its return
    // therefore counts as a change.
    m_last = current;
    if (current)
        m_noise.player()->outputChanged(builtIn(*current));
}

}  // namespace quillmoor

#include "moc_noise_output_watch.cpp"
