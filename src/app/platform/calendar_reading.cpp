/*
 * Packs an Answer into one flat run of bytes and unpacks it again. Nothing in the bytes names a
 * field, so encode and decode must go through the same fields in the same order, and a change to
 * one needs the same change in the other and a new kVersion. Numbers are four bytes, and texts are
 * a byte count followed by UTF-8. Entries that do not fit are dropped from the end of the list, so
 * orderNearest has to run before encode if the nearest ones are to be kept.
 */
#include "app/platform/calendar_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QtCore/QUrl>

namespace quillmoor::CalendarReading {

namespace {

// The highest byte goes first whatever the machine's own byte order: 0x51434c52 is written as 51,
// 43, 4c, 52.
void calendarReadingPutNumber(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void calendarReadingPutDouble(QByteArray& out, double value) {
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    calendarReadingPutNumber(out, quint32(bits >> 32));
    calendarReadingPutNumber(out, quint32(bits));
}

void calendarReadingPutText(QByteArray& out, const QString& text, qsizetype cap) {
    // The cap counts UTF-16 units but the length written counts UTF-8 bytes, so a title cut to 300
    // units can announce up to 900 bytes.
    const QByteArray bytes = capped(text, cap).toUtf8();
    calendarReadingPutNumber(out, quint32(bytes.size()));
    out.append(bytes);
}

// Reads from the answer, checking every length against what is left.
class CalendarReadingCursor {
public:
    // Keeps a reference to the bytes, so they must outlive the cursor.
    explicit CalendarReadingCursor(const QByteArray& bytes) : m_bytes(bytes) {}
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    // A failure sticks: after the first short read every later number is 0 and every later text is
    // empty. decode can therefore read several fields in a row and test failed() once, before it
    // uses them.
    quint32 number() {
        if (m_failed || m_bytes.size() - m_at < 4) {
            m_failed = true;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(m_bytes.at(m_at++));
        return value;
    }
    double real() {
        const quint64 bits = (quint64(number()) << 32) | number();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString text(qsizetype cap) {
        const quint32 size = number();
        // UTF-8 takes at most three bytes per UTF-16 code unit.
        if (m_failed || size > quint64(cap) * 3 || m_bytes.size() - m_at < qsizetype(size)) {
            m_failed = true;
            return {};
        }
        const QString value = QString::fromUtf8(m_bytes.constData() + m_at, qsizetype(size));
        m_at += qsizetype(size);
        // The byte check alone does not keep the cap: with a cap of 300, a text of 900 ASCII bytes
        // passes it and becomes 900 units, which are cut to 300 here.
        return capped(value, cap);
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

}  // namespace

QString capped(const QString& text, qsizetype cap) {
    if (text.size() <= cap)
        return text;
    qsizetype end = cap;
    // With a cap of 300, a pair whose first half sits at index 299 is left out whole, and 299
    // units remain.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

double distanceFromNow(const CalendarEntry& entry, double now) {
    if (entry.isAllDay())
        return 0.0;
    if (entry.start() > now)
        return entry.start() - now;
    // An entry in progress gives a negative difference, which becomes 0. With now at 1000, an
    // entry from 400 to 900 is 100 away, and one from 400 to 1200 is 0 away.
    return std::max(0.0, now - entry.end());
}

void orderNearest(QList<CalendarEntry>& entries, double now) {
    // All-day entries and those in progress tie at 0, and the stable sort leaves such ties in the
    // order they came in.
    std::stable_sort(entries.begin(), entries.end(), [now](const CalendarEntry& a, const CalendarEntry& b) {
        return distanceFromNow(a, now) < distanceFromNow(b, now);
    });
}

QByteArray encode(const Answer& answer) {
    QByteArray out;
    calendarReadingPutNumber(out, kMagic);
    calendarReadingPutNumber(out, kVersion);
    calendarReadingPutNumber(out, answer.answered ? 1 : 0);
    const qsizetype available = std::min<qsizetype>(answer.entries.size(), entryCap);
    QByteArray entries;
    QByteArray one;
    qsizetype count = 0;
    for (; count < available; ++count) {
        const CalendarEntry& entry = answer.entries.at(count);
        // Each entry is built apart first, so that one that would break the byte cap can be
        // dropped whole instead of leaving half an entry behind.
        one.clear();
        calendarReadingPutText(one, entry.id(), idCap);
        calendarReadingPutText(one, entry.title(), titleCap);
        calendarReadingPutDouble(one, entry.start());
        calendarReadingPutDouble(one, entry.end());
        // Bit 1 marks an all-day entry, 2 a location and 4 a link, so an all-day entry with a link
        // but no location is 5. The last two bits tell decode whether that text follows at all.
        calendarReadingPutNumber(one, (entry.isAllDay() ? 1 : 0) | (entry.location() ? 2 : 0) |
                                          (entry.joinLink() ? 4 : 0));
        calendarReadingPutText(one, entry.calendar(), calendarNameCap);
        if (entry.location())
            calendarReadingPutText(one, *entry.location(), locationCap);
        if (entry.joinLink())
            calendarReadingPutText(one, entry.joinLink()->toString(QUrl::FullyEncoded), linkCap);
        if (entries.size() + one.size() > entryBytesCap)
            break;
        entries.append(one);
    }
    // The count precedes the entries in the bytes but is known only once the loop has ended, which
    // is why they were gathered in a buffer of their own. A break leaves it at the number really
    // appended.
    calendarReadingPutNumber(out, quint32(count));
    out.append(entries);
    const qsizetype cuts = std::min<qsizetype>(answer.cut.size(), cutCap);
    calendarReadingPutNumber(out, quint32(cuts));
    for (qsizetype i = 0; i < cuts; ++i) {
        const CutSeries& cut = answer.cut.at(i);
        calendarReadingPutText(out, cut.calendar, calendarNameCap);
        // A negative count is written as 0, because -1 cast to quint32 would be 4294967295 and
        // make decode refuse the whole answer.
        calendarReadingPutNumber(out, quint32(std::max(0, cut.shownOnce)));
        calendarReadingPutNumber(out, quint32(std::max(0, cut.leftOut)));
    }
    // The comparison covers both ways of losing entries, the entry cap and the byte cap.
    calendarReadingPutNumber(out, answer.crowded || count < answer.entries.size() ? 1 : 0);
    calendarReadingPutText(out, answer.revision, revisionCap);
    const qsizetype calendars = std::min<qsizetype>(answer.calendars.size(), calendarCap);
    calendarReadingPutNumber(out, quint32(calendars));
    for (qsizetype i = 0; i < calendars; ++i) {
        const ServiceCalendar& calendar = answer.calendars.at(i);
        calendarReadingPutText(out, calendar.uid, uidCap);
        calendarReadingPutText(out, calendar.name, calendarNameCap);
        calendarReadingPutText(out, calendar.revision, revisionCap);
    }
    return out;
}

std::optional<Answer> decode(const QByteArray& bytes) {
    if (bytes.size() > answerCap)
        return std::nullopt;
    CalendarReadingCursor in(bytes);
    // Bytes too short for these two numbers need no test of their own: the failed read gives 0,
    // which matches neither constant.
    if (in.number() != kMagic || in.number() != kVersion)
        return std::nullopt;
    Answer answer;
    const quint32 flags = in.number();
    answer.answered = flags & 1;
    const quint32 count = in.number();
    if (in.failed() || count > quint32(entryCap))
        return std::nullopt;
    // Reserves only after the count has passed its cap, so a broken count cannot ask for a huge
    // block of memory.
    answer.entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const QString id = in.text(idCap);
        const QString title = in.text(titleCap);
        const double start = in.real();
        const double end = in.real();
        const quint32 kind = in.number();
        const QString calendar = in.text(calendarNameCap);
        std::optional<QString> location;
        if (kind & 2)
            location = in.text(locationCap);
        std::optional<QUrl> link;
        if (kind & 4) {
            // A link that does not parse is dropped, and its entry is kept without one.
            const QUrl url(in.text(linkCap), QUrl::StrictMode);
            if (url.isValid())
                link = url;
        }
        // Times outside any real calendar count as missing.
        if (in.failed() || !std::isfinite(start) || !std::isfinite(end) || std::abs(start) > 1e11 ||
            std::abs(end) > 1e11)
            return std::nullopt;
        answer.entries.append(CalendarEntry(id, title, start, end, kind & 1, calendar, location, link));
    }
    const quint32 cuts = in.number();
    if (in.failed() || cuts > quint32(cutCap))
        return std::nullopt;
    for (quint32 i = 0; i < cuts; ++i) {
        CutSeries cut;
        cut.calendar = in.text(calendarNameCap);
        const quint32 shownOnce = in.number();
        const quint32 leftOut = in.number();
        // Counts past what any file could hold mean a broken answer.
        if (in.failed() || shownOnce > quint32(entryCap) * 100 || leftOut > quint32(entryCap) * 100)
            return std::nullopt;
        // The limit above is 5,000 * 100 = 500,000, so the cast to int loses nothing.
        cut.shownOnce = int(shownOnce);
        cut.leftOut = int(leftOut);
        answer.cut.append(cut);
    }
    answer.crowded = in.number() & 1;
    answer.revision = in.text(revisionCap);
    const quint32 calendars = in.number();
    if (in.failed() || calendars > quint32(calendarCap))
        return std::nullopt;
    // Failures inside this loop are caught by the check after it, as the cursor stays failed and
    // the loop runs at most calendarCap times.
    for (quint32 i = 0; i < calendars; ++i) {
        ServiceCalendar calendar;
        calendar.uid = in.text(uidCap);
        calendar.name = in.text(calendarNameCap);
        calendar.revision = in.text(revisionCap);
        answer.calendars.append(calendar);
    }
    // Bytes left over after the last field also reject the answer, since they mean the two sides
    // disagree about its layout.
    if (in.failed() || !in.atEnd())
        return std::nullopt;
    return answer;
}

}  // namespace quillmoor::CalendarReading
