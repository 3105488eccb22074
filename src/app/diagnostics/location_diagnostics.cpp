/*
 * Runs the location controller through scripted scenarios and throws at the first expectation that
 * does not hold. For five of the six, start() supplies a Session: a controller with a request
 * under way and the synthetic manager it attached. The scenario then plays the system's part by
 * sending callbacks through the Session, and judges the outcome from the controller's state and
 * from the log it shares with the manager. Waits run the event loop until a condition holds, so a
 * deadline is met by its timer firing. check() joins the scenarios' labels into the summary, and
 * install() registers it as a diagnostic step.
 */
#include "app/diagnostics/location_diagnostics.h"

#include <memory>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/location/location_controller.h"

namespace quillmoor::LocationDiagnostics {

namespace {

using namespace std::chrono_literals;
using ModuleDiagnostics::require;

// What the synthetic manager saw. It outlives the manager: the controller deletes the
// manager it lets go of, and the check reads the counts afterwards.
struct SyntheticManagerLog {
    // Read afresh at each authorizationStatus() call, so a scenario changes the permission by
    // writing here first and sending the authorization callback second.
    LocationAuthorization authorization = LocationAuthorization::notDetermined;
    qint64 authorizationRequests = 0;
    qint64 starts = 0;
    // Scenarios ask for at least one stop, not exactly one, so the controller may stop a manager
    // twice. Starts are held to an exact count, because a second start would mean a second
    // acquisition.
    qint64 stops = 0;
};

// Answers the authorisation question from the log and only counts the calls: no prompt
// is shown and no real updates start.
class SyntheticLocationManager final : public LocationManager {
public:
    explicit SyntheticLocationManager(std::shared_ptr<SyntheticManagerLog> log) : m_log(std::move(log)) {}

    LocationAuthorization authorizationStatus() const override { return m_log->authorization; }
    // Accuracy requests change nothing here: the scenario decides how precise each fix is.
    void setDesiredAccuracy(double) override {}
    void requestWhenInUseAuthorization() override { ++m_log->authorizationRequests; }
    void startUpdatingLocation() override { ++m_log->starts; }
    void stopUpdatingLocation() override { ++m_log->stops; }

    // These three emit on the spot. The scenarios read the controller right after them without
    // running the event loop, so its reaction has to happen inside the emit.
    void deliverAuthorizationChange() { Q_EMIT authorizationChanged(); }
    void deliver(const LocationFix& fix) { Q_EMIT locationsUpdated({fix}); }
    void deliver(LocationFailure::Code code) {
        Q_EMIT failed(LocationFailure{QString::fromLatin1(LocationFailure::domain), code});
    }

private:
    std::shared_ptr<SyntheticManagerLog> m_log;
};

// The result is compared with these using ==, so the controller must hand the coordinates on
// unrounded.
constexpr double kFixLatitude = 53.3498;
constexpr double kFixLongitude = -6.2603;

// Seconds since the Unix epoch with a millisecond fraction. This reads the real clock even when
// the check was handed another one, so a controller clock that is far off can show up as a wrongly
// judged fix.
double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The baseline of three fixes. The stale one differs only in being stamped 300 s earlier, the
// coarse one only in 50'000 in place of 20, so a rejection can be traced to that single field.
LocationFix validFix() {
    return LocationFix{kFixLatitude, kFixLongitude, 20, nowSeconds()};
}
LocationFix staleFix() {
    return LocationFix{kFixLatitude, kFixLongitude, 20, nowSeconds() - 300};
}
LocationFix coarseFix() {
    return LocationFix{kFixLatitude, kFixLongitude, 50'000, nowSeconds()};
}

// One controller with its one synthetic manager. The check sends the manager's
// callbacks itself; once the controller has let go of the manager (and the loop has
// deleted it) a late callback has nobody left to reach, which is what the check wants.
struct Session {
    // Declared before the controller and so destroyed after it: stops counted while the controller
    // goes away still have a log to land in.
    std::shared_ptr<SyntheticManagerLog> log = std::make_shared<SyntheticManagerLog>();
    // Turns null by itself once the manager is deleted, which makes the senders below do nothing
    // instead of touching a dead object.
    QPointer<SyntheticLocationManager> manager;
    std::unique_ptr<DesktopLocationController> controller;

    // Also covers a scenario that throws halfway: the request is cancelled before the members are
    // destroyed.
    ~Session() {
        if (controller)
            controller->cancel();
    }

    // Whether the controller still holds on to its manager.
    bool holdsManager() const { return manager && controller->manager() == manager.data(); }

    // The senders ask only whether the manager object exists, not whether the controller still
    // holds it. Between letting go and deletion the signal is therefore really emitted, and the
    // controller has to ignore it.
    void authorizationChange() {
        if (manager)
            manager->deliverAuthorizationChange();
    }
    void deliver(const LocationFix& fix) {
        if (manager)
            manager->deliver(fix);
    }
    void deliver(LocationFailure::Code code) {
        if (manager)
            manager->deliver(code);
    }
};

void useClocks(DesktopLocationController::Settings& settings, const Clocks& clocks) {
    settings.timers = clocks.timers;
    settings.now = clocks.now;
}

std::unique_ptr<Session> start(const Clocks& clocks, LocationAuthorization status, double permissionWait,
                               double acquisitionWait) {
    auto session = std::make_unique<Session>();
    session->log->authorization = status;
    DesktopLocationController::Settings settings;
    // The factory keeps this plain pointer. It stays valid when the unique_ptr is moved to the
    // caller, because the Session itself does not move, and the controller holding the factory is
    // owned by that Session.
    Session* raw = session.get();
    settings.managerFactory = [raw] {
        auto manager = std::make_unique<SyntheticLocationManager>(raw->log);
        // Noted before ownership passes to the controller; afterwards the Session only observes
        // the manager.
        raw->manager = manager.get();
        return std::unique_ptr<LocationManager>(std::move(manager));
    };
    settings.servicesEnabled = [](std::function<void(LocationServices)> answer) { answer(LocationServices::on); };
    settings.permissionWait = permissionWait;
    settings.acquisitionWait = acquisitionWait;
    useClocks(settings, clocks);
    session->controller = std::make_unique<DesktopLocationController>(std::move(settings));
    session->controller->request();
    // The services answer above comes inside the call, but the controller may attach its manager
    // on a later turn of the loop. The minute is an upper limit; the wait ends once the manager is
    // held.
    if (!ModuleDiagnostics::pumpUntil([raw] { return raw->holdsManager(); }, 1min)) {
        session->controller->cancel();
        ModuleDiagnostics::fail(QStringLiteral("Enabled services did not attach the synthetic manager."));
    }
    return session;
}

// At least `duration` in the event loop: a deadline shorter than it has run out by then.
void advance(std::chrono::milliseconds duration) {
    QElapsedTimer waited;
    waited.start();
    ModuleDiagnostics::pumpUntil([&] { return waited.elapsed() >= duration.count(); }, 1min);  // wait: lower bound
}

// Builds its own controller, since start() waits for a manager and here none may appear. The
// factory would still deliver a fully authorized one, so an unwanted manager is counted and not
// held back by permission.
QString servicesDisabled(const Clocks& clocks) {
    // Declared before the controller, whose factory refers to it, so it outlives that reference.
    int factoryCalls = 0;
    DesktopLocationController::Settings settings;
    settings.managerFactory = [&factoryCalls] {
        ++factoryCalls;
        auto log = std::make_shared<SyntheticManagerLog>();
        log->authorization = LocationAuthorization::authorizedAlways;
        return std::unique_ptr<LocationManager>(std::make_unique<SyntheticLocationManager>(log));
    };
    settings.servicesEnabled = [](std::function<void(LocationServices)> answer) { answer(LocationServices::off); };
    settings.permissionWait = 0.5;
    settings.acquisitionWait = 0.1;
    useClocks(settings, clocks);
    DesktopLocationController controller(std::move(settings));
    controller.request();
    // The result of the wait is ignored on purpose: the next line tests the same condition and
    // fails with a sentence of its own.
    ModuleDiagnostics::pumpUntil([&] { return !controller.isLocating(); }, 1min);
    require(!controller.isLocating(), QStringLiteral("Services-disabled request did not finish."));
    const bool explained = controller.lastError() && !controller.lastError()->isEmpty();
    require(factoryCalls == 0 && !controller.coordinate() && explained,
            QStringLiteral("Disabled services created a manager or failed without an explanation."));
    return QStringLiteral("services disabled: no manager");
}

QString permissionWait(const Clocks& clocks) {
    // The permission wait is far past any load: only the acquisition deadline's 0.1 s may
    // run out here.
    const auto session = start(clocks, LocationAuthorization::notDetermined, 600, 0.1);
    const auto& log = *session->log;
    DesktopLocationController& controller = *session->controller;
    require(log.authorizationRequests == 1 && log.starts == 0,
            QStringLiteral("An undecided permission started acquisition or skipped authorization."));
    // 160 ms is longer than the 0.1 s acquisition deadline. Had that deadline been counting since
    // request(), the controller would by now have stopped with an error.
    advance(160ms);
    require(controller.isLocating() && !controller.lastError() && log.starts == 0,
            QStringLiteral("Waiting for permission consumed the acquisition deadline."));
    session->log->authorization = LocationAuthorization::authorizedAlways;
    session->authorizationChange();
    require(log.starts == 1 && controller.isLocating(),
            QStringLiteral("Granting permission did not start one acquisition."));
    session->authorizationChange();
    require(log.starts == 1, QStringLiteral("Duplicate authorization callback restarted acquisition."));
    // The loop does not run between the grant and this fix, so the 0.1 s deadline timer gets no
    // turn to fire, however slow the machine is.
    session->deliver(validFix());
    require(controller.coordinate() && !controller.isLocating() && !session->holdsManager(),
            QStringLiteral("Valid location after a permission wait did not finish cleanly."));
    return QStringLiteral("permission wait: independent acquisition deadline");
}

// One request takes all four callbacks in a row. The first three must leave it running without a
// coordinate, and the fourth must end it, which shows that a rejected callback does not use up the
// request.
QString unusableFixes(const Clocks& clocks) {
    const auto session = start(clocks, LocationAuthorization::authorizedAlways, 0.75, 0.5);
    DesktopLocationController& controller = *session->controller;
    session->deliver(LocationFailure::locationUnknown);
    require(controller.isLocating() && !controller.lastError(),
            QStringLiteral("Transient locationUnknown aborted acquisition."));
    session->deliver(staleFix());
    require(controller.isLocating() && !controller.coordinate(), QStringLiteral("A stale first fix ended acquisition."));
    session->deliver(coarseFix());
    require(controller.isLocating() && !controller.coordinate(),
            QStringLiteral("A coarse first fix ended acquisition."));
    session->deliver(validFix());
    const auto& found = controller.coordinate();
    require(found && found->latitude == kFixLatitude && found->longitude == kFixLongitude &&
                !controller.isLocating() && !controller.lastError() && session->log->stops >= 1 &&
                !session->holdsManager(),
            QStringLiteral("Retrying did not accept the later valid fix or clean up its manager."));
    return QStringLiteral("transient, stale, coarse fixes: retry then succeed");
}

QString denied(const Clocks& clocks) {
    const auto session = start(clocks, LocationAuthorization::authorizedAlways, 0.75, 0.5);
    DesktopLocationController& controller = *session->controller;
    session->deliver(LocationFailure::denied);
    const bool explained = controller.lastError() && !controller.lastError()->isEmpty();
    require(!controller.isLocating() && explained && !controller.coordinate() && session->log->stops >= 1 &&
                !session->holdsManager(),
            QStringLiteral("Denied acquisition did not terminate and release its manager."));
    // Sent without a loop turn after the denial, when a manager awaiting deletion can still emit.
    // The result must stay empty.
    session->deliver(validFix());
    require(!controller.coordinate(), QStringLiteral("A late location overwrote a denied result."));
    return QStringLiteral("denied: terminal and cleaned up");
}

QString cancelled(const Clocks& clocks) {
    const auto session = start(clocks, LocationAuthorization::authorizedAlways, 0.75, 0.5);
    DesktopLocationController& controller = *session->controller;
    controller.cancel();
    // Whatever error cancelling leaves is accepted; what matters is that the late callbacks do not
    // change it.
    const std::optional<QString> errorAfterCancel = controller.lastError();
    session->deliver(validFix());
    session->deliver(LocationFailure::denied);
    session->authorizationChange();
    // value_or makes a missing error and an empty one compare equal. The count of exactly one
    // start shows that the late authorization callback did not begin a new acquisition.
    require(!controller.isLocating() && !controller.coordinate() &&
                controller.lastError().value_or(QString()) == errorAfterCancel.value_or(QString()) &&
                session->log->stops >= 1 && !session->holdsManager() && session->log->starts == 1,
            QStringLiteral("A cancelled session accepted a late callback or retained its manager."));
    return QStringLiteral("cancel: late callbacks ignored");
}

QString deadline(const Clocks& clocks) {
    const auto session = start(clocks, LocationAuthorization::authorizedAlways, 0.75, 0.04);
    DesktopLocationController& controller = *session->controller;
    ModuleDiagnostics::pumpUntil([&] { return !controller.isLocating(); }, 1min);
    require(!controller.isLocating(), QStringLiteral("Short acquisition deadline did not expire."));
    const bool explained = controller.lastError() && !controller.lastError()->isEmpty();
    require(explained && !controller.coordinate() && session->log->stops >= 1 && !session->holdsManager(),
            QStringLiteral("Deadline expiry did not explain failure and clean up acquisition."));
    // The loop has run since the expiry, so the manager may be deleted already and this may send
    // nothing. In both cases no coordinate may appear.
    session->deliver(validFix());
    require(!controller.coordinate(), QStringLiteral("An expired session accepted a late fix."));
    return QStringLiteral("deadline: acquisition stopped and released");
}

}  // namespace

QString check(const Clocks& clocks) {
    // A braced list is evaluated left to right, so the scenarios run in the order written, one at
    // a time, and the first to throw keeps the later ones from starting.
    const QStringList labels{servicesDisabled(clocks), permissionWait(clocks), unusableFixes(clocks),
                             denied(clocks),           cancelled(clocks),      deadline(clocks)};
    QStringList lines{QStringLiteral("Location diagnostics passed (%1):").arg(labels.size())};
    for (const QString& label : labels)
        lines.append(QStringLiteral("• ") + label);
    return lines.join(QLatin1Char('\n'));
}

void install() {
    // The value handed to the slot is ignored, as this check takes no argument, and check() runs
    // with its default clocks.
    DiagnosticSlots::setStep(DiagnosticSlots::Step::locationFlow,
                             [](const QString&) { return ModuleDiagnostics::finishedCheck([] { return check(); }); });
}

}  // namespace quillmoor::LocationDiagnostics
