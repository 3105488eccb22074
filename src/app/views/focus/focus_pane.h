#pragma once

// The Focus module's pane: the mode picker in the header, the banner of finished
// phases, the dial with the time left or run, the timer's length chips or the
// pomodoro's cycle, a bar chart of the last seven days' focus minutes, and the controls.
// It keeps no state of its own: everything is read from the focus controller and every
// action is one of its operations. Only the dial redraws on a clock, once a second while
// the selected clock runs.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include "core/foundation/calendar.h"
#include "core/foundation/timer_source.h"
#include "core/focus/focus_completion_receipt.h"
#include "core/focus/focus_history.h"
#include "core/focus/focus_timer.h"

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace quillmoor {

class FocusTimerController;
class NoiseController;
class PaneHeader;
class QuillmoorButton;
class QuillmoorSegmented;
class QuillmoorSwitch;
class ScheduleDriver;

// The round dial: a track, the progress arc of a count-down mode, and the time with the
// phase label in its centre.
class FocusDial : public QWidget {
    Q_OBJECT

public:
    static constexpr double side = 172;
    static constexpr double lineWidth = 6;

    explicit FocusDial(QWidget* parent = nullptr);

    struct Face {
        QString time;
        QString phase;
        std::optional<double> progress;  // none: no arc (the stopwatch)
        bool onBreak = false;
        bool operator==(const Face&) const = default;
    };
    // A change of progress eases over a second unless `animate` is false.
    void setFace(const Face& face, bool animate);
    const Face& face() const { return m_face; }
    // The arc as drawn now.
    std::optional<double> drawnProgress() const;

    QSize sizeHint() const override { return {int(side), int(side)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Face m_face;
    double m_drawn = 0;
    QVariantAnimation* m_animation;
};

// One length preset of the timer: "25m" on a capsule, filled when it is the length.
class FocusLengthChip : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int width = 52;
    static constexpr int height = 28;

    FocusLengthChip(int minutes, bool selected, QWidget* parent = nullptr);
    int minutes() const { return m_minutes; }
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override { return {width, height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_minutes;
};

// The pomodoro's cycle: a capsule per session before the long break, the done ones
// filled, then "2 of 4 before a long break".
class FocusCycleRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double capsuleWidth = 22;
    static constexpr double capsuleHeight = 6;

    FocusCycleRow(qint64 done, qint64 total, QWidget* parent = nullptr);
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_done;
    qint64 m_total;
};

// The seven days' bars, oldest on the left, today on the right, each with its narrow
// weekday below.
class FocusWeekBars : public QWidget {
    Q_OBJECT

public:
    static constexpr double barWidth = 20;
    static constexpr double spacing = 8;
    static constexpr double height = 84;
    static constexpr double tallest = 64;
    static constexpr double shortest = 4;

    FocusWeekBars(const QList<FocusHistory::DayMinutes>& days, const Calendar& calendar, QWidget* parent = nullptr);
    // Bar heights as drawn, in the order of the days.
    QList<double> barHeights() const;
    // The scale's top: the best day when above 25 minutes, else 25.
    double ceiling() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<FocusHistory::DayMinutes> m_days;
    Calendar m_calendar;
};

class FocusPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int lengthPresets[] = {1, 3, 5, 10, 15, 25, 45, 60};

    using Clock = std::function<double()>;  // seconds since 1970

    // `noise` only while the Sounds module is on. `clock` and `calendar` default to the
    // wall clock and the user's calendar; the dial's second waits on `timers` (precise Qt
    // timers when empty), which `clock` follows in a test.
    FocusPane(FocusTimerController& focus, NoiseController* noise, QWidget* parent = nullptr, Clock clock = {},
              Calendar calendar = Calendar::current(), std::shared_ptr<TimerSource> timers = {});
    ~FocusPane() override;

    // The header's status line: "25 min today · 3 of the last 7 days", "No focus yet today".
    static QString status(const FocusHistory& history, double now, const Calendar& calendar);
    // The dial's label under the time.
    static QString phaseLabel(const FocusTimer& timer);
    // The banner's count beside the title, none below 2 completions.
    static std::optional<QString> completionCount(const FocusCompletionReceipt& receipt);
    // The week chart's accessory: "Nothing yet" or "Best 40m".
    static QString chartAccessory(const QList<FocusHistory::DayMinutes>& days);

    PaneHeader* header() const { return m_header; }
    QuillmoorSegmented* modePicker() const { return m_picker; }
    FocusDial* dial() const { return m_dial; }
    // Parts that come and go with the state; none while not shown.
    QWidget* banner() const { return m_banner; }
    QLabel* bannerTitle() const { return m_bannerTitle; }
    QLabel* bannerCount() const { return m_bannerCount; }
    QuillmoorButton* dismissButton() const { return m_dismiss; }
    const QList<FocusLengthChip*>& lengthChips() const { return m_chips; }
    FocusCycleRow* cycleRow() const { return m_cycle; }
    FocusWeekBars* weekBars() const { return m_bars; }
    QLabel* chartAccessoryLabel() const { return m_chartAccessory; }
    QuillmoorButton* mainButton() const { return m_main; }
    QuillmoorButton* resetButton() const { return m_reset; }
    QuillmoorButton* skipButton() const { return m_skip; }
    QuillmoorSwitch* soundSwitch() const { return m_sound; }

    // Reads the controller again and rebuilds what depends on it.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildPicker();
    void rebuildBody();
    void updateDial(double at, bool animate);
    void runSchedule();
    double now() const { return m_clock(); }

    FocusTimerController& m_focus;
    NoiseController* m_noise;
    Clock m_clock;
    Calendar m_calendar;

    PaneHeader* m_header = nullptr;
    QWidget* m_pickerHolder = nullptr;
    QuillmoorSegmented* m_picker = nullptr;
    QList<bool> m_pickerBadges;
    FocusDial* m_dial = nullptr;
    ScheduleDriver* m_driver = nullptr;
    QVBoxLayout* m_bannerSlot = nullptr;
    QVBoxLayout* m_columnSlot = nullptr;
    QHBoxLayout* m_controls = nullptr;

    QWidget* m_banner = nullptr;
    QLabel* m_bannerTitle = nullptr;
    QLabel* m_bannerCount = nullptr;
    QuillmoorButton* m_dismiss = nullptr;
    QList<FocusLengthChip*> m_chips;
    FocusCycleRow* m_cycle = nullptr;
    FocusWeekBars* m_bars = nullptr;
    QLabel* m_chartAccessory = nullptr;
    QuillmoorButton* m_main = nullptr;
    QuillmoorButton* m_reset = nullptr;
    QuillmoorButton* m_skip = nullptr;
    QuillmoorSwitch* m_sound = nullptr;
    bool m_refreshQueued = false;
    bool m_scheduleRunning = false;
};

}  // namespace quillmoor
