#pragma once

// The three-card welcome a new user sees in the panel: which card is shown, which way
// the last move went (for the slide), whether to offer it at all, and the sentence
// naming the sessions found.

#include <array>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

class WelcomeTour {
public:
    enum class Step : quint8 { found = 0, approvals = 1, always = 2 };

    static constexpr int count = 3;
    static constexpr std::array<Step, 3> allSteps{Step::found, Step::approvals, Step::always};

    explicit WelcomeTour(Step step = Step::found) : m_step(step) {}

    Step step() const { return m_step; }
    bool forward() const { return m_forward; }
    bool isFirst() const { return m_step == Step::found; }
    bool isLast() const { return m_step == Step::always; }

    // Moves one card on; false at the last card, which changes nothing.
    bool next();
    // Moves one card back; nothing changes at the first card.
    void back();

    // Preference keys whose presence proves the app was used before.
    static QStringList existingUserKeys();

    // True only for a welcome not completed, with no activity file and none of the
    // existing-user keys saved.
    static bool shouldPresent(bool completed, const QStringList& savedKeys, bool hasActivityFile);

    // "2 Claude Code sessions and 1 Codex session", OpenCode last ("A, B and C"); none
    // when no count is at least 1.
    static std::optional<QString> foundSummary(qint64 claude, qint64 codex, qint64 opencode = 0);

    bool operator==(const WelcomeTour&) const = default;

private:
    Step m_step;
    bool m_forward = true;
};

int toRaw(WelcomeTour::Step step);
std::optional<WelcomeTour::Step> welcomeStepFromRaw(qint64 raw);

}  // namespace quillmoor
