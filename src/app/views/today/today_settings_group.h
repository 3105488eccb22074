#pragma once

// The "Plan my day" settings: whether the questions are spoken and with which voice, and
// whether the morning invitation opens by itself, in which window and on which days.
// Every control is bound to the day-plan controller, which stores each change and, for
// the morning schedule, restarts or stops its monitor.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtTextToSpeech/QVoice>

#include "app/ui/quillmoor_settings_group.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace quillmoor {

class DayPlanVoiceController;
class QuillmoorSwitch;

class TodaySettingsGroup : public QuillmoorSettingsGroup {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodaySettingsGroup)

public:
    // The pickers' choices, minutes after midnight.
    static QList<int> startOptions();  // 04:00 … 11:00 every 30 minutes
    static QList<int> endOptions();    // 08:00 … 14:00 every 30 minutes
    // "%02d:%02d".
    static QString timeLabel(int minutes);
    // The note under the voice choice.
    static QString transcriptionNote();

    // `voices`: the installed voices of the user's language, best first; asked at every
    // redraw. None: the app's speech engine's, asked off the main thread. `engines`: the
    // installed speech engines, asked at every redraw; none: Qt's list.
    explicit TodaySettingsGroup(DayPlanVoiceController& planner, std::function<QList<QVoice>()> voices = {},
                                  QWidget* parent = nullptr, std::function<QStringList()> engines = {});
    ~TodaySettingsGroup() override;

    QuillmoorSwitch* speakSwitch() const { return m_speak; }
    QComboBox* voicePicker() const { return m_voice; }
    // Why nothing is spoken, shown in place of the voice picker when no engine is usable.
    QLabel* voiceUnavailable() const { return m_unavailable; }
    QuillmoorSwitch* morningSwitch() const { return m_morning; }
    QComboBox* fromPicker() const { return m_from; }
    QComboBox* untilPicker() const { return m_until; }
    QuillmoorSwitch* weekdaysSwitch() const { return m_weekdays; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void fillVoices();
    void showVoices(const QList<QVoice>& voices);

    DayPlanVoiceController& m_planner;
    std::function<QList<QVoice>()> m_voices;
    std::function<QStringList()> m_engines;
    QuillmoorSwitch* m_speak = nullptr;
    QWidget* m_voiceRow = nullptr;
    QComboBox* m_voice = nullptr;
    QLabel* m_unavailable = nullptr;
    QuillmoorSwitch* m_morning = nullptr;
    QWidget* m_schedule = nullptr;
    QComboBox* m_from = nullptr;
    QComboBox* m_until = nullptr;
    QuillmoorSwitch* m_weekdays = nullptr;
    bool m_syncing = false;
    bool m_asking = false;
};

}  // namespace quillmoor
