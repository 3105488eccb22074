#pragma once

// The app's updates from its own signed feed. Without a configured feed and signing key,
// or outside an installed copy (a build tree), updates stay off for the run. The
// controller remembers the last failed cycle, keeps the switches under the updater's
// own keys (read through Preferences each time, so an override reaches it), and holds
// every step that would end the app while agent approvals wait.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include "core/foundation/timer_source.h"
#include "core/updates/app_release.h"

class QAction;

namespace quillmoor {

class Preferences;
class UpdateEngine;

class UpdateController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)

public:
    static constexpr char kBetaKey[] = "updateBetaChannel";
    static constexpr char kLastFailureKey[] = "updateLastFailure";
    static constexpr char kLastRunBuildKey[] = "lastRunBuild";
    static constexpr char kLastCheckKey[] = "updateLastCheck";
    static constexpr char kAutomaticChecksKey[] = "SUEnableAutomaticChecks";
    static constexpr char kAutomaticDownloadsKey[] = "SUAutomaticallyUpdate";
    // While something is held, the hold is tested this often (seconds).
    static constexpr double kHoldInterval = 2;
    // Automatic checks come once this long after the last one (seconds).
    static constexpr double kCheckInterval = 24 * 60 * 60;
    static constexpr double kFirstCheckDelay = 60;

    // Where updates come from and go to.
    struct Configuration {
        QUrl feed;                 // empty: updates off
        QByteArray publicKey;      // ed25519, 32 bytes; empty: updates off
        QString installPrefix;     // the installed copy's prefix; empty: not an installed copy
        QString cacheDirectory;    // $XDG_CACHE_HOME/Quillmoor/updates
        // Built with a feed and its signing key; without, this build never checks.
        bool hasFeed() const { return !feed.isEmpty() && publicKey.size() == 32; }
        // Whether this copy checks for updates at all: a feed and key, and an installed
        // copy to replace. Every text that says so asks this.
        bool checksForUpdates() const { return hasFeed() && !installPrefix.isEmpty(); }
    };

    static UpdateController& shared();
    UpdateController(Preferences& defaults, Configuration configuration, TimerSource* timers = nullptr,
                     QObject* parent = nullptr);
    ~UpdateController() override;

    // The build of this program.
    static AppBuild runningBuild();
    // The feed and key this program was built with, and the installed copy it runs from.
    static Configuration builtConfiguration();
    // The host this running copy checks for updates; none when it never checks.
    static std::optional<QString> checkedUpdateHost();
    // The prefix of the installed copy the program at `programPath` belongs to: the
    // folder above bin/ when share/quillmoor/installed-files lies beside it.
    static QString installPrefix(const QString& programPath);

    // Answers whether approvals are waiting; a relaunch or install is held while it answers true.
    std::function<bool()> approvalsWaiting = [] { return false; };

    // Starts the updater once; refused (and logged) without a feed and key or outside an
    // installed copy.
    void start();
    bool running() const { return m_running; }
    const Configuration& configuration() const { return m_configuration; }

    // For a build newer than "lastRunBuild" clears the remembered update failure; then
    // stores this build under "lastRunBuild".
    static void recordLaunch(Preferences& defaults, const AppBuild& current = runningBuild());

    // "Check for Updates…"; does nothing while updates are off.
    QAction* menuItem(QObject* parent);
    void checkForUpdates();

    // "1.4 (112)"
    QString version() const;
    const std::optional<QString>& lastFailure() const { return m_lastFailure; }
    bool betaUpdates() const { return m_beta; }
    void setBetaUpdates(bool on);
    // The channels the feed may offer: {"beta"} with betas on, else none (the default one).
    QSet<QString> allowedChannels() const;
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);
    std::optional<QDateTime> lastCheck() const;

    // --- what the update engine reports ---
    // The end of a cycle: no error, or the error's domain, code and message.
    void cycleFinished(const std::optional<QString>& domain, std::optional<qint64> code,
                       const std::optional<QString>& message);
    // A verified update ready to install at quit, with the way to install it at once:
    // taken over and held while approvals wait (true), or declined when the asking
    // updater's automatic downloads are off, which leaves anything held as it was.
    bool takeOverInstall(bool automaticDownloads, std::function<void()> install);
    bool takeOverInstall(std::function<void()> install) {
        return takeOverInstall(automaticallyDownloads(), std::move(install));
    }
    // The relaunch after an install: held while approvals wait (true), else goes ahead (false).
    bool postponeRelaunch(std::function<void()> relaunch);
    void updateAborted();
    bool holding() const { return bool(m_held); }
    // Writes what the controller stored now: after the quit no event loop does it.
    void flushDefaults();
    // The engine, once started.
    UpdateEngine* engine() const { return m_engine.get(); }

Q_SIGNALS:
    void changed();

private:
    void hold(std::function<void()> continuation, bool install);
    void clearHold();
    void tick();
    void scheduleAutomaticCheck();
    void armAutomaticCheck(double seconds);
    void setLastFailure(std::optional<QString> message);

    Preferences& m_defaults;
    Configuration m_configuration;
    std::unique_ptr<TimerSource> m_ownTimers;
    TimerSource* m_timers;
    std::unique_ptr<UpdateEngine> m_engine;
    std::function<void()> m_held;
    bool m_heldIsInstall = false;
    std::unique_ptr<TimerSource::Pending> m_holdTimer;
    std::unique_ptr<TimerSource::Pending> m_checkTimer;
    bool m_running = false;
    std::optional<QString> m_lastFailure;
    bool m_beta = false;
};

}  // namespace quillmoor
