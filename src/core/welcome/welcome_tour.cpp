/*
 * Walks through the welcome cards, decides whether to offer them and words the sentence about
 * found sessions. next() and back() share the current step and the direction of the last move; the
 * remaining functions are independent of both.
 */
#include "core/welcome/welcome_tour.h"

#include <algorithm>

namespace quillmoor {

bool WelcomeTour::next() {
    switch (m_step) {
    case Step::found:
        m_step = Step::approvals;
        break;
    case Step::approvals:
        m_step = Step::always;
        break;
    case Step::always:
        // Returning here skips the direction update below, so a refused move leaves the whole
        // object equal to what it was.
        return false;
    }
    m_forward = true;
    return true;
}

void WelcomeTour::back() {
    switch (m_step) {
    case Step::found:
        return;
    case Step::approvals:
        m_step = Step::found;
        break;
    case Step::always:
        m_step = Step::approvals;
        break;
    }
    m_forward = false;
}

QStringList WelcomeTour::existingUserKeys() {
    return {QStringLiteral("inboxSeenAt"),  QStringLiteral("inboxClearances"), QStringLiteral("focusHistory"),
            QStringLiteral("todayPlan"),    QStringLiteral("weatherPlace"),    QStringLiteral("sshDestination")};
}

bool WelcomeTour::shouldPresent(bool completed, const QStringList& savedKeys, bool hasActivityFile) {
    if (completed || hasActivityFile)
        return false;
    const QStringList keys = existingUserKeys();
    // A single matching key withholds the welcome. The match is exact, including case.
    return std::ranges::none_of(keys, [&](const QString& key) { return savedKeys.contains(key); });
}

std::optional<QString> WelcomeTour::foundSummary(qint64 claude, qint64 codex, qint64 opencode) {
    // Not localized: the sentence is built from parts in English word order.
    QStringList parts;
    const auto add = [&](qint64 count, QLatin1StringView name) {
        // Zero and negative counts add no part, so they leave no stray comma or "and".
        if (count < 1)
            return;
        QString part = QString::number(count) + u' ' + name + QLatin1StringView(" session");
        if (count != 1)
            part += u's';
        parts.append(part);
    };
    add(claude, QLatin1StringView("Claude Code"));
    add(codex, QLatin1StringView("Codex"));
    add(opencode, QLatin1StringView("OpenCode"));
    if (parts.isEmpty())
        return std::nullopt;
    // "A and B", "A, B and C"
    const QString last = parts.takeLast();
    // The last part was taken off so that "and" precedes it alone. Counts 2, 1 and 3 give "2
    // Claude Code sessions, 1 Codex session and 3 OpenCode sessions".
    return parts.isEmpty() ? last : parts.join(QLatin1StringView(", ")) + QLatin1StringView(" and ") + last;
}

int toRaw(WelcomeTour::Step step) {
    return static_cast<int>(step);
}

std::optional<WelcomeTour::Step> welcomeStepFromRaw(qint64 raw) {
    // Checked at full width before the cast, because Step is stored in 8 bits and 256 would
    // otherwise wrap to the first card.
    if (raw < 0 || raw >= WelcomeTour::count)
        return std::nullopt;
    return static_cast<WelcomeTour::Step>(raw);
}

}  // namespace quillmoor
