#pragma once

// Keeps the run record (~/.quillmoor/run.json) current while the app runs, so the next
// launch can tell how this run ended. Turning the previous run's findings into notices
// arrives with the notices; this form logs them.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include "core/sessions/app_run.h"

namespace quillmoor {

class RunMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunMonitor)

public:
    static RunMonitor& shared();

    // Once per run: reads the previous record, works out its findings, writes the new
    // record and starts the 60-second heartbeat.
    void start();
    // Stops the heartbeat and writes the record with its exit time set to now.
    void stop();

    bool running() const { return m_running; }
    const QList<AppRun::Finding>& findings() const { return m_findings; }

private:
    RunMonitor();
    void write();

    QTimer m_heartbeat;
    AppRun m_record;
    QList<AppRun::Finding> m_findings;
    bool m_running = false;
};

}  // namespace quillmoor
