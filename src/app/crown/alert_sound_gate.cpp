/*
 * Starting keeps a pointer to the store; stopping drops it.
 */
#include "app/crown/alert_sound_gate.h"

namespace quillmoor {

void AlertSoundGate::start(QuillmoorStore& store) {
    m_store = &store;
}

void AlertSoundGate::stop() {
    m_store = nullptr;
}

}  // namespace quillmoor
