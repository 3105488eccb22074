/*
 * Keeps one day's record of the invitation and answers from it whether to show now and when to
 * look again. Queries and updates that depend on the day first go through current(), which rolls
 * the record over to the day of the given moment; queries do this on a copy, updates store the
 * result. What survives a change of day is the count of unanswered days, which drives
 * offersBackOff(). The caller reports each showing with shown() and the user's reaction with
 * remind(), declined(), engaged() or close().
 */
#include "core/today/morning_plan_trigger.h"

#include <array>
#include <limits>

#include <QtCore/QJsonObject>

#include "core/foundation/raw_enum.h"
#include "core/today/today_plan.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 2> kOutcomeRaw = {"declined", "engaged"};
// Days searched for the next window start, today first.
constexpr int kSearchDays = 9;

int minuteOfDay(double at, const Calendar& calendar) {
    // 09:30 gives 570. An hour or minute the calendar cannot supply counts as 0.
    return calendar.hour(at).value_or(0) * 60 + calendar.minute(at).value_or(0);
}

int counter(json::ObjectReader& r, QStringView key) {
    const auto value = r.optional<qint64>(key);
    if (!value)
        return 0;
    // Checked on the 64-bit value, before the cast could change it.
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        r.fail(r.value().error(json::DecodeError::Kind::dataCorrupted, QStringLiteral("\"%1\" is out of range").arg(key)));
        return 0;
    }
    return int(*value);
}

// One more, stopping at the largest int: a stored count may already be there.
void countOne(int& count) {
    if (count < std::numeric_limits<int>::max())
        ++count;
}

}  // namespace

bool MorningPlanTrigger::inWindow(double at, const MorningPlanSettings& settings, const Calendar& calendar) {
    const int minute = minuteOfDay(at, calendar);
    // With start at or past end no minute passes both tests, so an empty window needs no case of
    // its own.
    if (minute < settings.start || minute >= settings.end)
        return false;
    return !settings.weekdaysOnly || !calendar.isWeekend(at).value_or(false);
}

MorningPlanTrigger MorningPlanTrigger::current(double at, const Calendar& calendar) const {
    const auto today = calendar.date(at);
    // Without a date there is no day to compare, so the record stays as it is.
    if (!today)
        return *this;
    const QString key = TodayPlan::key(at, calendar);
    if (m_day == key)
        return *this;
    // This compares strings, so it relies on day keys sorting in date order. If the stored day is
    // not worth keeping, control falls through to a fresh record.
    if (m_day && key < *m_day) {
        if (TodayPlan::keepsLaterDay(*today, *m_day))
            return *this;
    }
    MorningPlanTrigger fresh;
    fresh.m_day = key;
    // The count carries over, and a day that was shown but has no outcome adds one: 2 becomes 3,
    // enough for offersBackOff(). A declined day was already counted in declined(), so testing the
    // outcome keeps it from counting twice. A day without a showing changes nothing.
    fresh.m_unanswered = m_unanswered;
    // Shown on its day and never answered.
    if (m_day && m_shows >= 1 && !m_outcome)
        countOne(fresh.m_unanswered);
    return fresh;
}

bool MorningPlanTrigger::shouldShow(double now, const MorningPlanSettings& settings, const MorningPlanContext& context,
                                    const Calendar& calendar) const {
    if (!settings.enabled || settings.start >= settings.end)
        return false;
    if (!inWindow(now, settings, calendar) || context.blocks())
        return false;
    const MorningPlanTrigger record = current(now, calendar);
    // Two showings use up the day, even if a reminder is due.
    if (record.m_closed || record.m_shows >= maximumShows)
        return false;
    if (record.m_shows == 0)
        return true;
    // Shown once: again only when a reminder has come due.
    return record.m_remindAt && *record.m_remindAt <= now;
}

bool MorningPlanTrigger::offersBackOff(double now, const Calendar& calendar) const {
    // Going through current() lets yesterday's unanswered showing count before anything has been
    // recorded today.
    return current(now, calendar).m_unanswered >= backOffAfter;
}

std::optional<double> MorningPlanTrigger::nextCheck(double after, const MorningPlanSettings& settings,
                                                    const Calendar& calendar) const {
    if (!settings.enabled || settings.start >= settings.end)
        return std::nullopt;
    const MorningPlanTrigger record = current(after, calendar);
    // A reminder still ahead comes before any window start. One already due is not returned;
    // shouldShow() deals with that.
    if (record.m_remindAt && !record.m_closed && *record.m_remindAt > after)
        return record.m_remindAt;
    const auto today = calendar.date(after);
    if (!today)
        return std::nullopt;
    const QTime startTime(settings.start / 60, settings.start % 60);
    for (int d = 0; d < kSearchDays; ++d) {
        // A start the zone skips gives the end of the gap, a repeated one the first.
        const auto candidate = calendar.instant(today->addDays(d), startTime);
        // Today's start is passed over once reached, so inside an open window the answer is a
        // later day. The present moment has to be asked about with shouldShow().
        if (!candidate || *candidate <= after)
            continue;
        // The window is tested again because a skipped hour can move the start. With a window of
        // 150 to 170 and a gap from 02:00 to 03:00, the candidate lands on minute 180 and that day
        // is passed over.
        const int minute = minuteOfDay(*candidate, calendar);
        if (minute < settings.start || minute >= settings.end)
            continue;
        if (settings.weekdaysOnly && calendar.isWeekend(*candidate).value_or(false))
            continue;
        return candidate;
    }
    return std::nullopt;
}

void MorningPlanTrigger::shown(double now, const Calendar& calendar) {
    *this = current(now, calendar);
    countOne(m_shows);
    // This showing uses up the reminder, so it cannot trigger another.
    m_remindAt.reset();
}

std::optional<double> MorningPlanTrigger::remind(double now, const MorningPlanSettings& settings,
                                                 const Calendar& calendar) {
    *this = current(now, calendar);
    const double at = now + remindAfter;
    // The window is tested at the reminder time, not now. With an end of 720, asking at 11:20
    // gives 11:50 and is accepted; asking at 11:40 gives 12:10 and closes the day. After a second
    // showing no reminder is granted.
    if (m_shows <= 1 && inWindow(at, settings, calendar)) {
        m_remindAt = at;
        return at;
    }
    m_closed = true;
    return std::nullopt;
}

void MorningPlanTrigger::declined(double now, const Calendar& calendar) {
    *this = current(now, calendar);
    m_closed = true;
    m_remindAt.reset();
    // Only the first answer of the day counts, so repeated calls add one at most and an earlier
    // engagement is not overwritten.
    if (!m_outcome) {
        m_outcome = Outcome::declined;
        countOne(m_unanswered);
    }
}

void MorningPlanTrigger::engaged(double now, const Calendar& calendar) {
    *this = current(now, calendar);
    m_closed = true;
    m_remindAt.reset();
    // Replaces an earlier decline from the same day, and the reset below also clears the day that
    // decline added.
    m_outcome = Outcome::engaged;
    m_unanswered = 0;
}

void MorningPlanTrigger::close(double now, const Calendar& calendar) {
    *this = current(now, calendar);
    // No outcome is set, so if the invitation was shown, current() counts the day as unanswered
    // once a later day begins.
    m_closed = true;
    m_remindAt.reset();
}

json::Result<MorningPlanTrigger> MorningPlanTrigger::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    MorningPlanTrigger record;
    // Without a stored day the record belongs to no day, and current() starts a fresh one at the
    // first use.
    record.m_day = r.optional<QString>(u"day");
    record.m_shows = counter(r, u"shows");
    record.m_closed = r.optional<bool>(u"closed").value_or(false);
    record.m_remindAt = r.optional<double>(u"remindAt");
    record.m_outcome = r.optional<Outcome>(u"outcome");
    record.m_unanswered = counter(r, u"unanswered");
    return r.finish(std::move(record));
}

QJsonValue MorningPlanTrigger::toJson() const {
    QJsonObject object;
    json::putOptional(object, QLatin1StringView("day"), m_day);
    json::put(object, QLatin1StringView("shows"), m_shows);
    json::put(object, QLatin1StringView("closed"), m_closed);
    json::putOptional(object, QLatin1StringView("remindAt"), m_remindAt);
    // The key is left out while there is no answer, which fromJson reads back as an empty outcome.
    if (m_outcome)
        json::put(object, QLatin1StringView("outcome"), toRaw(*m_outcome));
    json::put(object, QLatin1StringView("unanswered"), m_unanswered);
    return object;
}

QString toRaw(MorningPlanTrigger::Outcome outcome) {
    return raw_enum::toRaw(kOutcomeRaw, outcome);
}

std::optional<MorningPlanTrigger::Outcome> morningPlanOutcomeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<MorningPlanTrigger::Outcome>(kOutcomeRaw, raw);
}

// The unnamed type_identity parameter carries no data; it selects this overload by the type to
// decode.
json::Result<MorningPlanTrigger::Outcome> decodeJson(const json::Value& value,
                                                     std::type_identity<MorningPlanTrigger::Outcome>) {
    return raw_enum::decode<MorningPlanTrigger::Outcome>(kOutcomeRaw, value, "outcome");
}

}  // namespace quillmoor
