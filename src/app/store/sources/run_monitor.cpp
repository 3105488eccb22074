/*
 * The run record lives in m_run on the main thread: start() fills it, beat(), hintChanged() and
 * stop() edit it, and write() encodes a snapshot for a queue that puts it on disk. start() has to
 * decode the previous record before its own first write replaces it, and turns the findings into
 * notices. Notices are stored whole and filtered by visible() when they are shown, so dismissing,
 * performing and rechecking act on the filtered form. The after-update check reads a settings file
 * on a worker and returns through the event loop; a generation number lets only the newest check
 * report.
 */
#include "app/store/sources/run_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSysInfo>

#include "app/platform/background_pool.h"
#include "app/platform/qt_timer_source.h"
#include "app/store/approvals/approval_center.h"
#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/platform/shell_logging.h"
#include "app/controllers/sources/live_sources.h"
#include "app/store/quillmoor_store.h"
#include "core/hooks/claude_status_line.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"
#include "core/sessions/local_agents.h"

namespace quillmoor {

namespace {

// These two spell the same keys as statusLineOpenHint and statusLineHelperCommand in
// store_preferences.h. Changing one side alone would make the two places use different entries.
constexpr char kHintKey[] = "statusLineOpenHint";
constexpr char kHelperCommandKey[] = "statusLineHelperCommand";
// Settings files larger than this are not read for the status-line check.
constexpr qint64 kSettingsLimit = 16 * 1024 * 1024;
// A larger record gives start() no bytes to decode, which bounds the read it does on the main
// thread.
constexpr qint64 kRunRecordLimit = 1024 * 1024;
// /proc/stat's btime is derived from the wall clock, so it wanders by a second or two
// when the clock is adjusted; values this close to the previous record's are the same boot.
constexpr qint64 kBootJitter = 5;

// The connect in start() and the disconnects in stop() and the destructor must name the same
// service, path and interface, or the subscription would not be found again.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// Wall-clock time, because the value is stored for a later process to read; 1700000000123 ms
// becomes 1700000000.123.
double runWallSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The boot time from /proc/stat ("btime <seconds>"); 0 when it cannot be read.
qint64 bootTime() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of 0, so the text is read to its end and not by size.
    for (const QByteArray& line : stat.readAll().split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            // Skips the six characters of "btime ", so "btime 1700000000" gives 1700000000. A
            // malformed or non-positive number becomes 0, the same as unknown.
            const qint64 value = line.mid(6).trimmed().toLongLong(&ok);
            return ok && value > 0 ? value : 0;
        }
    }
    return 0;
}

// The switch has no default, so a compiler can point out a new status that is not mapped.
// notRegistered shares the final return with a value outside the enum.
LoginItemWatch::State loginState(LoginItem::Status status) {
    switch (status) {
    case LoginItem::Status::enabled:
        return LoginItemWatch::State::enabled;
    case LoginItem::Status::requiresApproval:
        return LoginItemWatch::State::requiresApproval;
    case LoginItem::Status::notFound:
        return LoginItemWatch::State::notFound;
    case LoginItem::Status::notRegistered:
        break;
    }
    return LoginItemWatch::State::notRegistered;
}

// Claude Code's settings text for the status-line check; none when missing, unreadable
// or too large. Runs on a worker thread.
std::optional<QByteArray> readClaudeSettings(const QString& path) {
    // PrivateFiles::read does not follow links, so a settings file that is linked from elsewhere
    // is resolved to its real path first. The canonical path is empty when the file does not
    // exist.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    auto bytes = PrivateFiles::read(target, kSettingsLimit);
    return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

// AgentHomes works from a plain hash of variables and the home folder, so the process environment
// is copied into one first.
QString claudeSettingsPath() {
    QHash<QString, QString> environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString& key : process.keys())
        environment.insert(key, process.value(key));
    return AgentHomes(environment, paths::home()).claude + QStringLiteral("/settings.json");
}

QString helperPath() {
    return paths::home() + QStringLiteral("/.quillmoor/bin/") + ClaudeStatusLine::script.toString();
}

}  // namespace

// writeRecord and timers stay empty here: write() then uses PrivateFiles and start() makes a Qt
// timer source. The helper and the bus are wrapped in functions, so neither is touched before it
// is asked for.
RunMonitor::Environment RunMonitor::Environment::system() {
    Environment environment;
    environment.now = runWallSeconds;
    environment.boot = bootTime;
    environment.osVersion = systemVersion;
    environment.showsHookWarning = [] { return ApprovalCenter::shared().showsHookWarning(); };
    environment.bundledHelper = [] { return ApprovalHelper::resource(u"quillmoor_statusline"); };
    environment.systemBus = [] { return QDBusConnection::systemBus(); };
    // One object for the whole process, never deleted, so the raw pointer in each Environment
    // stays valid however often this is called.
    static Preferences* defaults = new Preferences();
    environment.defaults = defaults;
    environment.loginItem = &LoginItem::shared();
    return environment;
}

// Never deleted, so the destructor does not run for this instance; stop() has to be called for the
// record to say how the run ended.
RunMonitor& RunMonitor::shared() {
    static RunMonitor* monitor = new RunMonitor(Environment::system());
    return *monitor;
}

// The check timers are chosen here, before start() puts the very coarse heartbeat source into
// m_environment.timers, so the short after-update waits keep the finer timer. This reads the
// member, not the moved-from parameter, and relies on m_environment being declared before
// m_checkTimers.
RunMonitor::RunMonitor(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)),
      m_checkTimers(m_environment.timers ? m_environment.timers : std::make_shared<QtTimerSource>(Qt::CoarseTimer)) {}

// After stop() the flag is false and nothing is disconnected a second time.
RunMonitor::~RunMonitor() {
    if (m_watchingShutdown && m_environment.systemBus)
        m_environment.systemBus().disconnect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"),
                                             this, SLOT(prepareForShutdown(bool)));
}

double RunMonitor::now() const {
    return m_environment.now ? m_environment.now() : runWallSeconds();
}

bool RunMonitor::hintOn(const Preferences& defaults) {
    return defaults.boolean(QString::fromLatin1(kHintKey)).value_or(true);
}

QString RunMonitor::systemVersion() {
    // QSysInfo reads VERSION_ID from /etc/os-release (or /usr/lib/os-release).
    QString release = QSysInfo::productVersion();
    if (release == QLatin1String("unknown"))
        release.clear();
    // An example is "24.04 6.8.0-31-generic". A new kernel alone changes the text, and without a
    // known release it begins with the space.
    return release + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

// m_run doubles as the mark that the run has started. stop() leaves it set, so a start() after
// stop() does nothing.
void RunMonitor::start(QuillmoorStore* store) {
    if (m_run)
        return;
    m_store = store;

    const QString file = AppRun::path(paths::home());
    // Read on the main thread at launch: never a link, FIFO or device, never past the cap.
    std::optional<QByteArray> bytes;
    if (auto read = PrivateFiles::read(file, kRunRecordLimit))
        bytes = std::move(*read);
    const std::optional<AppRun> previous = AppRun::decode(bytes);
    const double started = now();
    qint64 boot = m_environment.boot ? m_environment.boot() : 0;
    // With 1700000000 in the previous record and 1700000003 now, the difference of 3 is within
    // kBootJitter and the earlier number is kept, so both records carry one value for one boot. At
    // 1700000006 it counts as another boot. A 0 on either side means unknown and is not compared.
    if (previous && previous->boot != 0 && boot != 0 && std::llabs(boot - previous->boot) <= kBootJitter)
        boot = previous->boot;
    const QString version = m_environment.osVersion ? m_environment.osVersion() : QString();
    const QList<AppRun::Finding> findings = AppRun::findings(previous, boot, started, version);

    // What an interrupted write of the record left behind goes before this run's first.
    PrivateFiles::sweepLeftovers(file);
    // The findings above are already worked out, so the old record may be replaced from here on.
    // Once m_run is set, write(), hintChanged() and stop() take effect.
    m_run = AppRun::started(qint32(::getpid()), boot, started, version, hintOn(*m_environment.defaults));
    write();

    if (!m_environment.timers)
        m_environment.timers = std::make_shared<QtTimerSource>(Qt::VeryCoarseTimer);
    // The beat lasts as long as this handle. stop() drops it, and so does destruction, which is
    // why the callback may capture this directly.
    m_heartbeat = m_environment.timers->every(AppRun::heartbeatInterval, [this] { beat(); });

    if (m_environment.systemBus) {
        // Without this signal m_systemEnding stays false and stop() records a quit even when the
        // computer is powering off. The app runs on regardless.
        m_watchingShutdown = m_environment.systemBus().connect(kLogind, kLogindPath, kLogindManager,
                                                               QStringLiteral("PrepareForShutdown"), this,
                                                               SLOT(prepareForShutdown(bool)));
        if (!m_watchingShutdown)
            qCInfo(lcRunMonitor, "Not told about power-off: logind is not reachable");
    }

    const QString script = helperPath();
    const std::function<std::optional<QByteArray>()> bundled = m_environment.bundledHelper;
    // The task captures the path and the function by value and does not touch the monitor, so it
    // may outlive it.
    if (bundled)
        BackgroundPools::sources().start([script, bundled] {
            // The app's copy is loaded only when something is installed at the path.
            if (QFileInfo::exists(script))
                refreshStatusLineHelper(script, bundled());
        });

    // loginItemProblem() reads the status the item holds, so it is refreshed before the check at
    // the end of start().
    refreshLoginItem();
    if (m_environment.loginItem)
        m_environment.loginItem->backfillChoice();

    bool updated = false;
    for (const AppRun::Finding& finding : findings) {
        if (const auto* crash = std::get_if<AppRun::Finding::Crashed>(&finding.value)) {
            qCWarning(lcRunMonitor, "The previous run ended unexpectedly; unwatched for %.0f s", crash->unwatched);
            post(Notice::crashed(crash->unwatched));
        } else if (const auto* update = std::get_if<AppRun::Finding::MacOSUpdated>(&finding.value)) {
            qCInfo(lcRunMonitor, "The system was updated from %s to %s", qUtf8Printable(update->from),
                   qUtf8Printable(update->to));
            updated = true;
            // With the default of 20 seconds the check runs after start() has returned; a delay of
            // 0 begins it inside this call.
            checkAfterUpdate(m_environment.afterUpdateDelay);
        }
    }
    // The after-update check covers Open at Login.
    if (updated)
        return;
    if (const auto problem = loginItemProblem())
        post(Notice::loginItemProblem(*problem));
}

// The heartbeat goes first, so no beat can queue another write behind the final one.
void RunMonitor::stop() {
    m_heartbeat.reset();
    if (m_watchingShutdown && m_environment.systemBus) {
        m_environment.systemBus().disconnect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForShutdown"),
                                             this, SLOT(prepareForShutdown(bool)));
        m_watchingShutdown = false;
    }
    if (!m_run)
        return;
    m_run->heartbeat = now();
    // The flag must have been set before stop() runs, since this is the one place that turns it
    // into the stored exit value.
    m_run->exit = m_systemEnding ? AppRun::Exit::system : AppRun::Exit::quit;
    write();
    // The exit must be on disk before the process ends; a hung disk does not hold the quit.
    if (!waitForWrites(PersistenceQueue::kShutdownBound))
        qCWarning(lcRunMonitor, "The run record's last write did not finish within %lld ms",
                  qint64(PersistenceQueue::kShutdownBound.count()));
}

// Only notes that the system is going down; the record is not touched until stop().
void RunMonitor::prepareForShutdown(bool starting) {
    if (starting)
        m_systemEnding = true;
}

void RunMonitor::hintChanged() {
    if (!m_run)
        return;
    // The value is read back from the preferences, so the caller must store the new setting before
    // calling hintChanged().
    m_run->hint = hintOn(*m_environment.defaults);
    write();
}

// Encodes on the calling thread, so the worker gets bytes of its own and later edits to m_run
// cannot race with the write. An empty encoding leaves the file as it is.
void RunMonitor::write() {
    if (!m_run)
        return;
    const QByteArray bytes = m_run->encoded();
    if (bytes.isEmpty())
        return;
    // Made at the first write; until then waitForWrites() has nothing to wait for and returns
    // true.
    if (!m_writes)
        m_writes = std::make_unique<PersistenceQueue>(ThreadName::runRecord);
    // Everything is captured by value, without the monitor itself. If the private folder cannot be
    // made, the file is not attempted. A failure is logged and not retried here, but the next
    // heartbeat writes the whole record again.
    m_writes->run([bytes, file = AppRun::path(paths::home()), writeRecord = m_environment.writeRecord] {
        // Owner-only folder and file, written atomically, like every file the app keeps.
        // The app alone writes it: a link or FIFO in its place is set aside, never written through.
        const bool written = writeRecord ? writeRecord(bytes, file)
                                         : PrivateFiles::makePrivateFolder(QFileInfo(file).absolutePath()) &&
                                               PrivateFiles::writeOwn(bytes, file);
        if (!written)
            qCCritical(lcRunMonitor, "Could not write run.json: %s", qUtf8Printable(file));
    });
}

bool RunMonitor::waitForWrites(std::chrono::milliseconds bound) {
    return !m_writes || m_writes->waitForDone(bound);
}

// After a crash, the last heartbeat on disk is what tells the next launch up to when this run was
// alive.
void RunMonitor::beat() {
    if (!m_run)
        return;
    m_run->heartbeat = now();
    write();
}

// --- notices ---

void RunMonitor::setNotices(QList<Notice> notices) {
    // Takes the list as given, without the sorting and replacing that post() does, and stays
    // silent when nothing differs.
    if (m_notices == notices)
        return;
    m_notices = std::move(notices);
    Q_EMIT changed();
}

// Sorting by the enum's value gives the display order: posting afterUpdate to a list of loginItem
// and crashed puts it first. A notice of the same kind is removed beforehand, so the new one takes
// its place. changed() is emitted even if the new notice equals the old.
void RunMonitor::post(const Notice& notice) {
    QList<Notice> next = m_notices;
    next.removeIf([&](const Notice& held) { return held.kind == notice.kind; });
    next.append(notice);
    std::stable_sort(next.begin(), next.end(),
                     [](const Notice& a, const Notice& b) { return int(a.kind) < int(b.kind); });
    m_notices = std::move(next);
    Q_EMIT changed();
}

// Without a callback the answer is that no warning shows.
bool RunMonitor::hookWarningShows() const {
    if (diagnostic)
        return fixtureShowsHookWarning;
    return m_environment.showsHookWarning && m_environment.showsHookWarning();
}

// The stored notice keeps its full list; only the returned copy is trimmed. While no hook warning
// shows, a notice with statusLine and approvalHook shows statusLine alone, and one with just
// approvalHook is hidden. It can reappear if the warning returns.
std::optional<RunMonitor::Notice> RunMonitor::visible(const Notice& notice) const {
    if (notice.kind != Notice::Kind::afterUpdate || hookWarningShows())
        return notice;
    Notice shownForm = notice;
    shownForm.problems.removeAll(UpdateProblem::approvalHook);
    if (shownForm.problems.isEmpty())
        return std::nullopt;
    return shownForm;
}

// A hidden notice is skipped, so it does not keep a later one from showing.
std::optional<RunMonitor::Notice> RunMonitor::shown() const {
    for (const Notice& notice : m_notices) {
        if (auto shownForm = visible(notice))
            return shownForm;
    }
    return std::nullopt;
}

// Callers hold the trimmed form, so each stored notice is trimmed the same way before comparing.
// Comparing stored notices directly would miss an after-update notice whose approvalHook entry is
// hidden.
void RunMonitor::removeVisibleNotice(const Notice& shownForm) {
    for (qsizetype i = 0; i < m_notices.size(); ++i) {
        if (visible(m_notices.at(i)) == shownForm) {
            m_notices.removeAt(i);
            Q_EMIT changed();
            return;
        }
    }
}

void RunMonitor::dismiss() {
    const auto notice = shown();
    if (!notice)
        return;
    removeVisibleNotice(*notice);
    // Dismissing this notice counts as an answer: the stored choice becomes notNow, which
    // loginItemProblem() reads the next time.
    if (notice->kind == Notice::Kind::loginItem && !diagnostic)
        m_environment.defaults->setValue(LoginItem::choiceKey,
                                         QString::fromLatin1(LoginItem::notNow));
}

void RunMonitor::perform() {
    if (diagnostic)
        return;
    // Works on the shown form, so repair() is handed only the problems the user can see.
    const auto notice = shown();
    if (!notice)
        return;
    switch (notice->kind) {
    case Notice::Kind::afterUpdate:
        repair(notice->problems);
        return;
    case Notice::Kind::loginItem:
        // An autostart entry never waits for anyone's approval; only "turned off" occurs.
        if (notice->loginItem == LoginItemWatch::Problem::turnedOff && m_environment.loginItem) {
            m_environment.loginItem->set(true);
            // After an error the notice stays, so the action can be tried again.
            if (!m_environment.loginItem->lastError())
                removeVisibleNotice(*notice);
        }
        return;
    case Notice::Kind::crashed:
        // A past crash leaves nothing to repair; the action only acknowledges it.
        removeVisibleNotice(*notice);
        return;
    }
}

void RunMonitor::recheck() {
    if (diagnostic)
        return;
    const auto notice = shown();
    if (!notice)
        return;
    switch (notice->kind) {
    case Notice::Kind::afterUpdate:
        // A delay of 0 also cancels a check that is still waiting, so the answer comes from the
        // present state.
        checkAfterUpdate(0);
        return;
    case Notice::Kind::loginItem:
        refreshLoginItem();
        if (!loginItemProblem())
            removeVisibleNotice(*notice);
        return;
    case Notice::Kind::crashed:
        return;
    }
}

// Asks for the settings page where the user can act and turns the login item back on directly. The
// notice is not removed here: the check queued at the end replaces or drops it according to what
// it finds.
void RunMonitor::repair(const QList<UpdateProblem>& problems) {
    if (problems.contains(UpdateProblem::approvalHook) && m_store)
        m_store->requestSettings(QuillmoorSettingsPage::agents);
    if (problems.contains(UpdateProblem::loginItem) && m_environment.loginItem &&
        m_environment.loginItem->status() != LoginItem::Status::requiresApproval)
        m_environment.loginItem->set(true);
    if (m_store) {
        // When both are present, this branch asks for the agents page and leaves the machines page
        // out.
        if (problems.contains(UpdateProblem::statusLine))
            m_store->requestSettings(QuillmoorSettingsPage::agents);
        else if (problems.contains(UpdateProblem::sessions))
            m_store->requestSettings(QuillmoorSettingsPage::machines);
    }
    checkAfterUpdate(m_environment.repairDelay);
}

void RunMonitor::refreshLoginItem() {
    if (m_environment.loginItem)
        m_environment.loginItem->refresh();
}

// Compares the stored choice with the status the item holds, without refreshing it, so callers run
// refreshLoginItem() first. A stored text that is not a known choice counts as no choice.
std::optional<LoginItemWatch::Problem> RunMonitor::loginItemProblem() const {
    if (!m_environment.loginItem)
        return std::nullopt;
    const auto stored = m_environment.defaults->string(QString::fromLatin1(LoginItem::choiceKey));
    const auto choice = stored ? loginItemChoiceFromRaw(*stored) : std::nullopt;
    return LoginItemWatch::problem(choice, loginState(m_environment.loginItem->status()));
}

bool RunMonitor::localSourceProblem() const {
    // This computer's collector cannot read sessions.
    return m_store && m_store->live().localProblem().has_value();
}

void RunMonitor::checkAfterUpdate(double delay) {
    // Dropping m_checkWait cancels a check that is still waiting, but not one whose worker is
    // already reading. The number covers that case: if check 1 is reading when recheck() starts
    // check 2, the result tagged 1 no longer matches and is ignored.
    const quint64 generation = ++m_checkGeneration;
    const auto run = [this, generation] {
        if (generation != m_checkGeneration)
            return;
        const QString command =
            m_environment.defaults->string(QString::fromLatin1(kHelperCommandKey)).value_or(QString());
        // Without a recorded command there is nothing to compare the settings with, so the file is
        // not read. The other checks still run.
        if (command.isEmpty()) {
            finishAfterUpdate(generation, false);
            return;
        }
        const QString settings = claudeSettingsPath();
        // The monitor may be destroyed while the worker reads. The worker only carries this
        // pointer; it is tested and used back on the main thread.
        QPointer<RunMonitor> self(this);
        BackgroundPools::sources().start([self, settings, generation, command] {
            const bool changed = ClaudeStatusLine::status(readClaudeSettings(settings), command) ==
                                 ClaudeStatusLine::Status::changedSinceInstall;
            // Posted to the application object, because the worker cannot know whether the monitor
            // still exists.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, changed] {
                    if (self)
                        self->finishAfterUpdate(generation, changed);
                },
                Qt::QueuedConnection);
        });
    };
    // A later check replaces the wait of this one.
    m_checkWait.reset();
    if (delay > 0)
        m_checkWait = m_checkTimers->after(delay, run);
    else
        run();
}

// The problems are appended in the order of the enum, which is their display order.
void RunMonitor::finishAfterUpdate(quint64 generation, bool statusLineChanged) {
    // A later check replaces this one.
    if (generation != m_checkGeneration)
        return;
    refreshLoginItem();
    QList<UpdateProblem> problems;
    if (loginItemProblem())
        problems.append(UpdateProblem::loginItem);
    if (statusLineChanged)
        problems.append(UpdateProblem::statusLine);
    // Always the approval center here, also for self-checks.
    if (m_environment.showsHookWarning && m_environment.showsHookWarning())
        problems.append(UpdateProblem::approvalHook);
    if (m_store && localSourceProblem())
        problems.append(UpdateProblem::sessions);

    QList<Notice> next = m_notices;
    next.removeIf([](const Notice& held) { return held.kind == Notice::Kind::afterUpdate; });
    // The earlier after-update notice goes in either case. A separate login notice goes only when
    // a new after-update notice takes over, since that one names the login item itself if it is
    // still a problem.
    if (!problems.isEmpty())
        next.removeIf([](const Notice& held) { return held.kind == Notice::Kind::loginItem; });
    // When problems were found, listeners can see changed() twice: once for the trimmed list and
    // once from post().
    setNotices(std::move(next));
    if (!problems.isEmpty())
        post(Notice::afterUpdate(problems));
}

bool RunMonitor::refreshStatusLineHelper(const QString& path, const std::optional<QByteArray>& fresh) {
    // Without a copy of the app's own there is nothing to compare with, and the installed helper
    // stays.
    if (!fresh)
        return true;
    // One byte more than the app's copy is enough to tell them apart.
    const auto installed = PrivateFiles::read(path, fresh->size());
    if (installed && *installed == *fresh)
        return true;
    // A helper longer than the app's copy fails the read as tooLarge: with 4000 bytes in the app
    // and 4200 installed, that alone proves they differ. Such a file, or an unreadable one, goes
    // on to be replaced; other failures end here.
    if (!installed && installed.error() != PrivateFiles::ReadFailure::tooLarge &&
        installed.error() != PrivateFiles::ReadFailure::unreadable) {
        // Not installed, or a link, FIFO or device in its place: nothing of the app's to refresh.
        if (installed.error() == PrivateFiles::ReadFailure::notRegular)
            qCInfo(lcRunMonitor, "The status line helper %s is a link or not a regular file; it is the user's "
                                 "and is left as it is, not refreshed",
                   qUtf8Printable(path));
        return true;
    }
    // Remains of an interrupted replacement are cleared before a new one begins.
    PrivateFiles::sweepLeftovers(path);
    // The helper is run as a command, so the owner's execute bit has to be set after the write. If
    // only that step fails, the result is false although the new content is in place.
    if (!PrivateFiles::write(*fresh, path) ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        qCCritical(lcRunMonitor, "Could not update the status line helper: %s", qUtf8Printable(path));
        return false;
    }
    return true;
}

}  // namespace quillmoor

#include "moc_run_monitor.cpp"
