#include "app/modules/focus/focus_timer_controller.h"

#include <QtCore/QUuid>

#include "core/foundation/json.h"

namespace quillmoor {
namespace {

template <typename T>
T storedOr(const Preferences& defaults, const char* key, T fresh) {
    if (const auto data = defaults.data(QString::fromLatin1(key))) {
        if (auto decoded = json::decode<T>(*data, json::KeyStyle::Exact))
            return std::move(*decoded);
    }
    return fresh;
}

}  // namespace

FocusTimerController::FocusTimerController(Preferences& defaults, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_timer(storedOr(defaults, timerKey, FocusTimer(FocusConfiguration()))),
      m_history(storedOr(defaults, historyKey, FocusHistory())) {}

void FocusTimerController::setTimer(FocusTimer timer) {
    if (timer == m_timer)
        return;
    m_timer = std::move(timer);
    m_defaults.setData(QString::fromLatin1(timerKey), json::toBytes(m_timer.toJson()));
    Q_EMIT changed();
}

void FocusTimerController::setHistory(FocusHistory history) {
    if (history == m_history)
        return;
    m_history = std::move(history);
    m_defaults.setData(QString::fromLatin1(historyKey), json::toBytes(m_history.toJson()));
    Q_EMIT changed();
}

QList<FocusTransition> FocusTimerController::advance(double at) {
    FocusTimer timer = m_timer;
    const QList<FocusTransition> transitions = timer.advance(at);
    setTimer(std::move(timer));
    if (transitions.isEmpty())
        return transitions;
    FocusCompletionReceipt receipt = m_receipt;
    for (const FocusTransition& transition : transitions)
        receipt.record({QUuid::createUuid(), transition});
    setReceipt(std::move(receipt));
    Q_EMIT transitioned();
    return transitions;
}

void FocusTimerController::setReceipt(FocusCompletionReceipt receipt) {
    if (receipt == m_receipt)
        return;
    m_receipt = std::move(receipt);
    Q_EMIT changed();
}

void FocusTimerController::catchUp(double at) {
    advance(at);
    m_boundaryArmed = true;
}

void FocusTimerController::startPomodoro(double at) {
    FocusTimer timer = m_timer;
    timer.select(FocusMode::pomodoro);
    timer.start(FocusMode::pomodoro, at);
    setTimer(std::move(timer));
}

void FocusTimerController::toggle(double at) {
    // Finished phases are counted first, so the toggle acts on the clock as it is now.
    advance(at);
    FocusTimer timer = m_timer;
    timer.toggle(timer.selected(), at);
    setTimer(std::move(timer));
}

}  // namespace quillmoor
