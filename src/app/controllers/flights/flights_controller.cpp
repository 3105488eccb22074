/*
 * Runs the flight board reading as a loop: a demand change or an area check calls refresh, the
 * fetch's answer comes back queued to completeFetch, finish turns it into a reading, and schedule
 * arms the next round. An area check borrows the same fetch, but stores the area only once its
 * reading is live and otherwise falls back to the stored one. invalidate is the common reset: it
 * raises the generation, cancels the fetch and timers, stops speech and clears the callout policy,
 * so late callbacks recognise themselves as outdated. The last part makes the board request
 * itself, decoding on a background pool and answering on the main thread.
 */
#include "app/controllers/flights/flights_controller.h"

#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include "app/platform/background_pool.h"
#include "app/controllers/today/day_plan_voices.h"
#include "app/controllers/today/system_day_plan_speaker.h"
#include "core/foundation/boot_timer.h"
#include "core/foundation/json.h"
#include "core/weather/weather_place.h"

namespace quillmoor {

Q_LOGGING_CATEGORY(lcFlights, "app.quillmoor.Flights")

using namespace Qt::StringLiterals;

namespace {

// Compares below every finite clock value, so while m_nextFetch holds it the wait test in refresh
// fails and a fetch may start at once.
constexpr double kFlightsDistantPast = -std::numeric_limits<double>::infinity();

QString flightsControllerText(const char* english, const char* comment = nullptr) {
    return QCoreApplication::translate("Quillmoor", english, comment);
}

double flightsWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

FlightsReading flightsReadingOf(FlightsReading::Status status) {
    FlightsReading reading;
    reading.status = status;
    return reading;
}

// Shared by the board requests that bring no timer source; being static, it outlives the pending
// deadline held by each of them.
TimerSource& flightsBootTimers() {
    static BootTimerSource timers;
    return timers;
}

QString flightsBoardFailureText(const FlightsBoard::Failure& failure) {
    if (const auto* error = std::get_if<json::DecodeError>(&failure))
        return error->description();
    return u"Invalid.response"_s;
}

// One board request: the network call, its overall deadline, and the decode that may
// still run after the body arrived. Dropping it ends all three; `done` then never runs.
class FlightsBoardCall final : public NetworkCall {
public:
    // The flag falls first, so a decode already running or queued finds it false and stays silent.
    // Dropping the two handles then ends the deadline and the network call, whose callbacks point
    // back into this object.
    ~FlightsBoardCall() override {
        *live = false;
        deadline.reset();
        network.reset();
    }

    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    std::unique_ptr<NetworkCall> network;
    std::unique_ptr<TimerSource::Pending> deadline;
};

}  // namespace

FlightsController::FlightsController(Preferences& defaults, QObject* parent)
    : FlightsController(defaults, Services(), parent) {}

// Fills each empty service with a real one. Timers and clock come first because the location
// settings borrow them when they have none of their own.
FlightsController::FlightsController(Preferences& defaults, Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_services(std::move(services)), m_nextFetch(kFlightsDistantPast) {
    if (!m_services.timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_services.timers = m_ownTimers.get();
    }
    m_now = m_services.now ? m_services.now : std::function<double()>(flightsWallClock);
    // The default fetch takes copies of the endpoints, so setting the web host for self-checks
    // later does not reach it. It passes no limits, so the defaults apply: 15 s without a byte, 20
    // s overall, timed by the shared boot timers rather than by m_services.timers.
    if (!m_services.fetch) {
        m_ownReader = std::make_unique<BoundedNetworkReader>();
        BoundedNetworkReader* reader = m_ownReader.get();
        const ServiceEndpoints endpoints = m_services.endpoints;
        m_services.fetch = [reader, endpoints](std::function<void(BoardOutcome)> done) {
            return fetchBoard(*reader, endpoints, std::move(done));
        };
    }
    if (!m_services.speaker)
        m_services.speaker = [](const std::optional<QString>& voice) -> std::unique_ptr<DayPlanSpeaker> {
            return std::make_unique<SystemDayPlanSpeaker>(voice);
        };
    DesktopLocationController::Settings location = m_services.location;
    if (!location.timers)
        location.timers = m_services.timers;
    // The location controller gets a copy of the clock; replacing m_now later through
    // setDiagnosticClock leaves this copy as it was.
    if (!location.now)
        location.now = m_now;
    m_location = std::make_unique<DesktopLocationController>(std::move(location));
    connect(m_location.get(), &DesktopLocationController::changed, this, &FlightsController::changed);

    m_setupMessage = initialSetupText();
    m_automatic = m_defaults.boolean(QString::fromLatin1(automaticKey)).value_or(false);
    // A stored area counts as configured without a new check, because endCheck stores one only
    // after a live reading confirmed it.
    m_place = storedPlace();
    m_configured = m_place.has_value();
}

// The fetch call and the timers hold callbacks into this object, so they go first, while the
// reader and timer source they came from still exist.
FlightsController::~FlightsController() {
    m_fetchCall.reset();
    m_locationTask.reset();
    m_timer.reset();
    m_setupExpiryTimer.reset();
    if (m_speaker)
        m_speaker->stop();
}

// ---------------------------------------------------------------- texts

QString FlightsController::initialSetupText() {
    return flightsControllerText("Available in Vantorel’s live Ireland coverage area.");
}

QString FlightsController::noBoardHostText() {
    //: The flight board request in a build made without a board host.
    return flightsControllerText("This copy was built without a flight board host, so there is no board to fetch.");
}

QString FlightsController::checkingText() {
    return flightsControllerText("Checking live coverage…");
}

QString FlightsController::expiredText() {
    return flightsControllerText("Live coverage check expired. Check your saved area again to enable Flights.");
}

QString FlightsController::canceledText() {
    return flightsControllerText("Setup canceled after changing spoken callouts.");
}

QString FlightsController::locationUnavailableText() {
    return flightsControllerText("Location unavailable.");
}

// A radius of 5 gives "5", written in the user's number format without decimals. Label and radius
// are filled in by one call to arg, so a saved name that happens to contain "%2" is shown as
// typed.
QString FlightsController::confirmationText(const FlightsPlace& place) {
    //: Flights setup: the label of an area saved without a name.
    QString label = place.label.isEmpty() ? flightsControllerText("your area") : place.label;
    if (place.label == WeatherPlace::locationFixLabel())
        //: Flights setup: the name of an area found from this computer's location.
        label = flightsControllerText("this computer’s location");
    const QString radius = QLocale().toString(place.radiusKm, 'f', 0);
    //: Flights setup: %1 is the area's name, %2 its radius in whole kilometres.
    return flightsControllerText("Live coverage confirmed for %1 and its %2 km radius.").arg(label, radius);
}

// ---------------------------------------------------------------- observed values

void FlightsController::setPlace(const std::optional<FlightsPlace>& place) {
    // All the setters below work this way: an equal value is ignored, and the member is written
    // before changed() goes out, so a listener reads the new value. Each emits on its own, so
    // during a longer sequence such as checkPlace listeners also see the states in between.
    if (place == m_place)
        return;
    m_place = place;
    Q_EMIT changed();
}

void FlightsController::setReading(const FlightsReading& reading) {
    if (reading == m_reading)
        return;
    m_reading = reading;
    Q_EMIT changed();
}

void FlightsController::setChecking(bool checking) {
    if (checking == m_checking)
        return;
    m_checking = checking;
    Q_EMIT changed();
}

void FlightsController::setSetupMessage(const QString& message) {
    if (message == m_setupMessage)
        return;
    m_setupMessage = message;
    Q_EMIT changed();
}

void FlightsController::setAnswerRequested(bool requested) {
    if (requested == m_answerRequested)
        return;
    m_answerRequested = requested;
    Q_EMIT changed();
}

// Missing and undecodable data both read as no area, so a damaged entry leads back to setup
// instead of failing.
std::optional<FlightsPlace> FlightsController::storedPlace() const {
    const auto stored = m_defaults.data(QString::fromLatin1(placeKey));
    if (!stored)
        return std::nullopt;
    auto place = json::decode<FlightsPlace>(*stored, json::KeyStyle::Exact);
    if (!place)
        return std::nullopt;
    return *place;
}

// ---------------------------------------------------------------- start, stop, demand

bool FlightsController::canEnable() const {
    return m_place && m_reading.current(m_now()).status == FlightsReading::Status::live;
}

// A live reading left by an area check made while the module was off is kept, after being judged
// again by the current time. Without one the module starts as stale or unconfigured until the
// first fetch answers.
void FlightsController::start() {
    if (m_enabled)
        return;
    m_enabled = true;
    if (m_reading.status == FlightsReading::Status::live)
        setReading(m_reading.current(m_now()));
    else
        setReading(flightsReadingOf(m_place ? FlightsReading::Status::stale : FlightsReading::Status::unconfigured));
    m_policy.reset();
    updateDemand();
}

// The enabled and setup flags fall before invalidate, so the cancelled fetch's queued completion
// finds no demand and starts nothing. The area and m_nextFetch stay: turning the module on again
// needs no new check, and doing so quickly still waits out the 20 s.
void FlightsController::stop() {
    m_enabled = false;
    m_setup = false;
    invalidate();
    m_location->cancel();
    m_locationTask.reset();
    setChecking(false);
    setReading(FlightsReading());
}

void FlightsController::setVisible(bool visible) {
    m_visible = visible;
    updateDemand();
}

void FlightsController::setMCP(bool on) {
    m_mcp = on;
    updateDemand();
}

// Call this after any change to what needed() tests. Waiting for a location fix shows only in
// m_locationTask, since m_setup is not set until checkPlace runs, so both are tested before work
// is dropped.
void FlightsController::updateDemand() {
    if (needed()) {
        refresh();
        return;
    }
    // A setup keeps its work until it ends.
    if (m_setup || m_locationTask)
        return;
    invalidate();
    setReading(m_reading.current(m_now()));
}

// Can be called at any time: it does nothing without demand or while a request is in flight, and
// only arms the timer when it is too early. A fetch started at 100 sets m_nextFetch to 120, so a
// call at 105 schedules one for 15 s later.
void FlightsController::refresh() {
    if (!needed() && !m_setup)
        return;
    if (!m_place || m_inFlight)
        return;
    const double at = m_now();
    if (at < m_nextFetch) {
        schedule();
        return;
    }
    // After a gap without live data the policy's memory no longer fits the sky, so it starts
    // afresh.
    if (m_reading.current(at).status != FlightsReading::Status::live)
        m_policy.reset();
    const quint64 id = ++m_lastRequest;
    m_inFlight = InFlight{id, m_generation, *m_place, false};
    // Fetches start at least 20 s apart, whatever the outcome of the last one.
    m_nextFetch = at + refreshInterval;
    // The completion always comes on a later turn, also when the fetch answers at once.
    m_fetchCall = m_services.fetch([this, id](BoardOutcome outcome) {
        QMetaObject::invokeMethod(
            this, [this, id, outcome = std::move(outcome)] { completeFetch(id, outcome); }, Qt::QueuedConnection);
    });
}

// A cancelled request can complete twice, once with a real answer already queued and once from
// invalidate. If request 7 is in flight, the first completion clears it and may start 8; the
// second still carries 7, matches nothing and is ignored.
void FlightsController::completeFetch(quint64 id, const BoardOutcome& outcome) {
    if (!m_inFlight || m_inFlight->id != id)
        return;
    const InFlight request = *m_inFlight;
    m_inFlight.reset();
    m_fetchCall.reset();
    // An answer for an outdated state is thrown away, and refresh decides whether the present
    // state needs a new request. This is how a check begun while an older request was being
    // cancelled gets its fetch.
    if (request.cancelled || request.generation != m_generation || m_place != request.place ||
        !(needed() || m_setup)) {
        refresh();
        return;
    }
    finish(outcome, request.place);
}

// A failed fetch does not keep the previous reading: the result is stale, and the reason goes only
// to the log.
void FlightsController::finish(const BoardOutcome& outcome, const FlightsPlace& place) {
    const double at = m_now();
    FlightsReading reading = flightsReadingOf(FlightsReading::Status::stale);
    if (outcome)
        reading = outcome->reading(place, at);
    else
        qCInfo(lcFlights) << "The board could not be read:" << outcome.error();
    setReading(reading);
    // Outside coverage: no more fetching for this area until it is checked again.
    if (reading.status == FlightsReading::Status::unavailable)
        m_configured = false;
    // Must follow setReading, since endCheck judges the check by m_reading. It also comes before
    // the callout, because it may put back the saved area and replace the reading.
    if (m_setup)
        endCheck();
    offerCallout(at);
    schedule();
}

// Waits for what is left of the interval: a fetch started at 100 and answered at 103 leaves 17 s.
// When the timer fires, the reading is aged first, so it can leave the live state even if the next
// fetch fails or is slow.
void FlightsController::schedule() {
    m_timer.reset();
    if (!needed())
        return;
    const double wait = std::max(0.0, m_nextFetch - m_now());
    m_timer = m_services.timers->after(wait, [this] {
        m_timer.reset();
        setReading(m_reading.current(m_now()));
        refresh();
    });
}

// Raising the generation outdates the callbacks that captured the old one: the location poll, the
// setup expiry and the end of speech. m_locationTask is not dropped here; callers that end a
// location search drop it themselves, and a poll left pending quits at its next turn.
void FlightsController::invalidate() {
    ++m_generation;
    // The request stays in flight until its (cancelled) completion has run, so no second
    // fetch starts meanwhile; that completion then decides afresh.
    if (m_inFlight && !m_inFlight->cancelled) {
        m_inFlight->cancelled = true;
        m_fetchCall.reset();
        const quint64 id = m_inFlight->id;
        QMetaObject::invokeMethod(
            this, [this, id] { completeFetch(id, std::unexpected(u"cancelled"_s)); }, Qt::QueuedConnection);
    }
    m_timer.reset();
    m_setupExpiryTimer.reset();
    stopSpeaking();
    m_policy.reset();
    setAnswerRequested(false);
}

// ---------------------------------------------------------------- area setup

void FlightsController::checkPlace(const FlightsPlace& place) {
    // Clears the old area's work before the new area is set. The area is held only in memory until
    // it is confirmed, so a failed check can return to the stored one. Resetting m_nextFetch lets
    // the check ask at once, even within 20 s of the last fetch, and refresh comes last because it
    // needs both the place and m_setup.
    invalidate();
    m_location->cancel();
    m_locationTask.reset();
    setPlace(place);
    m_configured = false;
    m_setup = true;
    m_nextFetch = kFlightsDistantPast;
    setChecking(true);
    setSetupMessage(checkingText());
    setReading(flightsReadingOf(FlightsReading::Status::unconfigured));
    refresh();
}

// Only this path writes the area to the preferences. Any reading other than live undoes the setup
// and shows that reading's own answer as the message.
void FlightsController::endCheck() {
    m_setup = false;
    setChecking(false);
    if (m_reading.status == FlightsReading::Status::live) {
        m_configured = true;
        if (m_place)
            m_defaults.setData(placeKey, json::toBytes(m_place->toJson()));
        if (m_place)
            setSetupMessage(confirmationText(*m_place));
        scheduleSetupExpiry();
    } else {
        recoverSetup(m_reading.answer());
    }
    // The aircraft already inside when the check ends count as known.
    m_policy.reset();
}

// A confirmation lasts only as long as its reading. If that is valid until 1000 and it is now 990,
// the timer fires after 10.01 s, just past the limit. It then tests the status rather than
// assuming expiry, because a later fetch may have renewed the reading.
void FlightsController::scheduleSetupExpiry() {
    m_setupExpiryTimer.reset();
    if (!m_reading.validUntil)
        return;
    const quint64 generation = m_generation;
    const double wait = std::max(0.0, *m_reading.validUntil + setupExpiryDelay - m_now());
    m_setupExpiryTimer = m_services.timers->after(wait, [this, generation] {
        if (generation != m_generation)
            return;
        m_setupExpiryTimer.reset();
        setReading(m_reading.current(m_now()));
        if (m_reading.status != FlightsReading::Status::live) {
            m_policy.reset();
            setSetupMessage(expiredText());
        }
    });
}

// Unsetting m_configured stops fetches for the old area while the location is sought. The first
// poll runs at once, so an immediate answer needs no timer.
void FlightsController::useCurrentLocation() {
    invalidate();
    m_setup = false;
    setChecking(false);
    m_configured = false;
    setReading(flightsReadingOf(FlightsReading::Status::unconfigured));
    m_locationTask.reset();
    m_location->request();
    pollLocation(m_generation);
}

// Looks every 0.25 s until there is a usable coordinate, which goes on to checkPlace with a 5 km
// radius. A coordinate that makes no valid area counts as none: polling goes on while the search
// runs, and after that the setup ends with the location error or a general text.
void FlightsController::pollLocation(quint64 generation) {
    m_locationTask.reset();
    if (generation != m_generation)
        return;
    if (const auto& coordinate = m_location->coordinate()) {
        if (const auto place =
                FlightsPlace::make(coordinate->latitude, coordinate->longitude, coordinate->label, areaRadiusKm)) {
            checkPlace(*place);
            return;
        }
    }
    if (m_location->isLocating()) {
        m_locationTask = m_services.timers->after(locationPoll, [this, generation] { pollLocation(generation); });
        return;
    }
    recoverSetup(m_location->lastError().value_or(locationUnavailableText()));
}

// The common way out of a failed or cancelled setup: back to the last confirmed area, or to none.
// While the module is off the reading is left alone. updateDemand comes last so that it judges the
// restored area.
void FlightsController::recoverSetup(const QString& message) {
    m_setup = false;
    setChecking(false);
    setSetupMessage(message);
    const std::optional<FlightsPlace> saved = storedPlace();
    setPlace(saved);
    m_configured = saved.has_value();
    if (m_enabled)
        setReading(flightsReadingOf(saved ? FlightsReading::Status::stale : FlightsReading::Status::unconfigured));
    m_policy.reset();
    updateDemand();
}

void FlightsController::setAutomatic(bool automatic) {
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    m_defaults.setValue(automaticKey, automatic);
    Q_EMIT changed();
    // Must be read before the lines below, which clear m_locationTask and with it the only sign of
    // a location search in progress.
    const bool inSetup = m_setup || m_locationTask;
    m_location->cancel();
    m_locationTask.reset();
    invalidate();
    if (inSetup)
        recoverSetup(canceledText());
    else
        updateDemand();
}

// ---------------------------------------------------------------- speech and callouts

FlightsReading FlightsController::spokenReading(double at) const {
    return m_enabled ? m_reading.current(at) : FlightsReading();
}

std::optional<QString> FlightsController::answer() const {
    if (!m_answerRequested)
        return std::nullopt;
    return spokenReading(m_now()).answer();
}

// The text is returned whether or not it is spoken. Speech needs a live reading, free audio and no
// speech under way. The request flag makes answer() follow later readings until invalidate clears
// it.
QString FlightsController::askOverhead(bool speaking) {
    const FlightsReading reading = spokenReading(m_now());
    setAnswerRequested(true);
    if (speaking && reading.status == FlightsReading::Status::live && !audioBusy(false) && !m_speechActive)
        deliver(reading.answer());
    return reading.answer();
}

// Returns whether the text was accepted for speech, which offerCallout relies on. A replacement
// speak function decides that itself and leaves m_speechActive untouched. The desktop speaker is
// made on first use and kept, so the voice preference is read only then.
bool FlightsController::deliver(const QString& text) {
    if (speak)
        return speak(text);
    if (!m_speaker) {
        // The day plan's voice; one that does not parse counts as none (the best installed).
        std::optional<QString> voice = m_defaults.string(u"dayPlanVoice"_s);
        if (voice && !DayPlanVoices::parse(*voice))
            voice.reset();
        m_speaker = m_services.speaker(voice);
    }
    // Set before speaking, so a speaker that finishes at once can still clear it. The callback
    // checks the generation because after a reset the flag may belong to newer speech.
    m_speechActive = true;
    const quint64 generation = m_generation;
    QPointer<FlightsController> self(this);
    m_speaker->speak(text, [self, generation] {
        if (self && self->m_generation == generation)
            self->m_speechActive = false;
    });
    return true;
}

void FlightsController::stopSpeaking() {
    if (m_speaker)
        m_speaker->stop();
    if (stopSpeech)
        stopSpeech();
    m_speechActive = false;
}

void FlightsController::audioPriorityChanged() {
    if (!m_enabled || !audioBusy(false))
        return;
    stopSpeaking();
}

// The policy is asked even when callouts are suppressed, so it still sees each finished reading.
void FlightsController::offerCallout(double at) {
    const bool suppressed = !m_automatic || audioBusy(true) || m_speechActive;
    const std::optional<NearbyAircraft> candidate = m_policy.candidate(m_reading, at, suppressed);
    if (!candidate)
        return;
    // Freshness and audio are tested again at the last moment, with the current time instead of
    // the one the reading was judged by.
    if (!candidate->isFresh(m_now()) || audioBusy(true))
        return;
    if (!deliver(candidate->summary()))
        return;
    // Recorded only after the speech was accepted, so a refused callout is never marked as given
    // and shows no notice.
    m_policy.accepted(*candidate, m_now());
    if (!onNotice)
        return;
    ModuleNotice notice;
    notice.symbol = u"airplane"_s;
    notice.title = candidate->identity;
    notice.detail = candidate->summary();
    notice.kind = QuillmoorEventKind::nudge;
    notice.crown = CrownNotice::ambient;
    //: Callout notice title while the privacy curtain hides the Flights pane.
    notice.curtained = CurtainedNotice{CurtainPane::flights, flightsControllerText("Nearby aircraft")};
    notice.link = candidate->link(m_services.endpoints);
    onNotice(notice);
}

// ---------------------------------------------------------------- self-checks

void FlightsController::setDiagnosticReading(const FlightsReading& reading, const std::optional<FlightsPlace>& place) {
    // Sets the state directly, without updateDemand. The enabled flag follows from the reading's
    // status, so a fixture needs no call to start.
    invalidate();
    setPlace(place);
    m_configured = place.has_value();
    m_enabled = reading.status != FlightsReading::Status::disabled;
    setReading(reading);
}

// An empty function is ignored, which keeps m_now callable at all times.
void FlightsController::setDiagnosticClock(std::function<double()> now) {
    if (now)
        m_now = std::move(now);
}

// ---------------------------------------------------------------- the board request

std::unique_ptr<NetworkCall> FlightsController::fetchBoard(BoundedNetworkReader& reader,
                                                           const ServiceEndpoints& endpoints,
                                                           std::function<void(BoardOutcome)> done,
                                                           BoardLimits limits) {
    auto call = std::make_unique<FlightsBoardCall>();
    if (!ServiceEndpoints::isAcceptable(endpoints.flightsBoard)) {
        // Answers before the call has been returned, so `done` must not count on the caller
        // holding it yet; refresh queues its completion for this reason.
        done(std::unexpected(noBoardHostText()));
        return call;
    }
    QUrl url = endpoints.flightsBoard;
    url.setPath(u"/api/island/board"_s);
    HttpRequest request;
    request.url = url;
    request.bypassCache = true;
    request.timeoutSeconds = 60;

    // The deadline, the network callback and the decode share one `done`. Whichever ends the
    // request first disarms the others, so it runs at most once.
    const auto finished = std::make_shared<std::function<void(BoardOutcome)>>(std::move(done));
    FlightsBoardCall* raw = call.get();
    TimerSource& timers = limits.timers ? *limits.timers : flightsBootTimers();
    std::function<double()> now = limits.now ? limits.now : std::function<double()>(flightsWallClock);
    raw->deadline = timers.after(limits.overallSeconds, [raw, finished] {
        *raw->live = false;
        raw->network.reset();
        raw->deadline.reset();
        (*finished)(std::unexpected(BoundedNetworkReader::timedOutDescription()));
    });
    const std::shared_ptr<bool> live = raw->live;
    raw->network = reader.send(
        request, {{}, FlightsBoard::maximumBytes, limits.idleMilliseconds},
        [raw, live, finished, now](NetworkResult result) {
            // The deadline covers the transfer only. Once a result is here it is disarmed, and a
            // decode that takes longer cannot turn a received board into a time-out.
            raw->deadline.reset();
            if (!result) {
                (*finished)(std::unexpected(result.error().description));
                return;
            }
            // Redirects come back as their own status and are refused like any other.
            if (result->status != 200) {
                (*finished)(std::unexpected(u"HTTP status %1"_s.arg(result->status)));
                return;
            }
            // Taken before the decode is queued, so time spent waiting for the pool does not make
            // the board look newer than it is.
            const double receivedAt = now();
            BackgroundPools::feeds().start([live, finished, receivedAt, body = std::move(result->body)] {
                auto board = FlightsBoard::decode(body, receivedAt);
                BoardOutcome outcome = board ? BoardOutcome(std::move(*board))
                                             : BoardOutcome(std::unexpected(flightsBoardFailureText(board.error())));
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [live, finished, outcome = std::move(outcome)] {
                        // The pool thread only carries the flag along; it is written and read on
                        // the main thread, so a plain bool needs no lock.
                        if (*live)
                            (*finished)(outcome);
                    },
                    Qt::QueuedConnection);
            });
        });
    return call;
}

}  // namespace quillmoor

#include "moc_flights_controller.cpp"
