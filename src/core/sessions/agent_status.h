#pragma once

#include <array>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QtGlobal>

namespace quillmoor {

// The crown's one-glance summary of every agent session: the most urgent state that
// holds right now and, for every state but calm, the lip drawn under the notch. The
// same input always gives the same status; smoothing over time is the status hold's.
// Times are seconds since 1970.
class AgentStatus {
public:
    // What the caller knows; every field starts at "nothing to report".
    struct Input {
        // Things waiting for the user; zero and negative counts mean none.
        qint64 needsYou = 0;
        // At least one telemetry source is not live.
        bool notWatching = false;
        // Working sessions that have gone silent.
        qint64 noOutput = 0;
        // Largest used percentage among the open plan-usage readings.
        std::optional<double> usage;
        // The times of the rows behind each list; the rule reads only whether a list is
        // empty, except for the latest working and unseen finished times of the lip.
        QList<double> unseenFinished;
        QList<double> unseenFailed;
        QList<double> unseenStopped;
        QList<double> working;

        bool operator==(const Input&) const = default;
    };

    // Precedence of the states, most urgent first; the lower rank wins.
    enum class Rank : int {
        needsYou,
        notWatching,
        noActivity,
        usage,
        failed,
        stopped,
        finished,
        working,
        calm,
    };

    // One state; `usage` carries the used percentage and `needsYou` the count. Equal
    // states have the same kind and the same value (a not-a-number percentage is equal
    // to nothing).
    class State {
    public:
        enum class Kind : quint8 { usage, needsYou, calm, working, finished, notWatching, noActivity, failed, stopped };

        static State usage(double percent) { return State(Kind::usage, percent, 0); }
        static State needsYou(qint64 count) { return State(Kind::needsYou, 0, count); }
        static State calm() { return State(Kind::calm); }
        static State working() { return State(Kind::working); }
        static State finished() { return State(Kind::finished); }
        static State notWatching() { return State(Kind::notWatching); }
        static State noActivity() { return State(Kind::noActivity); }
        static State failed() { return State(Kind::failed); }
        static State stopped() { return State(Kind::stopped); }

        Kind kind() const { return m_kind; }
        // The percentage of a usage state; none for the others.
        std::optional<double> percent() const;
        // The count of a needs-you state; none for the others.
        std::optional<qint64> count() const;
        // The rank of the same name, whatever the carried value.
        Rank rank() const;

        bool operator==(const State&) const = default;

    private:
        explicit State(Kind kind, double percent = 0, qint64 count = 0)
            : m_kind(kind), m_percent(percent), m_count(count) {}

        Kind m_kind;
        // Zero unless the kind carries the value, so equality compares only what counts.
        double m_percent;
        qint64 m_count;
    };

    // The tab under the notch: its tone and the times that drive its animations.
    struct Lip {
        // What the lip shows; `usage` carries the used percentage.
        class Tone {
        public:
            enum class Kind : quint8 { usage, working, finished, needsYou, notWatching, noOutput, failed, stopped };

            static Tone usage(double percent) { return Tone(Kind::usage, percent); }
            static Tone working() { return Tone(Kind::working); }
            static Tone finished() { return Tone(Kind::finished); }
            static Tone needsYou() { return Tone(Kind::needsYou); }
            static Tone notWatching() { return Tone(Kind::notWatching); }
            static Tone noOutput() { return Tone(Kind::noOutput); }
            static Tone failed() { return Tone(Kind::failed); }
            static Tone stopped() { return Tone(Kind::stopped); }

            Kind kind() const { return m_kind; }
            // The percentage of a usage tone; none for the others.
            std::optional<double> percent() const;

            bool operator==(const Tone&) const = default;

        private:
            explicit Tone(Kind kind, double percent = 0) : m_kind(kind), m_percent(percent) {}

            Kind m_kind;
            double m_percent;
        };

        Tone tone;
        // Latest time among the working rows; the lip glints when it advances.
        std::optional<double> output;
        // Latest time among the unseen finished rows; the lip closes when it advances.
        std::optional<double> finishedAt;

        bool operator==(const Lip&) const = default;
    };

    // Used percentage from which plan usage outranks failed, stopped and finished rows.
    static constexpr double usageThreshold = 90;

    explicit AgentStatus(const Input& input);

    const State& state() const { return m_state; }
    // Absent exactly when the state is calm.
    const std::optional<Lip>& lip() const { return m_lip; }

    bool operator==(const AgentStatus&) const = default;

private:
    State m_state;
    std::optional<Lip> m_lip;
};

// Every rank, most urgent first.
inline constexpr std::array<AgentStatus::Rank, 9> kAllAgentStatusRanks{
    AgentStatus::Rank::needsYou, AgentStatus::Rank::notWatching, AgentStatus::Rank::noActivity,
    AgentStatus::Rank::usage,    AgentStatus::Rank::failed,      AgentStatus::Rank::stopped,
    AgentStatus::Rank::finished, AgentStatus::Rank::working,     AgentStatus::Rank::calm,
};

// Raw values count up from 0 in precedence order, so ranks compare by them.
int toRaw(AgentStatus::Rank rank);
// None for any integer that is not a rank's raw value.
std::optional<AgentStatus::Rank> agentStatusRankFromRaw(qint64 raw);

}  // namespace quillmoor
