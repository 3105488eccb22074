#include "app/diagnostics/update_lifecycle_diagnostics.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/updates/update_controller.h"
#include "app/controllers/updates/update_engine.h"
#include "core/foundation/preferences.h"

namespace quillmoor::UpdateLifecycleDiagnostics {

namespace {

using ModuleDiagnostics::fail;
using ModuleDiagnostics::require;

QString updaterName() {
    return QString::fromLatin1(kUpdaterName);
}

// One controller that is never started, the inactive updater that hands it work, and the
// count of the fake handler's runs.
class UpdateLifecycleFixture {
public:
    UpdateLifecycleFixture(Preferences& defaults, TimerSource* timers)
        : m_approvals(std::make_shared<bool>(false)), m_asked(std::make_shared<int>(0)),
          m_calls(std::make_shared<int>(0)) {
        owner = std::make_unique<UpdateController>(defaults, UpdateController::Configuration{}, timers);
        sdk = std::make_unique<UpdateEngine>(*owner);
        // The updater must read the isolated switch the check set.
        const bool stored =
            defaults.boolean(QString::fromLatin1(UpdateController::kAutomaticDownloadsKey)).value_or(false);
        require(sdk->automaticallyDownloads() == stored,
                QStringLiteral("The inactive SDK fixture must observe the isolated automatic-update preference."));
        owner->approvalsWaiting = [weak = std::weak_ptr<bool>(m_approvals), asked = m_asked] {
            ++*asked;
            const std::shared_ptr<bool> approvals = weak.lock();
            return approvals && *approvals;
        };
    }

    void setApprovals(bool waiting) { *m_approvals = waiting; }
    // How often the controller asked whether approvals wait: a held step asks each time
    // its timer fires.
    int asked() const { return *m_asked; }
    int calls() const { return *m_calls; }
    // Counts a run on the main thread; a run elsewhere counts nothing, so the count fails.
    std::function<void()> handler() {
        return [calls = m_calls] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++*calls;
        };
    }

    // The install-on-quit hand-off, from `updater` (this fixture's own when none).
    bool automatic(UpdateEngine* updater, std::function<void()> install = {}) {
        return owner->takeOverInstall((updater ? updater : sdk.get())->automaticallyDownloads(),
                                      install ? std::move(install) : handler());
    }
    // The relaunch-postpone question.
    bool relaunch(std::function<void()> resume = {}) {
        return owner->postponeRelaunch(resume ? std::move(resume) : handler());
    }

    std::unique_ptr<UpdateController> owner;
    std::unique_ptr<UpdateEngine> sdk;

private:
    std::shared_ptr<bool> m_approvals;
    std::shared_ptr<int> m_asked;
    std::shared_ptr<int> m_calls;
};

class UpdateLifecycleRun {
public:
    UpdateLifecycleRun(const Clock& clock, Preferences& defaults) : m_clock(clock), m_defaults(defaults) {}

    std::unique_ptr<UpdateLifecycleFixture> fixture() {
        return std::make_unique<UpdateLifecycleFixture>(m_defaults, m_clock.timers);
    }
    void pump(double seconds) { m_clock.pump(seconds); }
    // Turns the clock until done() holds, however late a busy machine fires the timers;
    // answers whether it held within the bound, which only ends a hang.
    bool waitFor(const std::function<bool()>& done) {
        constexpr double step = 0.1;
        constexpr double bound = 60;
        for (double waited = 0; !done(); waited += step) {
            if (waited >= bound)
                return false;
            pump(step);  // wait: poll
        }
        return true;
    }
    // Waits until the held step's timer fired again and found approvals waiting.
    bool waitForHoldTick(const UpdateLifecycleFixture& f) {
        const int before = f.asked();
        return waitFor([&f, before] { return f.asked() > before; });
    }
    void optIn(bool on) {
        m_defaults.setOverride(QString::fromLatin1(UpdateController::kAutomaticChecksKey), true);
        m_defaults.setOverride(QString::fromLatin1(UpdateController::kAutomaticDownloadsKey), on);
    }

    // A clear automatic hand-off runs once, after the answer.
    void checkAutomatic() {
        auto f = fixture();
        auto returned = std::make_shared<bool>(false);
        auto early = std::make_shared<bool>(false);
        std::function<void()> count = f->handler();
        const bool accepted = f->automatic(nullptr, [returned, early, count] {
            *early = !*returned;
            count();
        });
        *returned = true;
        require(accepted, QStringLiteral("Missing automatic update ownership: UpdateController::takeOverInstall must "
                                         "return true for an opted-in update."));
        require(f->calls() == 0,
                QStringLiteral("The installation handler must wait until after the delegate returns true."));
        const bool ran = waitFor([&f] { return f->calls() >= 1; });
        // Room for a second run that must not come.
        pump(2.3);  // wait: quiet
        require(ran && !*early && f->calls() == 1,
                QStringLiteral("A clear automatic handoff must invoke its handler exactly once after returning."));
    }

    // Approvals hold the installation, then the relaunch.
    void checkApprovals() {
        auto f = fixture();
        f->setApprovals(true);
        require(f->automatic(nullptr), QStringLiteral("Automatic ownership must be retained while approvals wait."));
        require(waitForHoldTick(*f) && f->calls() == 0,
                QStringLiteral("An automatic update must not install while approvals wait."));
        f->setApprovals(false);
        require(waitFor([&f] { return f->calls() >= 1; }) && f->calls() == 1,
                QStringLiteral("The automatic update must resume after approvals clear."));
        f->setApprovals(true);
        require(f->relaunch(), QStringLiteral("New approvals at the relaunch stage must hold the relaunch."));
        require(waitForHoldTick(*f) && f->calls() == 1,
                QStringLiteral("The relaunch callback must respect the second approval hold."));
        f->setApprovals(false);
        const bool resumed = waitFor([&f] { return f->calls() >= 2; });
        pump(2.3);  // wait: quiet
        require(resumed && f->calls() == 2,
                QStringLiteral("The relaunch continuation must resume exactly once after the second hold clears."));
    }

    // A relaunch hand-off replaces a pending automatic one; a relaunch that meets new
    // approvals while it runs is held again.
    void checkReplacement() {
        auto f = fixture();
        f->setApprovals(true);
        auto automaticRuns = std::make_shared<int>(0);
        require(f->automatic(nullptr, [automaticRuns] { ++*automaticRuns; }),
                QStringLiteral("The initial automatic handoff must be accepted."));
        UpdateLifecycleFixture* raw = f.get();
        std::function<void()> count = f->handler();
        const bool held = f->relaunch([raw, count] {
            count();
            raw->setApprovals(true);
            (void)raw->relaunch(count);
        });
        require(held, QStringLiteral("A relaunch handoff must replace a pending automatic callback."));
        f->setApprovals(false);
        require(waitFor([&f] { return f->calls() >= 1; }) && *automaticRuns == 0 && f->calls() == 1,
                QStringLiteral("Replacement must discard the superseded callback and preserve a reentrant approval "
                               "hold."));
        require(waitForHoldTick(*f) && f->calls() == 1,
                QStringLiteral("Reentrant relaunch must remain pending while approvals wait."));
        f->setApprovals(false);
        const bool resumed = waitFor([&f] { return f->calls() >= 2; });
        pump(2.3);  // wait: quiet
        require(resumed && f->calls() == 2, QStringLiteral("A reentrant relaunch continuation must resume exactly once."));
    }

    // An aborted cycle drops a held relaunch; the next hand-off still works. The abort's
    // error (the check's own, or the user's cancel) makes no difference to the hold.
    void checkTerminalCleanup() {
        for (int error = 0; error < 2; ++error) {
            auto f = fixture();
            f->setApprovals(true);
            require(f->relaunch(), QStringLiteral("A relaunch must be held before a terminal abort."));
            f->owner->updateAborted();
            f->setApprovals(false);
            pump(2.3);  // wait: quiet
            require(f->calls() == 0,
                    QStringLiteral("A terminal SDK abort must prevent a stale relaunch handler from firing."));
            require(f->automatic(nullptr), QStringLiteral("A new automatic handoff must work after terminal cleanup."));
            require(waitFor([&f] { return f->calls() >= 1; }) && f->calls() == 1, QStringLiteral("Terminal cleanup must leave the next handoff able to install once."));
        }
    }

    // Turning automatic downloads off keeps an accepted hand-off and refuses a new one;
    // a manual relaunch is still held.
    void checkOptOut() {
        auto first = fixture();
        first->setApprovals(true);
        require(first->automatic(nullptr),
                QStringLiteral("Opted-in automatic handoff must be accepted before opt-out."));
        optIn(false);
        auto second = fixture();
        require(!first->automatic(second->sdk.get()), QStringLiteral("Opt-out must reject a new automatic handoff."));
        first->setApprovals(false);
        require(waitFor([&first] { return first->calls() >= 1; }) && first->calls() == 1, QStringLiteral("Opt-out must preserve an already accepted %1 installation "
                                                    "continuation.")
                                         .arg(updaterName()));
        auto third = fixture();
        third->setApprovals(true);
        require(third->relaunch(),
                QStringLiteral("Manual relaunch must retain its approval hold when automatic updates are off."));
        third->setApprovals(false);
        require(waitFor([&third] { return third->calls() >= 1; }) && third->calls() == 1,
                QStringLiteral("Manual relaunch must resume after approvals clear despite automatic opt-out."));
    }

private:
    Clock m_clock;
    Preferences& m_defaults;
};

}  // namespace

QString check(const Clock& clock, Preferences* defaults) {
    Clock used = clock;
    if (!used.pump)
        used.pump = [](double seconds) { ModuleDiagnostics::pump(std::chrono::milliseconds(qint64(seconds * 1000))); };
    // The app's defaults, read but never written: the switches live only as overrides of
    // this object, which goes when the check ends, passing or failing.
    std::unique_ptr<Preferences> own;
    if (!defaults) {
        own = std::make_unique<Preferences>();
        defaults = own.get();
    }
    // Overrides shadow the stored values; whatever they were before, they are again after.
    const QString checksKey = QString::fromLatin1(UpdateController::kAutomaticChecksKey);
    const QString downloadsKey = QString::fromLatin1(UpdateController::kAutomaticDownloadsKey);
    const bool hadChecks = defaults->contains(checksKey);
    const bool hadDownloads = defaults->contains(downloadsKey);
    const QVariant savedChecks = defaults->value(checksKey);
    const QVariant savedDownloads = defaults->value(downloadsKey);
    const auto restore = qScopeGuard([&] {
        if (own)
            return;
        defaults->setOverride(checksKey, hadChecks ? savedChecks : QVariant());
        defaults->setOverride(downloadsKey, hadDownloads ? savedDownloads : QVariant());
    });
    UpdateLifecycleRun run(used, *defaults);
    run.optIn(true);
    run.checkAutomatic();
    run.checkApprovals();
    run.checkReplacement();
    run.checkTerminalCleanup();
    run.checkOptOut();
    return QStringLiteral("7 update lifecycle scenarios passed. Inactive %1; fake install handlers; no network or app "
                          "termination.")
        .arg(updaterName());
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::updateLifecycle, [](const QString&) {
        return ModuleDiagnostics::finishedCheck([] { return check(); });
    });
}

}  // namespace quillmoor::UpdateLifecycleDiagnostics
