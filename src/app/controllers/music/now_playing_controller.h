#pragma once

// What a media player on this desktop plays (any MPRIS player: Spotify, Rhythmbox, a
// browser…), with play/pause, skip and seek sent to the player whose track is shown.
// Reads happen once when the panel opens and every 5 s while it stays open, on player
// changes while music activity is watched, and after every command; a read or a command
// in flight blocks the other, and changes that arrive meanwhile collapse into one read.
// A change a player announces is read at once after a quiet while, but never sooner than
// `noticeSpacing` after the last read ended: a player that announces hundreds of changes a
// second is read a few times a second, and its last change is always read. Change signals
// are asked of the bus per player, so that one that floods them can be shut out: it is
// not listened to for a while (longer each time it floods again) and every player is read
// on a slow timer meanwhile. Only players' names are watched for new owners, and a name
// that changes hands as fast as a flood is shut out the same way, whoever owns it next. A read asks every player at once, each with its own time-out,
// so one player that never answers cannot hold up another: once it has let a request time
// out, reads stop waiting for it until it answers again. Each time music is turned on a
// new generation starts; an answer of an older one is dropped. A player that refused a
// request, or sent an absurdly large reply, is not asked again until music is turned off
// and on. Players are never started: only names someone owns are read. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include "app/controllers/music/mpris_runner.h"
#include "core/foundation/timer_source.h"
#include "core/music/now_playing_track.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace quillmoor {

// Where the controller meets the desktop; tests give a bus and timers of their own.
struct NowPlayingPlatform {
    // None: the session bus.
    std::optional<QDBusConnection> bus;
    // None: monotonic timers.
    std::shared_ptr<TimerSource> timers;
    int requestTimeoutMs = MusicScriptRunner::defaultTimeoutMs;
};

class NowPlayingController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NowPlayingController)

public:
    static constexpr double pollInterval = 5;
    // Least time from the end of a read to a read that a player's change signal asks for.
    static constexpr double noticeSpacing = 0.25;
    static constexpr double commandWaitStep = 0.1;
    // Longest text kept of a title, artist or album, in characters.
    static constexpr qsizetype maximumText = 1024;
    // Most characters, bytes and items a player's reply may hold in all; a player whose
    // reply holds more is dropped rather than read again every few seconds.
    static constexpr qsizetype maximumReply = 1024 * 1024;
    // Most players read at once, and listened to (the selected one first, then by name).
    static constexpr qsizetype maximumPlayers = 16;
    // A player that sends more than `floodSignals` change signals within `floodWindow`
    // floods: the bus stops sending its signals for `floodHoldShortest`, twice as long at
    // each flood after it up to `floodHoldLongest`, and every player is read each
    // `floodReadInterval` until it is listened to again. One that stays calm for the
    // longest hold starts afresh.
    static constexpr int floodSignals = 64;
    static constexpr double floodWindow = 1;
    static constexpr double floodHoldShortest = 4;
    static constexpr double floodHoldLongest = 64;
    static constexpr double floodReadInterval = 1;

    static inline const QString playerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
    static inline const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    static inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");

    // Answers a read through the callback, at once or later (self-checks decide when).
    using ReadAnswer = std::function<void(std::optional<NowPlayingTrack>)>;
    using ReadOverride = std::function<void(ReadAnswer answer)>;

    using Platform = NowPlayingPlatform;

    // With a read override every read asks it instead of the players, and watching
    // subscribes to nothing (self-checks).
    explicit NowPlayingController(ReadOverride readOverride = {}, Platform platform = {}, QObject* parent = nullptr);
    ~NowPlayingController() override;

    // Turns music on; nothing while on.
    void start();
    // Turns music off and forgets everything.
    void stop();
    bool running() const { return !m_generation.isNull(); }
    // The panel opened or closed: polls only while open.
    void setVisible(bool visible);
    bool visible() const { return m_visible; }
    // Player change signals, wanted while the music activity shows.
    void watch();
    void unwatch();
    bool watching() const { return m_watching; }
    // Whether the change signals of the player at `busName` are listened to now.
    bool listensTo(const QString& busName) const;
    // What the bus has handed the controller so far: owner changes of names and
    // players' change signals (tests count them).
    struct Traffic {
        quint64 ownerChanges = 0;
        quint64 playerSignals = 0;
    };
    const Traffic& traffic() const { return m_traffic; }
    // Asks for a read now.
    void playerChanged();

    void playPause();
    void nextTrack();
    void previousTrack();
    // Seconds; not finite: nothing; negative: 0. Sent to one decimal.
    void seek(double seconds);

    const std::optional<NowPlayingTrack>& track() const { return m_track; }
    // The problem the user should see, if any.
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The bus name of the player whose track is shown.
    const std::optional<QString>& selectedPlayer() const { return m_selected; }

    // Takes a new reading: an equal one changes nothing; a new playing song after the
    // first reading is announced to `onTrackChange`.
    void publish(std::optional<NowPlayingTrack> track);

    // A player's reply turned into a track, by these rules: a non-empty title; texts cut
    // to 1024 characters with U+001F, CR and LF made spaces; artists joined by ", ";
    // times in seconds, negative or not finite 0; progress at most a known duration; a
    // stopped player has none. `source` is the player's desktop entry.
    static std::optional<NowPlayingTrack> decode(const QVariantMap& properties, const QString& source);
    // A reply's value unmarshalled into plain maps, lists and values, or none when it
    // holds more than `maximumReply` or nests deeper than D-Bus allows.
    static std::optional<QVariant> boundedValue(const QVariant& value);
    // "Quillmoor isn’t allowed to control " + name + ". …".
    static QString permissionMessage(const QString& player);
    // The name users know a player by, when it did not say: the first part of its bus
    // name after the prefix, with a capital first letter ("spotify" is Spotify).
    static QString fallbackName(const QString& busName);

    std::function<void(const NowPlayingTrack&)> onTrackChange;
    // Told of every change of the track or the error (views and the crown redraw).
    std::function<void()> onPublish;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void playerSignal(const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct PlayerInfo {
        QString name;    // what users call it
        QString source;  // desktop entry
        QString owner;   // the unique name that last answered for it
        // Its identity was asked of this owner, answered or not: never asked again.
        bool identified = false;
        bool identityOut = false;
        // Its last read went unanswered or was answered late: reads stop waiting for it
        // until it answers in time.
        bool slow = false;
        // A read request to it is out; no second one is sent meanwhile.
        bool asking = false;
        // The request out has taken longer than a healthy player needs.
        bool late = false;
        std::shared_ptr<TimerSource::Pending> lateWait;
    };
    struct Reading {
        QString busName;
        NowPlayingTrack track;
        QDBusObjectPath trackId;
    };
    struct Candidate {
        enum class State : quint8 { unasked, pending, none, paused, playing, failed };
        QString name;
        State state = State::unasked;
        // Answered, and waiting for the player's identity to name its track's source.
        std::optional<QVariantMap> properties;
        std::optional<Reading> reading;
        std::optional<MusicScriptError> error;
    };
    // One read of all candidates at once, each with its own time-out.
    struct PlayerRead {
        QUuid generation;
        QList<Candidate> candidates;
        // Only the selected player was asked: when it plays the others are spared.
        bool held = false;
        bool over = false;
        std::function<void()> done;
    };

    // What the bus sends of one player (by its bus name) while watching: the change
    // signals of its current owner's connection, and its changes of owner. A flood of
    // either shuts the name out, whichever connection owns it.
    struct Listener {
        // The unique name subscribed to, or to subscribe to.
        QString owner;
        bool subscribed = false;
        // Signals heard in the current window.
        int heard = 0;
        std::unique_ptr<TimerSource::Pending> window;
        // Set while it is shut out after a flood.
        std::unique_ptr<TimerSource::Pending> hold;
        // Runs after it was let back in; when it ends calm, the next hold is the shortest.
        std::unique_ptr<TimerSource::Pending> calm;
        double nextHold = floodHoldShortest;
    };

    void poll(const QUuid& generation);
    // Listens to the owners of the players that would be read, save those shut out.
    void listen();
    void subscribe(Listener& listener, bool on);
    // Counts one change signal or change of owner of the player at `name`; true when
    // it floods.
    bool floods(const QString& name, Listener& listener);
    void shutOut(const QString& name);
    void readWhileShutOut();
    // A player announced a change: read now, or once the pause after the last read is over.
    void playerNoticed();
    void pauseAfterRead(const QUuid& generation);
    void refresh(const QUuid& generation, std::function<void()> done = {});
    void readPlayers(const QUuid& generation, std::function<void()> done);
    void askCandidate(const std::shared_ptr<PlayerRead>& read, qsizetype index);
    void askIdentity(const QString& name);
    QDBusPendingCallWatcher* askProperties(const QString& name, const QString& interface);
    void playerAnswered(const QString& name, const QDBusMessage& reply);
    void settleCandidates();
    void evaluate(const std::shared_ptr<PlayerRead>& read);
    void endRead(const std::shared_ptr<PlayerRead>& read, std::optional<Reading> result,
                 std::optional<QString> message);
    void cancelRead();
    // Music turned on: refused, dropped and slow players get another chance.
    void forgetRefusals();
    QString readFailure(const QString& name, const MusicScriptError& error) const;
    void finishRead(const QUuid& generation);
    void performCommand(const QString& method, const QVariantList& arguments);
    void sendCommand(const QUuid& generation, const QString& player, const QString& method,
                     const QVariantList& arguments);
    void endCommand(const QUuid& generation);
    void setError(std::optional<QString> error);
    QString displayName(const QString& busName) const;
    void seedOwners();
    void notify();

    ReadOverride m_readOverride;
    QDBusConnection m_bus;
    std::shared_ptr<TimerSource> m_timers;
    MusicScriptRunner m_scripts;
    std::optional<NowPlayingTrack> m_track;
    std::optional<QString> m_lastError;
    bool m_pendingRefresh = false;
    // The pause after the last read, while watching; a change announced meanwhile waits.
    std::unique_ptr<TimerSource::Pending> m_noticeWait;
    bool m_noticeWaiting = false;
    bool m_polling = false;
    std::unique_ptr<TimerSource::Pending> m_pollWait;
    bool m_commandActive = false;
    std::unique_ptr<TimerSource::Pending> m_commandWait;
    QUuid m_generation;
    QUuid m_refreshingGeneration;
    // The read in flight was started by the polling, so closing the panel cancels it.
    bool m_readByPoll = false;
    std::optional<QString> m_selected;
    QDBusObjectPath m_selectedTrackId;
    QSet<QString> m_denied;
    bool m_watching = false;
    bool m_visible = false;
    bool m_readOnce = false;
    int m_requestTimeoutMs;
    // What is known of each player, by bus name.
    QHash<QString, PlayerInfo> m_players;
    // Players whose replies were absurdly large: not read again until music is turned
    // off and on or their owner changes.
    QSet<QString> m_dropped;
    std::shared_ptr<PlayerRead> m_read;
    // The unique name owning each player's bus name, while watching: change signals
    // count only from these.
    QHash<QString, QString> m_owners;
    std::map<QString, Listener> m_listeners;
    std::unique_ptr<QDBusServiceWatcher> m_nameWatcher;
    Traffic m_traffic;
    std::unique_ptr<TimerSource::Pending> m_shutOutRead;

public:
    // Self-check fixtures show a problem without asking a player; a running app never calls it.
    void setDiagnosticError(std::optional<QString> error) { setError(std::move(error)); }
};

}  // namespace quillmoor
