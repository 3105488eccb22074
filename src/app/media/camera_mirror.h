#pragma once

// The teleprompter's camera mirror as the module center drives it.

namespace quillmoor {

class CameraMirror {
public:
    CameraMirror() = default;
    CameraMirror(const CameraMirror&) = delete;
    CameraMirror& operator=(const CameraMirror&) = delete;

    void turnOn() { m_on = true; }
    // New generation, off.
    void stop() {
        m_on = false;
        ++m_generation;
    }
    bool on() const { return m_on; }
    // No camera capture in this build: the mirror cannot start, so views hide its button.
    bool canStart() const { return false; }

private:
    bool m_on = false;
    quint64 m_generation = 0;
};

}  // namespace quillmoor
