#pragma once

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace quillmoor {

// When the last snapshot from each telemetry source arrived, and the link state that
// follows from it. Time enters only through the `now` of each query; nothing runs by
// itself. Times are seconds since 1970.
class SourceFreshness {
public:
    // A source is live while its last receipt is less than this old (seconds).
    static constexpr double window = 6;
    // A source is disconnected once its last receipt is this old or older (seconds).
    static constexpr double disconnectedAfter = 120;

    // The link state of one recorded source. Two links are equal when their kinds
    // are, and for `disconnected` also the time they carry.
    class Link {
    public:
        enum class Kind : quint8 { live, notWatching, disconnected };

        static Link live() { return Link(Kind::live, std::nullopt); }
        static Link notWatching() { return Link(Kind::notWatching, std::nullopt); }
        static Link disconnected(double since) { return Link(Kind::disconnected, since); }

        Kind kind() const { return m_kind; }
        // The last receipt; only a disconnected link carries it.
        std::optional<double> since() const { return m_since; }

        bool operator==(const Link&) const = default;

    private:
        Link(Kind kind, std::optional<double> since) : m_kind(kind), m_since(since) {}

        Kind m_kind;
        std::optional<double> m_since;
    };

    // Sets the source's last receipt, replacing any earlier one, even a later one.
    void record(const QString& source, double at);
    std::optional<double> lastReceived(const QString& source) const;

    // Absent for a source that was never recorded.
    std::optional<Link> link(const QString& source, double now) const;
    bool isLive(const QString& source, double now) const;
    // The live test applied to a bare time: now - date < window.
    static bool isFresh(double date, double now);

    // Recorded sources that are not live, ascending in code-point order.
    QList<QString> notLive(double now) const;
    // Each source's last receipt + window and + disconnectedAfter, ascending; times
    // already past are kept, and callers take the first one after their own now.
    QList<double> expiries() const;
    // For each session that no live source reports: the latest last receipt among the
    // recorded sources that still report it.
    QHash<QString, double> lastSeen(const QHash<QString, QList<QString>>& threadsBySource, double now) const;

    bool operator==(const SourceFreshness&) const = default;

private:
    QHash<QString, double> m_received;
};

}  // namespace quillmoor
