/*
 * Counts answered requests and finished tasks by day, and words the line offered when the panel
 * opens. record changes the tally in memory and then stores it. An opening builds a summary from
 * that tally and the focus history, and the gate decides whether its text is shown. The shown line
 * changes only through setLine, which signals real changes. Clock and calendar are asked again at
 * each use and not cached.
 */
#include "app/controllers/today/weekly_summary_controller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/foundation/count_text.h"
#include "core/foundation/short_duration.h"
#include "core/foundation/json.h"

namespace quillmoor {

namespace {

QString summaryKey(const char* name) {
    return QString::fromLatin1(name);
}

// The object's compact JSON, or none when the value is not an object.
std::optional<QByteArray> objectBytes(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace

// `now` comes first because it is declared ahead of the private members. The fallback clock
// divides by 1000.0, so 1500 ms becomes 1.5 and the fraction is kept.
WeeklySummaryController::WeeklySummaryController(Preferences& defaults, Clock clock, CalendarSource calendar,
                                                 QObject* parent)
    : QObject(parent),
      now(clock ? std::move(clock) : Clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })),
      m_defaults(defaults),
      m_calendar(calendar ? std::move(calendar) : CalendarSource(&Calendar::current)) {
    // Each value is decoded separately, so an unreadable tally does not cost the gate or the
    // setting.
    if (const auto data = m_defaults.data(summaryKey(tallyKey))) {
        if (auto stored = json::decode<DailyTally>(*data, json::KeyStyle::Exact))
            m_tally = std::move(*stored);
    }
    if (const auto data = m_defaults.data(summaryKey(gateKey))) {
        if (auto stored = json::decode<WeeklySummaryGate>(*data, json::KeyStyle::Exact))
            m_gate = std::move(*stored);
    }
    m_enabled = m_defaults.boolean(summaryKey(enabledKey)).value_or(true);
}

void WeeklySummaryController::recordAnswer() {
    record(DailyTally::Kind::answered, 1);
}

void WeeklySummaryController::recordTask(bool done) {
    // The change goes to the current day: a task finished on Monday and reopened on Tuesday passes
    // -1 for Tuesday.
    record(DailyTally::Kind::tasksDone, done ? 1 : -1);
}

void WeeklySummaryController::record(DailyTally::Kind kind, qint64 delta) {
    m_tally.record(kind, delta, now(), m_calendar());
    // A failed encoding skips the write; the in-memory tally keeps the change.
    if (const auto bytes = objectBytes(m_tally.toJson()))
        m_defaults.setData(tallyKey, *bytes);
}

void WeeklySummaryController::panelVisibilityChanged(bool visible, const FocusHistory& focus) {
    if (!visible) {
        setLine(std::nullopt);
        return;
    }
    // One moment and one calendar serve both summary and gate, so an opening around midnight is
    // not judged at two different times.
    const double at = now();
    const Calendar calendar = m_calendar();
    // Zeros when the calendar cannot say which week came before.
    const WeeklySummary summary = WeeklySummary::make(at, m_tally, focus, calendar);
    // The gate is asked even with the setting off; it receives m_enabled and takes it into its
    // answer.
    const bool offer = m_gate.panelOpened(at, summary, m_enabled, calendar);
    // Stored on every opening, whatever the answer.
    if (const auto bytes = objectBytes(m_gate.toJson()))
        m_defaults.setData(gateKey, *bytes);
    // Without an offer the line is left alone, so a second opening with no closing between does
    // not withdraw it.
    if (offer)
        setLine(text(summary));
}

void WeeklySummaryController::dismiss() {
    setLine(std::nullopt);
}

void WeeklySummaryController::setEnabled(bool enabled) {
    m_defaults.setValue(enabledKey, enabled);
    const bool changedSetting = enabled != m_enabled;
    m_enabled = enabled;
    // setLine signals by itself, so returning here gives one `changed` for setting and line
    // together. m_enabled is already updated when listeners hear it.
    if (!enabled && m_line) {
        setLine(std::nullopt);
        return;
    }
    if (changedSetting)
        Q_EMIT changed();
}

void WeeklySummaryController::setLine(std::optional<QString> line) {
    // Two empty lines are equal, so dismissing twice signals once.
    if (line == m_line)
        return;
    m_line = std::move(line);
    Q_EMIT changed();
}

// Zero counts add no fragment: 0 answered, 90 focus minutes and 2 tasks give two fragments with
// one separator.
std::optional<QString> WeeklySummaryController::text(const WeeklySummary& summary) {
    QStringList fragments;
    if (summary.answered >= 1)
        //: Weekly summary line fragment. Joined with ‘ · ’.
        fragments << countText("Quillmoor", "%n request(s) answered from the notch", summary.answered);
    // The summary holds minutes and is multiplied into seconds: 90 becomes 5400.
    if (summary.focusMinutes > 0)
        //: Weekly summary line fragment. The placeholder is a duration, such as 6 hr.
        fragments << QCoreApplication::translate("Quillmoor", "%1 focus").arg(ShortDuration::text(double(summary.focusMinutes) * 60));
    if (summary.tasksDone > 0)
        //: Weekly summary line fragment. Joined with ‘ · ’.
        fragments << countText("Quillmoor", "%n task(s) done", summary.tasksDone);
    if (fragments.isEmpty())
        return std::nullopt;
    //: Panel line shown once a week. The placeholder is one to three fragments joined with ‘ · ’.
    return QCoreApplication::translate("Quillmoor", "Last week: %1").arg(fragments.join(QStringLiteral(" · ")));
}

qint64 WeeklySummaryController::today(DailyTally::Kind kind) const {
    const auto day = m_calendar().date(now());
    if (!day)
        return 0;
    // The pattern must match the tally's own day keys, or each count reads 0. It pads with zeros:
    // month 3, day 7 ends in 03-07.
    const auto found = m_tally.days().constFind(day->toString(QStringLiteral("yyyy-MM-dd")));
    if (found == m_tally.days().cend())
        return 0;
    return kind == DailyTally::Kind::answered ? found->answered : found->tasksDone;
}

}  // namespace quillmoor

#include "moc_weekly_summary_controller.cpp"
