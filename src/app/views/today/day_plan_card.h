#pragma once

// The face of "Plan my day" in the Today pane: the morning lead-in, or the running
// interview (status and pulse, the question, the proposed plan while it is confirmed,
// what was heard or a notice, the voice offer, and the answer row). Everything shown is
// read from the day-plan controller and its conversation; every button calls one of
// their operations. Only the typed answer is the card's own.

#include <QtWidgets/QWidget>

#include "core/today/day_plan_conversation.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillmoor {

class DayPlanVoiceController;
class QuillmoorButton;

// The 16 × 16 activity mark of the card's header.
class DayPlanPulse : public QWidget {
    Q_OBJECT

public:
    explicit DayPlanPulse(QWidget* parent = nullptr);
    void show(DayPlanConversation::Phase phase, double level, bool listening, bool reduceMotion);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DayPlanConversation::Phase m_phase = DayPlanConversation::Phase::waiting;
    double m_level = 0;
    bool m_listening = false;
    bool m_reduceMotion = false;
};

class DayPlanCard : public QWidget {
    Q_OBJECT

public:
    explicit DayPlanCard(DayPlanVoiceController& planner, QWidget* parent = nullptr);

    // The status line for a conversation's phase, step and heard text.
    static QString status(const DayPlanConversation& conversation);
    // The time "Ask me at %1 instead" names: 10:00 today, in the short time format.
    static QString laterTime();

    QLineEdit* answerField() const { return m_field; }
    const QString& typed() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return outside the field presses the default button: "Set up my day" while the
    // plan is read back, else "Next".
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void returnPressed();
    void rebuild();
    void buildLeadIn();
    void buildInterview(DayPlanConversation& conversation);
    void submit();
    void syncAnswerRow();

    DayPlanVoiceController& m_planner;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_answerRow = nullptr;
    QLineEdit* m_field = nullptr;
    QuillmoorButton* m_mic = nullptr;
    QuillmoorButton* m_next = nullptr;
    bool m_rebuildQueued = false;
    mutable QString m_typed;
};

}  // namespace quillmoor
