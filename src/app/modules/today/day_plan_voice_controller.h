#pragma once

// The spoken morning day plan. It knows nothing of the panel or the crown and asks
// through four hooks that the store fills.

#include <functional>

namespace quillmoor {

class DayPlanVoiceController {
public:
    // Raise the morning invitation.
    std::function<void()> invite = [] {};
    // Whether the panel is open.
    std::function<bool()> panelOpen = [] { return false; };
    // Keep the panel open while a conversation runs.
    std::function<void(bool)> setPinned = [](bool) {};
    // Whether the user is presenting or busy in a way the invitation must not interrupt.
    std::function<bool()> presenting = [] { return false; };

    bool hasConversation() const { return m_conversation; }
    bool inLeadIn() const { return m_leadIn; }

private:
    bool m_conversation = false;
    bool m_leadIn = false;
};

}  // namespace quillmoor
