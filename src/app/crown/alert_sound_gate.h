#pragma once

// Decides whether an alert sound may play; while started it follows screen lock and
// session activity and writes the store's away flag.

namespace quillmoor {

class QuillmoorStore;

class AlertSoundGate {
public:
    void start(QuillmoorStore& store);
    void stop();
    bool running() const { return m_store != nullptr; }

private:
    QuillmoorStore* m_store = nullptr;
};

}  // namespace quillmoor
