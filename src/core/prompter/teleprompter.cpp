#include "core/prompter/teleprompter.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QJsonObject>
#include <QtCore/QTextBoundaryFinder>

#include "core/foundation/json.h"
#include "core/foundation/text.h"

namespace quillmoor {
namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// A value that is not a number takes the lower end, so the ranges always hold.
double clampTo(double value, double lowest, double highest) {
    if (std::isnan(value))
        return lowest;
    return std::clamp(value, lowest, highest);
}

double speedIn(double wordsPerMinute) {
    return clampTo(wordsPerMinute, Teleprompter::minimumSpeed, Teleprompter::maximumSpeed);
}

double sizeIn(double fontSize) {
    return clampTo(fontSize, Teleprompter::minimumFontSize, Teleprompter::maximumFontSize);
}

bool holdsLetterOrDigit(QStringView segment) {
    for (qsizetype i = 0; i < segment.size(); ++i) {
        char32_t c = segment.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < segment.size() && segment.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), segment.at(++i).unicode());
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

}  // namespace

Teleprompter::Teleprompter(QString script, double wordsPerMinute, double fontSize)
    : m_script(std::move(script)), m_wordsPerMinute(speedIn(wordsPerMinute)), m_fontSize(sizeIn(fontSize)) {}

qsizetype Teleprompter::wordCount() const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_script);
    qsizetype words = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        if (holdsLetterOrDigit(QStringView(m_script).sliced(start, end - start)))
            ++words;
        start = end;
    }
    return words;
}

double Teleprompter::readingSeconds() const {
    return double(wordCount()) / m_wordsPerMinute * 60;
}

double Teleprompter::pointsPerSecond() const {
    // A character is half the font size wide and a word with its space six characters.
    const double wordsPerLine = std::max(columnWidth / (m_fontSize * 0.5) / 6, 1.0);
    return lineHeight() * ((m_wordsPerMinute / 60) / wordsPerLine);
}

double Teleprompter::rawPosition(double at) const {
    switch (m_playback.kind) {
    case Playback::Kind::playing: {
        const double elapsed = at - m_playback.startedAt;
        // A time before the start counts as no time.
        return m_playback.offset + (elapsed > 0 ? elapsed : 0) * pointsPerSecond();
    }
    case Playback::Kind::paused:
        return m_playback.offset;
    case Playback::Kind::stopped:
        break;
    }
    return 0;
}

double Teleprompter::bound(double limit) const {
    // A limit that is not a number bounds nothing.
    const double given = std::isnan(limit) ? kUnbounded : limit;
    const double smaller = m_scrollLimit < given ? m_scrollLimit : given;
    return smaller > 0 ? smaller : 0;
}

double Teleprompter::offset(double at, double limit) const {
    const double position = rawPosition(at);
    return std::min(position > 0 ? position : 0, bound(limit));
}

void Teleprompter::play(double at) {
    switch (m_playback.kind) {
    case Playback::Kind::playing:
        return;
    case Playback::Kind::paused:
        m_playback = Playback::playing(at, m_playback.offset);
        return;
    case Playback::Kind::stopped:
        m_playback = Playback::playing(at, 0);
        return;
    }
}

void Teleprompter::pause(double at, double limit) {
    if (isPlaying())
        m_playback = Playback::paused(offset(at, limit));
}

void Teleprompter::toggle(double at, double limit) {
    if (isPlaying())
        pause(at, limit);
    else
        play(at);
}

void Teleprompter::nudge(double lines, double at, double limit) {
    const double moved = offset(at, limit) + lines * lineHeight();
    const double next = std::min(moved > 0 ? moved : 0, bound(limit));
    m_playback = isPlaying() ? Playback::playing(at, next) : Playback::paused(next);
}

void Teleprompter::setSpeed(double wordsPerMinute, double at) {
    if (isPlaying())
        m_playback = Playback::playing(at, offset(at, kUnbounded));
    m_wordsPerMinute = speedIn(wordsPerMinute);
}

void Teleprompter::setFontSize(double size, double at) {
    const double next = sizeIn(size);
    const double ratio = next / m_fontSize;
    if (m_playback.kind != Playback::Kind::stopped) {
        const double scaled = ratio * offset(at, kUnbounded);
        m_playback = isPlaying() ? Playback::playing(at, scaled) : Playback::paused(scaled);
    }
    // Every length in the column scales with the size, so the same line stays on top.
    m_fontSize = next;
}

json::Result<Teleprompter> Teleprompter::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    const QString script = r.required<QString>(u"script");
    const double wordsPerMinute = r.required<double>(u"wordsPerMinute");
    const double fontSize = r.required<double>(u"fontSize");
    if (r.failed())
        return std::unexpected(*r.error());
    return Teleprompter(firstGraphemes(script, storedScriptLength), wordsPerMinute, fontSize);
}

QJsonValue Teleprompter::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("script"), m_script);
    json::put(object, QLatin1StringView("wordsPerMinute"), m_wordsPerMinute);
    json::put(object, QLatin1StringView("fontSize"), m_fontSize);
    return object;
}

}  // namespace quillmoor
