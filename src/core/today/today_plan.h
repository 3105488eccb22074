#pragma once

// The user's three things for today: at most three tasks of at most eight steps each,
// the task being worked on now and since when, the titles carried over from yesterday,
// and whether the morning check-in and the evening wrap-up happened. A plain value:
// every change takes the moment (seconds since 1970) and, where days matter, a calendar.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include "core/foundation/calendar.h"
#include "core/foundation/json_fwd.h"

namespace quillmoor {

class TodayPlan {
public:
    static constexpr qsizetype limit = 3;
    static constexpr qsizetype stepLimit = 8;
    static constexpr qsizetype titleLength = 120;

    struct Step {
        QUuid id;
        QString title;
        bool done = false;

        static json::Result<Step> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const Step&) const = default;
    };

    struct Task {
        QUuid id;
        QString title;
        std::optional<double> doneAt;  // seconds since 1970; none while open
        QList<Step> steps;

        bool isDone() const { return doneAt.has_value(); }
        // The first step not yet done.
        std::optional<Step> nextStep() const;

        static json::Result<Task> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const Task&) const = default;
    };

    // An empty plan for the day of `now`.
    TodayPlan(double now, const Calendar& calendar);

    // "2026-01-05": the day of an instant in the calendar; "0000-00-00" when it has none.
    static QString key(double at, const Calendar& calendar);
    static QString key(QDate day);
    // Whether a stored day key later than today still counts as today: true when it lies
    // at most two days ahead (today seen from a zone further east); a day further ahead was
    // left by a clock once set ahead, and a key that is no date counts as stale too.
    static bool keepsLaterDay(QDate today, const QString& storedKey);
    // Blanks and line breaks trimmed from both ends, then the first 120 characters;
    // empty when nothing is left.
    static QString cleanTitle(const QString& title);

    std::optional<double> currentSince() const { return m_currentSince; }
    const QString& day() const { return m_day; }
    const QList<Task>& tasks() const { return m_tasks; }
    std::optional<QUuid> currentID() const { return m_currentID; }
    const QStringList& carryOver() const { return m_carryOver; }
    bool checkedIn() const { return m_checkedIn; }
    bool wrappedUp() const { return m_wrappedUp; }
    const std::optional<QStringList>& plannedForTomorrow() const { return m_plannedForTomorrow; }

    // Refuses an empty title, a fourth task and a title already on the list in any
    // letter case. The first task added while none is current becomes current.
    bool add(const QString& title, double at);
    void remove(const QUuid& id, double at);
    void rename(const QUuid& id, const QString& title);
    void toggle(const QUuid& id, double at);
    void focus(const QUuid& id, double at);
    void setSteps(const QStringList& titles, const QUuid& taskID);
    void addStep(const QString& title, const QUuid& taskID);
    // Ticking a step off restarts `currentSince`, whichever task is current.
    void toggleStep(const QUuid& stepID, const QUuid& taskID, double at);

    // Starts a new day when the day of `now` comes after the plan's day, carrying the
    // titles kept at wrap-up (else the open ones) over. An earlier day (the clock set
    // back, a zone change westward) changes nothing, unless the plan's day lies more
    // than two days ahead, which only a clock once set far ahead can leave behind.
    bool rollOver(double now, const Calendar& calendar);
    bool needsCheckIn(double now, int startHour, const Calendar& calendar) const;
    bool needsWrapUp(double now, int hour, const Calendar& calendar) const;
    // Keeps the given titles that name an open task, in order and with repetitions.
    void wrapUp(const QStringList& keeping);
    void postponeCheckIn() { m_checkedIn = true; }
    void dismissCarryOver() { m_carryOver.clear(); }

    std::optional<Task> current() const;
    qsizetype doneCount() const;
    double progress() const;
    bool allDone() const;
    bool canAdd() const { return m_tasks.size() < limit; }

    static json::Result<TodayPlan> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const TodayPlan&) const = default;

private:
    TodayPlan() = default;

    Task* task(const QUuid& id);
    // The id of the first open task.
    std::optional<QUuid> firstOpenID() const;

    std::optional<double> m_currentSince;
    QString m_day;
    QList<Task> m_tasks;
    std::optional<QUuid> m_currentID;
    QStringList m_carryOver;
    bool m_checkedIn = false;
    bool m_wrappedUp = false;
    std::optional<QStringList> m_plannedForTomorrow;
};

}  // namespace quillmoor
