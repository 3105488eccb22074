#pragma once

// Whether the app may use the stored Mixpanel credential. Kept in the user defaults as
// "mixpanelEnabled" and "mixpanelRequiresReconnect".

#include <QtCore/QtGlobal>

namespace quillmoor {

class MixpanelAccessState {
public:
    enum class State : quint8 {
        disabled,           // not connected: the keychain item is never touched
        enabled,            // connected: the credential may be read
        reconnectRequired,  // connected, but the last keychain access failed
    };

    constexpr MixpanelAccessState(State state = State::disabled) : m_state(state) {}
    constexpr MixpanelAccessState(bool enabled, bool requiresReconnect)
        : m_state(!enabled ? State::disabled : requiresReconnect ? State::reconnectRequired : State::enabled) {}

    constexpr State state() const { return m_state; }
    constexpr bool isEnabled() const { return m_state != State::disabled; }
    constexpr bool allowsKeychain() const { return m_state == State::enabled; }

    constexpr void connect() { m_state = State::enabled; }
    constexpr void disconnect() { m_state = State::disabled; }
    constexpr void recordFailure() {
        if (m_state == State::enabled)
            m_state = State::reconnectRequired;
    }

    constexpr bool operator==(const MixpanelAccessState&) const = default;

private:
    State m_state;
};

}  // namespace quillmoor
