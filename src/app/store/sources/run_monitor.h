#pragma once

// Keeps the run record (~/.quillmoor/run.json) current while the app runs and marks how
// the run ended, so the next launch can tell a crash from a quit or a power-off. At
// launch it turns what the previous record shows into run-health notices (a crash,
// something broken after a system update, Open at Login turned off), offers their
// actions, and refreshes the installed status-line helper when the app's copy changed.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>

#include "app/store/persistence_queue.h"
#include "core/foundation/timer_source.h"
#include "core/sessions/app_run.h"

namespace quillmoor {

class LoginItem;
class Preferences;
class QuillmoorStore;

class RunMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RunMonitor)

public:
    // What may have stopped working after a system update, in display order.
    enum class UpdateProblem : quint8 { loginItem, statusLine, approvalHook, sessions };

    // One run-health notice. The kinds are in display order.
    struct Notice {
        enum class Kind : quint8 { afterUpdate, loginItem, crashed };

        Kind kind = Kind::crashed;
        QList<UpdateProblem> problems;  // afterUpdate: never empty
        LoginItemWatch::Problem loginItem = LoginItemWatch::Problem::turnedOff;  // loginItem
        double seconds = 0;  // crashed: how long sessions went unwatched

        static Notice afterUpdate(QList<UpdateProblem> problems) {
            return {Kind::afterUpdate, std::move(problems), LoginItemWatch::Problem::turnedOff, 0};
        }
        static Notice loginItemProblem(LoginItemWatch::Problem problem) { return {Kind::loginItem, {}, problem, 0}; }
        static Notice crashed(double seconds) { return {Kind::crashed, {}, LoginItemWatch::Problem::turnedOff, seconds}; }

        bool operator==(const Notice&) const = default;
    };

    // What the monitor takes from the system; tests replace parts.
    struct Environment {
        std::function<double()> now;  // seconds since 1970
        std::function<qint64()> boot;  // the boot time, 0 when unknown
        std::function<QString()> osVersion;
        // Whether the approval hook's warning shows (the approval center's answer).
        std::function<bool()> showsHookWarning;
        // The app's copy of the status-line helper; none when it is missing.
        std::function<std::optional<QByteArray>()> bundledHelper;
        // Where logind announces a power-off.
        std::function<QDBusConnection()> systemBus;
        // Writes the record's bytes to its file on the record's worker; none: the owner-only
        // atomic write every file of the app gets.
        std::function<bool(const QByteArray& bytes, const QString& file)> writeRecord;
        Preferences* defaults = nullptr;
        LoginItem* loginItem = nullptr;
        double afterUpdateDelay = 20;  // seconds
        double repairDelay = 2;        // seconds
        // The heartbeat's and the after-update check's waits; empty: Qt timers, the
        // heartbeat's woken on whole seconds.
        std::shared_ptr<TimerSource> timers;

        static Environment system();
    };

    static RunMonitor& shared();
    explicit RunMonitor(Environment environment, QObject* parent = nullptr);
    ~RunMonitor() override;

    // Once per run: reads the previous record, writes this run's and starts the 60-second
    // heartbeat, then posts what the previous record shows. `store` may be none.
    void start(QuillmoorStore* store);
    // Stops the heartbeat and marks the record with how the run ended.
    void stop();
    // Copies "statusLineOpenHint" into the record; nothing before start.
    void hintChanged();

    const QList<Notice>& notices() const { return m_notices; }
    // The notice as it is shown, or none when nothing of it shows: an after-update notice
    // names the approval hook only while the hook's own warning shows.
    std::optional<Notice> visible(const Notice& notice) const;
    // The first notice that shows, as shown.
    std::optional<Notice> shown() const;
    void dismiss();
    void perform();
    void recheck();

    const std::optional<AppRun>& run() const { return m_run; }
    // The record is written on a worker of its own, in order, so a slow disk never holds
    // the launch or a heartbeat; stop() waits (bounded) for the last write. Waits at most
    // `bound` for the writes queued so far; false when they are still running.
    bool waitForWrites(std::chrono::milliseconds bound);
    bool systemEnding() const { return m_systemEnding; }

    // Self-check fixtures: while diagnostic, the hook warning is the fixture's, actions
    // do nothing and dismissing a login-item notice stores nothing.
    bool diagnostic = false;
    bool fixtureShowsHookWarning = true;
    void setNotices(QList<Notice> notices);
    // Adds a notice in display order, replacing any of the same kind.
    void post(const Notice& notice);

    // The preference "statusLineOpenHint", true unless it holds false.
    static bool hintOn(const Preferences& defaults);
    // VERSION_ID of os-release, a space and the kernel release.
    static QString systemVersion();
    // Replaces the installed helper at `path` with `fresh` when they differ; never installs
    // one. False when the replacement failed.
    static bool refreshStatusLineHelper(const QString& path, const std::optional<QByteArray>& fresh);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void prepareForShutdown(bool starting);

private:
    void write();
    void beat();
    void removeVisibleNotice(const Notice& shownForm);
    void checkAfterUpdate(double delay);
    void finishAfterUpdate(quint64 generation, bool statusLineChanged);
    std::optional<LoginItemWatch::Problem> loginItemProblem() const;
    void refreshLoginItem();
    void repair(const QList<UpdateProblem>& problems);
    bool hookWarningShows() const;
    bool localSourceProblem() const;
    double now() const;

    Environment m_environment;
    QList<Notice> m_notices;
    std::optional<AppRun> m_run;
    std::unique_ptr<PersistenceQueue> m_writes;
    std::unique_ptr<TimerSource::Pending> m_heartbeat;
    bool m_systemEnding = false;
    QPointer<QuillmoorStore> m_store;
    bool m_watchingShutdown = false;
    quint64 m_checkGeneration = 0;
    std::shared_ptr<TimerSource> m_checkTimers;
    std::unique_ptr<TimerSource::Pending> m_checkWait;
};

}  // namespace quillmoor
