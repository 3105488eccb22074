/*
 * Decides whether and when updates are looked for, and stands between the update engine and the
 * rest of the app. A successful start() creates the engine and arms a timer chain that asks it for
 * checks; the engine reports back here when a cycle ends or when it has work that would end the
 * app. Such work waits in a single slot, m_held, which tick() polls until no approvals wait.
 * Switches and results live in Preferences; the beta switch and the last failure also have copies
 * in memory, so their setters write both. changed() tells listeners to read the state again.
 */
#include "app/controllers/updates/update_controller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>

#include "app/platform/qt_timer_source.h"
#include "app/platform/shell_logging.h"
#include "app/controllers/updates/update_engine.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"

#ifndef QUILLMOOR_UPDATE_FEED
#define QUILLMOOR_UPDATE_FEED ""
#endif
#ifndef QUILLMOOR_UPDATE_PUBLIC_KEY
#define QUILLMOOR_UPDATE_PUBLIC_KEY ""
#endif

namespace quillmoor {

namespace {

// Filled by shared() and emptied by the destructor. recordLaunch() looks at it directly, so that
// it never creates a controller.
UpdateController* g_sharedUpdateController = nullptr;

bool storedBool(const Preferences& defaults, const char* key, bool fallback) {
    return defaults.boolean(QString::fromLatin1(key)).value_or(fallback);
}

}  // namespace

UpdateController& UpdateController::shared() {
    if (!g_sharedUpdateController) {
        // The controller keeps only a reference, so this store has to outlive it; it is never
        // deleted, and a shared controller built anew uses it again.
        static Preferences* defaults = new Preferences();
        g_sharedUpdateController = new UpdateController(*defaults, builtConfiguration());
    }
    return *g_sharedUpdateController;
}

UpdateController::UpdateController(Preferences& defaults, Configuration configuration, TimerSource* timers,
                                   QObject* parent)
    : QObject(parent), m_defaults(defaults), m_configuration(std::move(configuration)), m_timers(timers) {
    // A source passed in stays the caller's and must outlive the controller. The own one is
    // declared before the pending timers, so it is destroyed after them.
    if (!m_timers) {
        m_ownTimers = std::make_unique<QtTimerSource>(Qt::PreciseTimer);
        m_timers = m_ownTimers.get();
    }
    m_lastFailure = m_defaults.string(QString::fromLatin1(kLastFailureKey));
    m_beta = storedBool(m_defaults, kBetaKey, false);
}

UpdateController::~UpdateController() {
    if (g_sharedUpdateController == this)
        g_sharedUpdateController = nullptr;
}

AppBuild UpdateController::runningBuild() {
    return AppBuild{QStringLiteral(QUILLMOOR_VERSION), QStringLiteral(QUILLMOOR_BUILD_NUMBER)};
}

QString UpdateController::installPrefix(const QString& programPath) {
    const QDir bin = QFileInfo(programPath).absoluteDir();
    QDir prefix = bin;
    // For /opt/q/bin/Quillmoor the folder is bin, the prefix becomes /opt/q, and
    // /opt/q/share/quillmoor/installed-files must be a file. A program in any other folder gives
    // an empty prefix, which keeps updates off.
    if (bin.dirName() != u"bin" || !prefix.cdUp())
        return {};
    const QFileInfo list(prefix.filePath(QStringLiteral("share/quillmoor/installed-files")));
    return list.isFile() ? prefix.absolutePath() : QString();
}

UpdateController::Configuration UpdateController::builtConfiguration() {
    Configuration configuration;
    configuration.feed = QUrl(QStringLiteral(QUILLMOOR_UPDATE_FEED));
    // hasFeed() wants exactly 32 decoded bytes, so a key of any other length leaves updates off.
    configuration.publicKey = QByteArray::fromBase64(QByteArrayLiteral(QUILLMOOR_UPDATE_PUBLIC_KEY));
    configuration.installPrefix = installPrefix(QCoreApplication::applicationFilePath());
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    // Only an absolute XDG_CACHE_HOME counts; unset or relative, it gives way to .cache in the
    // home folder.
    configuration.cacheDirectory = (cacheHome.startsWith(u'/') ? cacheHome : paths::home() + QStringLiteral("/.cache")) +
                                   QStringLiteral("/Quillmoor/updates");
    return configuration;
}

std::optional<QString> UpdateController::checkedUpdateHost() {
    const Configuration configuration = builtConfiguration();
    if (!configuration.checksForUpdates())
        return std::nullopt;
    return configuration.feed.host();
}

void UpdateController::start() {
    if (m_running)
        return;
    if (!m_configuration.hasFeed()) {
        qCInfo(lcUpdates, "No update feed or signing key is configured; updates are off");
        return;
    }
    if (m_configuration.installPrefix.isEmpty()) {
        // A build tree: nothing here may be replaced.
        qCInfo(lcUpdates, "Not running from an installed copy; updates are off");
        return;
    }
    m_engine = std::make_unique<UpdateEngine>(*this);
    // Must be set before the next call, which returns at once while m_running is false. A refused
    // start leaves it false, so start() may be tried again.
    m_running = true;
    scheduleAutomaticCheck();
    Q_EMIT changed();
}

void UpdateController::scheduleAutomaticCheck() {
    if (!m_running)
        return;
    // Once 24 h have passed since the last check, never sooner than a minute after launch.
    double wait = kCheckInterval;
    if (const std::optional<QDateTime> last = lastCheck())
        wait -= double(last->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    else
        wait = 0;
    // A last check 20 h ago leaves 86400 - 72000 = 14400 s. One 30 h ago gives -21600, raised to
    // 60, as is the 0 of a first run; a stored time in the future is cut to 86400.
    armAutomaticCheck(std::clamp(wait, kFirstCheckDelay, kCheckInterval));
}

void UpdateController::armAutomaticCheck(double seconds) {
    QPointer<UpdateController> self(this);
    m_checkTimer = m_timers->after(seconds, [self] {
        if (!self)
            return;
        // Read each time, so a changed switch or an override reaches the next check.
        if (self->automaticallyChecks() && self->m_engine)
            self->m_engine->check(false);
        // Armed again even when the switch is off, or the chain would end here. Turning checks
        // back on therefore takes effect at the next firing, up to 24 h later.
        self->armAutomaticCheck(kCheckInterval);
    });
}

void UpdateController::recordLaunch(Preferences& defaults, const AppBuild& current) {
    // Only the build is stored, so it fills the version field as well.
    std::optional<AppBuild> last;
    if (const auto stored = defaults.string(QString::fromLatin1(kLastRunBuildKey)))
        last = AppBuild{*stored, *stored};
    if (ReleaseNotice::announces(current, last)) {
        defaults.remove(QString::fromLatin1(kLastFailureKey));
        // A failure of an older build is forgotten once a newer one runs, also by the
        // shared controller, which reads the same file through a store of its own.
        if (g_sharedUpdateController &&
            (&g_sharedUpdateController->m_defaults == &defaults ||
             (!defaults.fileName().isEmpty() && g_sharedUpdateController->m_defaults.fileName() == defaults.fileName())))
            g_sharedUpdateController->setLastFailure(std::nullopt);
    }
    // Comes after the comparison, which would otherwise set this build against itself.
    defaults.setValue(kLastRunBuildKey, current.build);
}

QAction* UpdateController::menuItem(QObject* parent) {
    //: Status menu item that checks for a newer version of the app.
    auto* item = new QAction(QCoreApplication::translate("Quillmoor", "Check for Updates…"), parent);
    connect(item, &QAction::triggered, this, &UpdateController::checkForUpdates);
    // A copy that never checks offers no check.
    item->setEnabled(m_running);
    // The item is the context object, so the connection ends with it and the lambda never touches
    // a deleted action.
    connect(this, &UpdateController::changed, item, [this, item] { item->setEnabled(m_running); });
    return item;
}

void UpdateController::checkForUpdates() {
    if (!m_engine)
        return;
    // With true the engine also tells the user when nothing newer is found. While a cycle runs, it
    // ignores the request.
    m_engine->check(true);
}

QString UpdateController::version() const {
    const AppBuild build = runningBuild();
    return build.build.isEmpty() ? build.version : build.version + QStringLiteral(" (") + build.build + u')';
}

void UpdateController::setBetaUpdates(bool on) {
    // Written before the comparison: m_beta is read from the store only at construction, so the
    // two may differ by now. Unlike the other switches, this one is also saved while updates are
    // off.
    m_defaults.setValue(kBetaKey, on);
    if (m_beta == on)
        return;
    m_beta = on;
    Q_EMIT changed();
}

QSet<QString> UpdateController::allowedChannels() const {
    return m_beta ? QSet<QString>{QStringLiteral("beta")} : QSet<QString>{};
}

bool UpdateController::automaticallyChecks() const {
    return storedBool(m_defaults, kAutomaticChecksKey, true);
}

void UpdateController::setAutomaticallyChecks(bool on) {
    // Without the updater a write changes nothing.
    if (!m_running)
        return;
    m_defaults.setValue(kAutomaticChecksKey, on);
    Q_EMIT changed();
}

bool UpdateController::automaticallyDownloads() const {
    // Off unless stored otherwise; a scheduled check then shows a new update instead of
    // downloading it.
    return storedBool(m_defaults, kAutomaticDownloadsKey, false);
}

void UpdateController::setAutomaticallyDownloads(bool on) {
    if (!m_running)
        return;
    m_defaults.setValue(kAutomaticDownloadsKey, on);
    Q_EMIT changed();
}

std::optional<QDateTime> UpdateController::lastCheck() const {
    const QVariant value = m_defaults.value(QString::fromLatin1(kLastCheckKey));
    QDateTime when = value.toDateTime();
    // Anything that is not a valid date counts as no check yet, which makes the first one due a
    // minute after the start.
    if (!when.isValid())
        return std::nullopt;
    return when;
}

void UpdateController::setLastFailure(std::optional<QString> message) {
    if (message)
        m_defaults.setValue(kLastFailureKey, *message);
    else
        m_defaults.remove(QString::fromLatin1(kLastFailureKey));
    // The store is already up to date here, so listeners that read it on changed() find the new
    // value. An equal message sends no signal.
    if (m_lastFailure == message)
        return;
    m_lastFailure = std::move(message);
    Q_EMIT changed();
}

void UpdateController::cycleFinished(const std::optional<QString>& domain, std::optional<qint64> code,
                                     const std::optional<QString>& message) {
    // Failed cycles are stamped too, so a restart does not bring the next automatic check forward.
    // Held installs and those at quit also report here and move the time.
    m_defaults.setValue(kLastCheckKey, QDateTime::currentDateTimeUtc());
    const UpdateCheckOutcome outcome = UpdateCheckOutcome::classify(domain, code, message);
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::upToDate:
        if (m_lastFailure)
            setLastFailure(std::nullopt);
        break;
    // A failure remembered from an earlier cycle stays.
    case UpdateCheckOutcome::Kind::dismissed:
        break;
    case UpdateCheckOutcome::Kind::failed:
        qCCritical(lcUpdates, "Update cycle failed: %s", qUtf8Printable(outcome.message));
        setLastFailure(outcome.message);
        break;
    }
    // Sent for every outcome, since the last check time has moved. When setLastFailure() changed
    // something, listeners are called twice.
    Q_EMIT changed();
}

bool UpdateController::takeOverInstall(bool automaticDownloads, std::function<void()> install) {
    if (!automaticDownloads)
        return false;
    // Held even when no approvals wait; the install then runs at the first tick, about 2 s later.
    hold(std::move(install), true);
    return true;
}

bool UpdateController::postponeRelaunch(std::function<void()> relaunch) {
    // On false the relaunch is not called here: the caller goes ahead itself, and anything held
    // stays. approvalsWaiting must not be set to an empty function, as calling one throws.
    if (!approvalsWaiting())
        return false;
    qCInfo(lcUpdates, "Postponing the update relaunch until approvals are answered");
    hold(std::move(relaunch), false);
    return true;
}

void UpdateController::flushDefaults() {
    m_defaults.sync();
}

void UpdateController::updateAborted() {
    // A stale continuation may never fire after an abort.
    clearHold();
}

void UpdateController::hold(std::function<void()> continuation, bool install) {
    // A new hand-off drops the one it replaces without calling it.
    clearHold();
    m_held = std::move(continuation);
    m_heldIsInstall = install;
    QPointer<UpdateController> self(this);
    // The first test comes an interval later, so the work never runs inside the call that handed
    // it over, and the engine can end its cycle first.
    m_holdTimer = m_timers->after(kHoldInterval, [self] {
        if (self)
            self->tick();
    });
}

void UpdateController::clearHold() {
    m_holdTimer.reset();
    m_held = nullptr;
    m_heldIsInstall = false;
}

void UpdateController::tick() {
    m_holdTimer.reset();
    if (!m_held)
        return;
    // The same work stays in m_held and is tested again after 2 s, for as long as approvals wait.
    if (approvalsWaiting()) {
        QPointer<UpdateController> self(this);
        m_holdTimer = m_timers->after(kHoldInterval, [self] {
            if (self)
                self->tick();
        });
        return;
    }
    // Held work runs once and the hold is cleared: an install that fails ends its
    // cycle as failed rather than being tried again every 30 s.
    std::function<void()> continuation = std::move(m_held);
    // The work is moved to a local first because this empties m_held. Clearing before the call
    // means holding() is already false when the work reports its outcome, and a new hold made
    // meanwhile is not wiped.
    clearHold();
    continuation();
}

}  // namespace quillmoor

#include "moc_update_controller.cpp"
