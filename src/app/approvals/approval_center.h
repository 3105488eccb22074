#pragma once

// The app-wide approval center: watches the approval hand-off folder while started
// and answers eligible requests. The store starts it, stops it and asks it to answer
// automatically after every live snapshot.

namespace quillmoor {

class QuillmoorStore;

class ApprovalCenter {
public:
    static ApprovalCenter& shared();

    void start(QuillmoorStore& store);
    // Stops watching and forgets the store.
    void stop();
    // Answers eligible waiting requests automatically when automatic approval is on.
    void autoApprove(QuillmoorStore& store);

    bool running() const { return m_store != nullptr; }

private:
    ApprovalCenter() = default;
    QuillmoorStore* m_store = nullptr;
};

}  // namespace quillmoor
