#pragma once

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"
#include "core/inbox/activity_samples.h"
#include "core/notices/quillmoor_event.h"
#include "core/sources/snapshot.h"
#include "core/inbox/weekly_recap.h"

namespace quillmoor {

// Per telemetry source, what the last snapshots said about each agent session, the
// lifecycle events raised from changes between consecutive snapshots, and the sample
// and minute series behind the sparklines and the weekly recap. A plain value: every
// time comes from a snapshot or from the caller.
class ActivityHistory {
public:
    // Largest gap between snapshots, and largest age of a baseline, for which changes count.
    static constexpr double continuityWindow = 30;
    // Largest age of a session update that still raises an event.
    static constexpr double maxUpdateAge = 180;
    // How far a session update may lie ahead of the snapshot time.
    static constexpr double maxUpdateLead = 5;
    static constexpr qsizetype threadsPerSnapshot = 64;
    static constexpr qsizetype maxBaselines = 256;
    static constexpr qsizetype maxEvents = 256;  // per source, and merged
    static constexpr qsizetype maxSources = 8;
    static constexpr double eventWindow = 604800;
    // A last sample time further ahead of a new snapshot than this came from a clock
    // that was wrong; it no longer holds the source back.
    static constexpr double maxSampleLead = 600;

    // The source key of the sample data, whose events are never merged with live ones.
    static QString demoSource() { return QStringLiteral("demo"); }
    // The source key of an SSH machine. It begins with "@", which no destination does,
    // so no destination can give the sample data's key or this machine's "@this-mac".
    static QString remoteSource(const QString& destination) { return QStringLiteral("@ssh:") + destination; }

    // The last observation of one session.
    struct ThreadBaseline {
        QString status;
        double updatedAt = 0;
        std::optional<qint64> tokens;  // total; none without usage or for a negative total
        double observedAt = 0;         // sampledAt of the snapshot it was last seen in

        static json::Result<ThreadBaseline> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const ThreadBaseline&) const = default;
    };

    // Everything kept for one telemetry source.
    struct SourceHistory {
        double firstObservedAt = 0;
        std::optional<double> lastSampleAt;
        std::optional<bool> connected;
        bool hasConnected = false;
        QHash<QString, ThreadBaseline> threads;
        QList<HistorySample> samples;
        QList<MinuteBucket> buckets;
        QList<QuillmoorEvent> events;  // in the order recorded

        static json::Result<SourceHistory> fromJson(const json::Value& value);
        QJsonValue toJson() const;
        bool operator==(const SourceHistory&) const = default;
    };

    // Merged recent events of the live sources, or of the sample data, oldest first.
    const QList<QuillmoorEvent>& events() const { return m_events; }
    // +1 on every ingest or connection record that stored something; not stored.
    qint64 revision() const { return m_revision; }
    // Read-only view of the per-source state.
    const QMap<QString, SourceHistory>& sources() const { return m_sources; }

    // Takes one snapshot of the source and returns the events it raised: at most one
    // connection event first, then session events in the order of the snapshot's threads.
    QList<QuillmoorEvent> ingest(const Snapshot& snapshot, const QString& source);

    // Records that the source stopped (`disconnected`) or resumed (`reconnected`) at
    // `at`; returns the event this raised. Any other kind does nothing.
    std::optional<QuillmoorEvent> recordConnection(QuillmoorEventKind kind, const QString& source, double at);

    // One metric of the source's latest samples, oldest first; samples without it are skipped.
    QList<double> values(QuillmoorMetric metric, const QString& source) const;
    // The last seven days of the source up to `now`; an unknown source gives an empty recap.
    WeeklyRecap recap(const QString& source, double now) const;

    // The stored form ("activity.json"), keyed by field names; revision and the merged
    // source are not kept. Keys of files written when remote sources were keyed by their
    // bare destination are read as remoteSource() keys; "demo" stays the sample data.
    static json::Result<ActivityHistory> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    static json::Result<ActivityHistory> decode(const QByteArray& bytes);
    QByteArray encode() const;

    bool operator==(const ActivityHistory&) const = default;

private:
    static void record(const QuillmoorEvent& event, SourceHistory& source, QList<QuillmoorEvent>& newEvents);
    void finishUpdate(const QString& source);

    QList<QuillmoorEvent> m_events;
    qint64 m_revision = 0;
    QMap<QString, SourceHistory> m_sources;
    std::optional<QString> m_mergedSource;
};

}  // namespace quillmoor
