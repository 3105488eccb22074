#pragma once

// Owner of the Focus module's timer, its history and its completion receipt; the crown,
// nudges and notice conditions read them. The timer and the history are kept in the
// user defaults and written only when they change; the receipt lives for one run.

#include <QtCore/QObject>

#include "core/foundation/preferences.h"
#include "core/productivity/focus_completion_receipt.h"
#include "core/productivity/focus_history.h"
#include "core/productivity/focus_timer.h"

namespace quillmoor {

class FocusTimerController : public QObject {
    Q_OBJECT

public:
    static constexpr char timerKey[] = "focusTimer";
    static constexpr char historyKey[] = "focusHistory";

    // Reads the stored timer and history; a missing or unreadable one starts fresh.
    explicit FocusTimerController(Preferences& defaults, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FocusTimerController)

    const FocusTimer& timer() const { return m_timer; }
    void setTimer(FocusTimer timer);
    const FocusHistory& history() const { return m_history; }
    void setHistory(FocusHistory history);
    const FocusCompletionReceipt& receipt() const { return m_receipt; }
    void setReceipt(FocusCompletionReceipt receipt);
    // Moves the clocks to `at` (seconds since 1970); each finished focus session, break
    // or timer becomes a new occurrence in the receipt, and `transitioned` follows once.
    QList<FocusTransition> advance(double at);

    // Brings the clocks up to `at` (seconds since 1970) and arms the deadline timer.
    void catchUp(double at);
    // Drops the deadline timer; the clocks are kept.
    void disarmBoundary() { m_boundaryArmed = false; }
    bool boundaryArmed() const { return m_boundaryArmed; }
    // Starts a pomodoro at `at`.
    void startPomodoro(double at);
    // Starts or pauses the selected focus mode at `at`.
    void toggle(double at);

Q_SIGNALS:
    void changed();
    void transitioned();

private:
    Preferences& m_defaults;
    FocusTimer m_timer;
    FocusHistory m_history;
    FocusCompletionReceipt m_receipt;
    bool m_boundaryArmed = false;
};

}  // namespace quillmoor
