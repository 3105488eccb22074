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

private:
    bool m_on = false;
    quint64 m_generation = 0;
};

}  // namespace quillmoor
