#pragma once

// The Flights module's controller: the watched area, the current nearby-aircraft
// reading, the area setup with its live-coverage check, the "What’s overhead?" answer
// and the automatic spoken callouts. It reads the flight service's board only while
// something wants live data (the pane on screen, callouts on, or the agent tools on,
// with a confirmed area and the module on) or while an area is checked, and never more
// often than every 20 s. Every asynchronous result carries the generation and request it
// was started for, so a result that arrives after a change of area, a stop or any other
// reset is dropped. Main thread only.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/location/location_controller.h"
#include "app/platform/bounded_network_reader.h"
#include "core/flights/flights_board.h"
#include "core/flights/flights_callout_policy.h"
#include "core/flights/flights_place.h"
#include "core/flights/flights_reading.h"
#include "core/network/service_endpoints.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"
#include "core/today/day_plan_speaker.h"

namespace quillmoor {

// The time-outs of one board request.
struct FlightsBoardLimits {
    int idleMilliseconds = 15'000;  // no byte for this long ends the call
    double overallSeconds = 20;     // the whole call ends by then
    TimerSource* timers = nullptr;  // boot-time timers when empty
    std::function<double()> now;    // the wall clock when empty; stamps the receipt
};

class FlightsController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlightsController)

public:
    static constexpr char placeKey[] = "flightsPlace";
    static constexpr char automaticKey[] = "flightsAutomatic";
    static constexpr double refreshInterval = 20;  // seconds between the starts of two fetches
    static constexpr double locationPoll = 0.25;
    static constexpr double setupExpiryDelay = 0.01;  // after the confirming reading's valid-until
    static constexpr double areaRadiusKm = 5;

    // A board, or why there is none (for the log only: every failure reads alike).
    using BoardOutcome = std::expected<FlightsBoard, QString>;
    // Starts one board request; `done` runs once on the main thread, and never after the
    // returned call has been dropped.
    using BoardFetch = std::function<std::unique_ptr<NetworkCall>(std::function<void(BoardOutcome)> done)>;
    using SpeakerFactory = std::function<std::unique_ptr<DayPlanSpeaker>(const std::optional<QString>& voice)>;

    using BoardLimits = FlightsBoardLimits;

    struct Services {
        BoardFetch fetch;                         // fetchBoard() with an own reader when empty
        ServiceEndpoints endpoints = ServiceEndpoints::defaults();  // the board and the aircraft pages
        TimerSource* timers = nullptr;            // boot-time timers when empty
        std::function<double()> now;              // the wall clock when empty
        DesktopLocationController::Settings location;
        SpeakerFactory speaker;                   // the desktop's speech when empty
    };

    // With the real board, clocks, GeoClue and speech.
    explicit FlightsController(Preferences& defaults, QObject* parent = nullptr);
    FlightsController(Preferences& defaults, Services services, QObject* parent = nullptr);
    ~FlightsController() override;

    // One GET of the board at the flight service's host, capped at FlightsBoard::maximumBytes
    // (declared and read), status exactly 200, decoded off the main thread. Without a
    // usable board host it fails at once without connecting.
    [[nodiscard]] static std::unique_ptr<NetworkCall> fetchBoard(BoundedNetworkReader& reader,
                                                                 const ServiceEndpoints& endpoints,
                                                                 std::function<void(BoardOutcome)> done,
                                                                 BoardLimits limits = {});

    // Observed values (changed() follows each real change).
    const std::optional<FlightsPlace>& place() const { return m_place; }
    const FlightsReading& reading() const { return m_reading; }
    bool checking() const { return m_checking; }
    const QString& setupMessage() const { return m_setupMessage; }
    bool automatic() const { return m_automatic; }
    // Storing a new value ends a running setup.
    void setAutomatic(bool automatic);

    // Not observed.
    bool enabled() const { return m_enabled; }
    bool visible() const { return m_visible; }
    bool mcp() const { return m_mcp; }
    bool configured() const { return m_configured; }
    bool speechActive() const { return m_speechActive; }
    // A board request has started and its completion has not run yet.
    bool fetching() const { return m_inFlight.has_value(); }
    double nextFetch() const { return m_nextFetch; }
    double now() const { return m_now(); }
    const ServiceEndpoints& endpoints() const { return m_services.endpoints; }
    DesktopLocationController& location() { return *m_location; }
    const DesktopLocationController& location() const { return *m_location; }

    void start();
    void stop();
    void setVisible(bool visible);
    void setMCP(bool on);
    // A place and a reading that is live now: only then may the module be turned on.
    bool canEnable() const;

    // Area setup.
    void checkPlace(const FlightsPlace& place);
    void useCurrentLocation();

    // The overhead question; none until asked, then the answer for this moment.
    std::optional<QString> answer() const;
    QString askOverhead(bool speaking);
    // The store's audio rule has turned busy: speech that must give way stops.
    void audioPriorityChanged();

    // Self-checks and renders: a reading and place as given, nothing fetched.
    void setDiagnosticReading(const FlightsReading& reading, const std::optional<FlightsPlace>& place);
    // Self-checks and renders: the clock readings are judged and stamped by from now on, so
    // a fixture reading stays as fresh as it was made however long the check runs.
    void setDiagnosticClock(std::function<double()> now);
    // Self-checks: the host of the aircraft pages, so a build without one still draws
    // aircraft rows. Panes built afterwards link there.
    void setDiagnosticWeb(const QUrl& web) { m_services.endpoints.flightsWeb = web; }

    // Where callout notices go; the module center installs it.
    std::function<void(const ModuleNotice&)> onNotice;
    // Whether speech may not start now (the argument: judging an automatic callout).
    // Busy until the store installs its rule, so nothing is spoken before.
    std::function<bool(bool automatic)> audioBusy = [](bool) { return true; };
    // Replace the desktop speaker when set (self-checks).
    std::function<bool(const QString& text)> speak;
    std::function<void()> stopSpeech;

    // "Live coverage confirmed for Home and its 5 km radius."
    static QString confirmationText(const FlightsPlace& place);
    static QString initialSetupText();
    static QString checkingText();
    static QString expiredText();
    static QString canceledText();
    static QString locationUnavailableText();
    // The board request's failure in a build without a board host.
    static QString noBoardHostText();

Q_SIGNALS:
    void changed();

private:
    struct InFlight {
        quint64 id = 0;
        quint64 generation = 0;
        FlightsPlace place;
        bool cancelled = false;
    };

    bool needed() const { return m_enabled && m_configured && (m_visible || m_automatic || m_mcp); }
    void updateDemand();
    void refresh();
    void completeFetch(quint64 id, const BoardOutcome& outcome);
    void finish(const BoardOutcome& outcome, const FlightsPlace& place);
    void schedule();
    void invalidate();
    void endCheck();
    void scheduleSetupExpiry();
    void pollLocation(quint64 generation);
    void recoverSetup(const QString& message);
    void offerCallout(double at);
    bool deliver(const QString& text);
    void stopSpeaking();
    FlightsReading spokenReading(double at) const;
    std::optional<FlightsPlace> storedPlace() const;

    void setPlace(const std::optional<FlightsPlace>& place);
    void setReading(const FlightsReading& reading);
    void setChecking(bool checking);
    void setSetupMessage(const QString& message);
    void setAnswerRequested(bool requested);

    Preferences& m_defaults;
    Services m_services;
    std::unique_ptr<BoundedNetworkReader> m_ownReader;
    std::unique_ptr<TimerSource> m_ownTimers;
    std::function<double()> m_now;
    std::unique_ptr<DesktopLocationController> m_location;

    std::optional<FlightsPlace> m_place;
    FlightsReading m_reading;
    bool m_checking = false;
    QString m_setupMessage;
    bool m_answerRequested = false;
    bool m_automatic = false;

    std::unique_ptr<DayPlanSpeaker> m_speaker;
    bool m_speechActive = false;
    bool m_enabled = false;
    bool m_visible = false;
    bool m_mcp = false;
    bool m_setup = false;
    bool m_configured = false;
    quint64 m_generation = 1;
    quint64 m_lastRequest = 0;
    std::optional<InFlight> m_inFlight;
    std::unique_ptr<NetworkCall> m_fetchCall;
    std::unique_ptr<TimerSource::Pending> m_locationTask;
    std::unique_ptr<TimerSource::Pending> m_timer;
    std::unique_ptr<TimerSource::Pending> m_setupExpiryTimer;
    FlightsCalloutPolicy m_policy;
    double m_nextFetch;

public:
    // Self-checks move their own clock and then run the refresh pass themselves.
    void diagnosticRefresh() { refresh(); }
    // The reading published at `at` (the agent-state file's form): disabled while off.
    FlightsReading currentReading(double at) const { return spokenReading(at); }
};

}  // namespace quillmoor
