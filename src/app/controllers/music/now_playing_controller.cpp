/*
 * Follows the desktop's media players over D-Bus and publishes one track: the first playing one,
 * else the first paused one, or an error sentence when neither exists and a player could not be
 * read. A generation id marks one spell of music being on, and reads and commands compare it
 * before publishing, so an answer that outlives its spell shows nothing. Polling and bus signals
 * both end in refresh(), which lists the names, asks the candidates and settles through evaluate()
 * and endRead(). Reads and commands exclude each other through m_refreshingGeneration and
 * m_commandActive. Signals that come too often shut their player out for a while.
 */
#include "app/controllers/music/now_playing_controller.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusServiceWatcher>

#include "app/platform/dbus_call.h"
#include "core/foundation/boot_timer.h"
#include "core/music/track_change.h"

namespace quillmoor {

namespace {

const QString kMprisBusService = QStringLiteral("org.freedesktop.DBus");
const QString kMprisBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kMprisProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The context string is part of the lookup key, so changing it loses the existing translations;
// without a translation the English text itself comes back.
QString nowPlayingText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// A nested D-Bus value arrives still marshalled; plain values pass through.
QVariantMap mprisMap(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    // A value that is no map becomes an empty one, so later lookups yield invalid variants and the
    // readers below fall back to their defaults.
    return value.toMap();
}

// Artists are expected as a list, but a bare string is accepted too and becomes a list of one. A
// value that converts to neither gives an empty list, hence an empty artist.
QStringList mprisStrings(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    if (value.metaType() == QMetaType::fromType<QString>())
        return {value.toString()};
    return value.toStringList();
}

// At most 1024 characters (never splitting a surrogate pair), with the unit separator
// and line breaks made spaces, so a reading stays one line with one identity.
QString mprisText(const QVariant& value) {
    // Only a real string counts: a number sent as a title gives empty text, which decode() takes
    // as no track at all.
    QString text = value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
    if (text.size() > NowPlayingController::maximumText) {
        // With a limit of 1024 the last kept unit has index 1023; if that is the first half of a
        // pair, cut drops to 1023 and the whole pair goes.
        qsizetype cut = NowPlayingController::maximumText;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    // Each character is replaced one for one, so the length limit still holds. The separator has
    // to go because publish() joins title and artist with it to form the track's key.
    for (QChar& character : text) {
        if (character == QChar(0x1F) || character == u'\r' || character == u'\n')
            character = u' ';
    }
    return text;
}

// Microseconds to seconds; a missing, negative or non-finite time is 0.
double mprisSeconds(const QVariant& value) {
    bool ok = false;
    const double micro = value.toDouble(&ok);
    if (!ok || !std::isfinite(micro) || micro < 0)
        return 0;
    return micro / 1'000'000.0;
}

// Kept beside the track because seek() has to send this id back with the new position. It is
// accepted as an object path or as a plain string; any other type gives an empty path.
QDBusObjectPath mprisTrackId(const QVariantMap& properties) {
    const QVariant id = mprisMap(properties.value(QStringLiteral("Metadata"))).value(QStringLiteral("mpris:trackid"));
    if (id.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return id.value<QDBusObjectPath>();
    if (id.metaType() == QMetaType::fromType<QString>())
        return QDBusObjectPath(id.toString());
    return {};
}

// Takes the part up to the next dot, so the prefix followed by vlc.instance42 gives vlc and
// several instances share one short name. The name must already begin with the prefix; the places
// that collect names check that before storing them.
QString mprisSuffix(const QString& busName) {
    return busName.mid(NowPlayingController::playerPrefix.size()).section(u'.', 0, 0);
}

}  // namespace

// Members are initialised in the order they are declared, not in the order written here, and
// m_scripts is built from m_bus, so m_bus has to stay declared before it. Without a bus or timers
// in platform, the session bus and a BootTimerSource are used.
NowPlayingController::NowPlayingController(ReadOverride readOverride, Platform platform, QObject* parent)
    : QObject(parent),
      m_readOverride(std::move(readOverride)),
      m_bus(platform.bus ? *platform.bus : QDBusConnection::sessionBus()),
      m_timers(platform.timers ? std::move(platform.timers) : std::make_shared<BootTimerSource>()),
      m_scripts(m_bus, platform.requestTimeoutMs),
      m_requestTimeoutMs(platform.requestTimeoutMs) {}

// Takes back the bus subscriptions but, unlike stop(), neither notifies nor finishes a read that
// is still out.
NowPlayingController::~NowPlayingController() {
    unwatch();
}

// ---------------------------------------------------------------- rules

std::optional<NowPlayingTrack> NowPlayingController::decode(const QVariantMap& properties, const QString& source) {
    // Only Playing and Paused make a track; Stopped, a missing status or an unknown word all mean
    // that this player has nothing to show, which is no error.
    const QString status = properties.value(QStringLiteral("PlaybackStatus")).toString();
    if (status != QStringLiteral("Playing") && status != QStringLiteral("Paused"))
        return std::nullopt;
    const QVariantMap metadata = mprisMap(properties.value(QStringLiteral("Metadata")));
    NowPlayingTrack track;
    track.title = mprisText(metadata.value(QStringLiteral("xesam:title")));
    if (track.title.isEmpty())
        return std::nullopt;
    // The names are joined before the text is cut, so the limit applies to the whole line of
    // artists and not to each one.
    track.artist = mprisText(QVariant(mprisStrings(metadata.value(QStringLiteral("xesam:artist"))).join(u", ")));
    track.album = mprisText(metadata.value(QStringLiteral("xesam:album")));
    track.isPlaying = status == QStringLiteral("Playing");
    track.duration = mprisSeconds(metadata.value(QStringLiteral("mpris:length")));
    const double position = mprisSeconds(properties.value(QStringLiteral("Position")));
    // A position past the end is held at the end: with a length of 200 s, 205 s becomes 200 s.
    // When the duration is 0, meaning unknown, the position is kept as it is.
    track.progress = track.duration > 0 && position > track.duration ? track.duration : position;
    track.source = source;
    return track;
}

namespace {

// Unmarshals `value` while counting its characters, bytes and items against `left`;
// false once the budget is spent or the nesting is deeper than D-Bus allows.
bool plainValue(const QVariant& value, QVariant& out, qsizetype& left, int depth);

bool plainArgument(const QDBusArgument& argument, QVariant& out, qsizetype& left, int depth) {
    // The depth grows with each level of nesting, in step with plainValue(), as the two call each
    // other. The check stops the recursion before a deeply nested reply can exhaust the stack.
    if (depth > 64)
        return false;
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QVariant key;
            QVariant entry;
            // The key is read with asVariant() and charged like other values; the entry may itself
            // be a container, so it goes back through plainArgument(). Key before entry is the
            // order in which they are marshalled. Returning early leaves the argument inside the
            // map, which is fine only because the whole value is then given up.
            if (!plainValue(argument.asVariant(), key, left, depth + 1) ||
                !plainArgument(argument, entry, left, depth + 1))
                return false;
            argument.endMapEntry();
            map.insert(key.toString(), entry);
        }
        argument.endMap();
        out = map;
        return true;
    }
    // Arrays and structures both become plain lists, so the difference is lost to the caller. The
    // kind is remembered in array because the matching end call is needed after the items, when
    // currentType() no longer describes the container.
    case QDBusArgument::ArrayType:
    case QDBusArgument::StructureType: {
        const bool array = argument.currentType() == QDBusArgument::ArrayType;
        if (array)
            argument.beginArray();
        else
            argument.beginStructure();
        QVariantList list;
        while (!argument.atEnd()) {
            QVariant item;
            if (!plainArgument(argument, item, left, depth + 1))
                return false;
            list.append(item);
        }
        if (array)
            argument.endArray();
        else
            argument.endStructure();
        out = list;
        return true;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        // asVariant() also moves the argument on to the next element, which is what lets the loops
        // above reach atEnd().
        return plainValue(argument.asVariant(), out, left, depth + 1);
    default:
        return false;
    }
}

// Shares one budget across the whole tree: left is passed by reference and only goes down. Each
// value passing through costs one unit plus its size, so the string abc costs 1 + 3 = 4, and a
// long array of small numbers uses up the budget as well.
bool plainValue(const QVariant& value, QVariant& out, qsizetype& left, int depth) {
    if (depth > 64 || --left < 0)
        return false;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return plainArgument(value.value<QDBusArgument>(), out, left, depth);
    // A variant is only a wrapper, so its content is taken out and checked in turn; the content
    // may be a marshalled container again.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant(), out, left, depth + 1);
    if (value.metaType() == QMetaType::fromType<QString>()) {
        left -= value.toString().size();
    } else if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        left -= value.toByteArray().size();
    } else if (value.metaType() == QMetaType::fromType<QStringList>()) {
        // Each string costs its length plus one, so a list of many empty strings is still charged.
        // The list ab, c costs 1 for itself, then 3 and 2, which makes 6.
        for (const QString& text : value.toStringList())
            left -= text.size() + 1;
    } else if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map;
        const QVariantMap given = value.toMap();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            QVariant entry;
            // Keys are charged here since they do not pass through plainValue(). If this takes
            // left below zero, the call for the entry fails at once.
            left -= it.key().size();
            if (!plainValue(it.value(), entry, left, depth + 1))
                return false;
            map.insert(it.key(), entry);
        }
        out = map;
        return left >= 0;
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            QVariant entry;
            if (!plainValue(item, entry, left, depth + 1))
                return false;
            list.append(entry);
        }
        out = list;
        return left >= 0;
    }
    // Strings, numbers and other plain types are handed on as they came. The test is needed here
    // because the size was subtracted after the check at the top, so a single long string is
    // caught only now.
    out = value;
    return left >= 0;
}

}  // namespace

// Gives either the complete value with its containers unpacked or nothing, never a shortened one.
// Callers can therefore use toMap() on the result without meeting an argument that is still
// marshalled, and must decide themselves what an oversized reply means.
std::optional<QVariant> NowPlayingController::boundedValue(const QVariant& value) {
    qsizetype left = maximumReply;
    QVariant out;
    if (!plainValue(value, out, left, 0))
        return std::nullopt;
    return out;
}

QString NowPlayingController::permissionMessage(const QString& player) {
    //: Music error when a player refuses the app's requests; the player's name follows the first part.
    return nowPlayingText("Quillmoor isn’t allowed to control ") + player +
           nowPlayingText(". Check the player’s permissions, then enable music again.");
}

QString NowPlayingController::fallbackName(const QString& busName) {
    // "spotify" is Spotify; any other name reads with a capital first letter.
    QString suffix = mprisSuffix(busName);
    // The test keeps a name with nothing after the prefix from being indexed at 0; it then reads
    // as an empty name.
    if (!suffix.isEmpty())
        suffix[0] = suffix.at(0).toUpper();
    return suffix;
}

// Uses the name the player gave for itself once askIdentity() has stored one, and until then the
// name made from the bus name, so error sentences can be built before the identity is known.
QString NowPlayingController::displayName(const QString& busName) const {
    const auto known = m_players.constFind(busName);
    return known != m_players.constEnd() && !known->name.isEmpty() ? known->name : fallbackName(busName);
}

// ---------------------------------------------------------------- switching

void NowPlayingController::start() {
    // A generation that is set means music is on already, whether through here or through watch().
    // In the second case this returns without starting the polling, which setVisible(true) can
    // still begin.
    if (!m_generation.isNull())
        return;
    m_generation = QUuid::createUuid();
    forgetRefusals();
    setError(std::nullopt);
    poll(m_generation);
}

// The generation is cleared first, so callbacks run by the steps below already see music as off
// and publish nothing. The old id is kept in a local because the runner needs it at the end to
// cancel its request.
void NowPlayingController::stop() {
    const QUuid old = m_generation;
    m_generation = QUuid();
    m_pendingRefresh = false;
    m_polling = false;
    m_pollWait.reset();
    m_commandActive = false;
    m_commandWait.reset();
    unwatch();
    m_readOnce = false;
    // Noted before the two are cleared, so that listeners are told only when something visible
    // goes away.
    const bool had = m_track.has_value() || m_lastError.has_value();
    m_track.reset();
    m_selected.reset();
    m_selectedTrackId = {};
    m_lastError.reset();
    if (had)
        notify();
    // Comes after the state is cleared: it runs the read's done callback, which releases
    // m_refreshingGeneration. The runner is stopped as well because a read still waiting for its
    // list of names has no PlayerRead yet.
    cancelRead();
    if (!old.isNull())
        m_scripts.stop(old);
}

// Gives refused, dropped and slow players a fresh chance. It runs when a new generation begins, so
// turning music off and on is what makes the app ask a refusing player again.
void NowPlayingController::forgetRefusals() {
    m_denied.clear();
    m_dropped.clear();
    for (PlayerInfo& info : m_players)
        info.slow = false;
}

void NowPlayingController::setVisible(bool visible) {
    m_visible = visible;
    if (m_generation.isNull())
        return;
    if (visible) {
        // Polling that already runs is left alone, so showing the panel twice does not restart its
        // interval.
        if (!m_polling)
            poll(m_generation);
        return;
    }
    m_polling = false;
    m_pollWait.reset();
    // Closing the panel ends the read the polling started.
    if (m_readByPoll && !m_refreshingGeneration.isNull()) {
        // Two steps because a read has two phases: the runner holds the request for the list of
        // names, while cancelRead() ends a read that is already waiting for players. A read begun
        // by a change signal has m_readByPoll false and goes on.
        m_scripts.stop(m_refreshingGeneration);
        cancelRead();
    }
}

// One round is a queued read followed by a wait of pollInterval that begins when the read is done,
// so slow reads stretch the cycle instead of piling up. Each step checks m_polling and the
// generation again, because either may have changed while it waited.
void NowPlayingController::poll(const QUuid& generation) {
    m_polling = true;
    QPointer<NowPlayingController> self(this);
    // Queued, so a setVisible(false) in the same turn cancels it before any read.
    m_pollWait = m_timers->after(0, [self, generation] {
        if (!self || !self->m_polling || self->m_generation != generation)
            return;
        // Taken before refresh(), which returns at once when a read or command is active. Without
        // it, a read begun by someone else would be marked as the poll's own and be ended when the
        // panel closes.
        const bool idle = self->m_refreshingGeneration.isNull() && !self->m_commandActive;
        self->refresh(generation, [self, generation] {
            if (!self || !self->m_polling || self->m_generation != generation)
                return;
            self->m_pollWait = self->m_timers->after(pollInterval, [self, generation] {
                if (self && self->m_polling && self->m_generation == generation) {
                    self->m_polling = false;
                    self->poll(generation);
                }
            });
        });
        // Set after the call because refresh() clears the flag when it begins. If the read
        // finished within the call, m_refreshingGeneration is empty again and nothing is marked.
        if (idle && self && self->m_refreshingGeneration == generation)
            self->m_readByPoll = true;
    });
}

void NowPlayingController::watch() {
    // Turns music on if it was off, as start() does but without polling: from here on, reads are
    // prompted by signals.
    if (m_generation.isNull()) {
        m_generation = QUuid::createUuid();
        forgetRefusals();
        setError(std::nullopt);
    }
    // With a read override there is no bus to listen to, so a call only asks for one read and
    // m_watching stays false.
    if (m_readOverride) {
        playerChanged();
        return;
    }
    if (m_watching)
        return;
    m_watching = true;
    // Only players' names: the bus itself keeps every other name's changes to itself
    // (arg0namespace), so programs that open and close connections cost nothing here.
    m_nameWatcher = std::make_unique<QDBusServiceWatcher>(rootInterface + u'*', m_bus,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_nameWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NowPlayingController::nameOwnerChanged);
    // Change signals are asked for per player once its owner is known (listen()).
    seedOwners();
    playerChanged();
}

// The notice state is cleared even when nothing is watched. Subscriptions are taken back before
// the listeners are cleared, since the owner needed for disconnecting is stored in them; clearing
// them also drops their hold, calm and window timers.
void NowPlayingController::unwatch() {
    m_pendingRefresh = false;
    m_noticeWaiting = false;
    m_noticeWait.reset();
    if (!m_watching)
        return;
    m_watching = false;
    for (auto& [name, listener] : m_listeners)
        subscribe(listener, false);
    m_listeners.clear();
    m_shutOutRead.reset();
    m_nameWatcher.reset();
    m_owners.clear();
}

// True only while the subscription belongs to the present owner. After a change of hands it is
// false until listen() has moved the subscription over.
bool NowPlayingController::listensTo(const QString& busName) const {
    const auto listener = m_listeners.find(busName);
    return listener != m_listeners.end() && listener->second.subscribed &&
           listener->second.owner == m_owners.value(busName);
}

// Brings the subscriptions in line with m_owners and may be called at any time; when nothing
// changed it does nothing. The names are sorted so that the cut to maximumPlayers picks the same
// ones each time, with the selected player put first so that it is never the one cut off.
void NowPlayingController::listen() {
    if (!m_watching)
        return;
    QStringList names = m_owners.keys();
    names.sort();
    if (m_selected && names.removeOne(*m_selected))
        names.prepend(*m_selected);
    if (names.size() > maximumPlayers)
        names.resize(maximumPlayers);
    const QSet<QString> wanted(names.cbegin(), names.cend());
    for (auto listener = m_listeners.begin(); listener != m_listeners.end();) {
        if (wanted.contains(listener->first)) {
            ++listener;
            continue;
        }
        subscribe(listener->second, false);
        // A name shut out stays shut out while its owner comes and goes, unless names
        // pile up past any real desktop's players.
        const bool remembered = listener->second.hold || listener->second.calm || listener->second.window;
        if (remembered && m_listeners.size() <= std::size_t(4 * maximumPlayers))
            ++listener;
        else
            listener = m_listeners.erase(listener);
    }
    for (const QString& name : std::as_const(names)) {
        Listener& listener = m_listeners[name];
        const QString owner = m_owners.value(name);
        // The old subscription is removed before the owner is overwritten, because subscribe()
        // disconnects by the stored owner and would otherwise leave the old one in place.
        if (listener.owner != owner) {
            subscribe(listener, false);
            listener.owner = owner;
        }
        // A player being held is skipped, but its new owner has been stored above, so the call
        // made when the hold ends subscribes to the right one.
        if (!listener.hold && !listener.subscribed)
            subscribe(listener, true);
    }
}

// Asked of the bus by the owner's unique name, so the bus itself sends nothing of a
// player that is not listened to, and nothing of anyone else on the same path.
void NowPlayingController::subscribe(Listener& listener, bool on) {
    if (on == listener.subscribed)
        return;
    if (on) {
        if (listener.owner.isEmpty())
            return;
        // The result of connect() is stored, so a failed attempt leaves subscribed false and the
        // next listen() tries again.
        listener.subscribed = m_bus.connect(listener.owner, playerPath, kMprisProperties,
                                            QStringLiteral("PropertiesChanged"), this, SLOT(playerSignal(QDBusMessage)));
        return;
    }
    m_bus.disconnect(listener.owner, playerPath, kMprisProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(playerSignal(QDBusMessage)));
    listener.subscribed = false;
}

// Counts within a window that opens at the first signal and is not moved by later ones. The signal
// after the first floodSignals in the same window gives true; once the window has closed, the next
// signal starts again from zero.
bool NowPlayingController::floods(const QString& name, Listener& listener) {
    if (!listener.window) {
        listener.heard = 0;
        listener.window = m_timers->after(floodWindow, [this, name] {
            if (const auto counting = m_listeners.find(name); counting != m_listeners.end())
                counting->second.window.reset();
        });
    }
    return ++listener.heard > floodSignals;
}

// Stops listening to a player for a hold that doubles each time, up to floodHoldLongest: a hold of
// h is followed by 2h and then 4h. When it ends, a calm period begins, and only if that passes
// without another flood does the hold return to floodHoldShortest. A flood during the calm period
// cancels it and so keeps the longer hold.
void NowPlayingController::shutOut(const QString& name) {
    const auto found = m_listeners.find(name);
    if (found == m_listeners.end())
        return;
    Listener& listener = found->second;
    subscribe(listener, false);
    listener.heard = 0;
    listener.window.reset();
    listener.calm.reset();
    const double hold = listener.nextHold;
    listener.nextHold = std::min(hold * 2, floodHoldLongest);
    listener.hold = m_timers->after(hold, [this, name] {
        const auto held = m_listeners.find(name);
        if (held == m_listeners.end())
            return;
        held->second.hold.reset();
        held->second.calm = m_timers->after(floodHoldLongest, [this, name] {
            if (const auto calm = m_listeners.find(name); calm != m_listeners.end()) {
                calm->second.nextHold = floodHoldShortest;
                calm->second.calm.reset();
            }
        });
        listen();
    });
    readWhileShutOut();
    // What it announced is still read.
    playerNoticed();
}

// One timer serves all held players: it asks for a read at each floodReadInterval and renews
// itself until no listener is held. Without it, changes by a shut out player would go unseen, as
// its signals are no longer received.
void NowPlayingController::readWhileShutOut() {
    if (m_shutOutRead)
        return;
    m_shutOutRead = m_timers->after(floodReadInterval, [this] {
        m_shutOutRead.reset();
        const bool any = std::any_of(m_listeners.cbegin(), m_listeners.cend(),
                                     [](const auto& listener) { return bool(listener.second.hold); });
        if (!any)
            return;
        playerNoticed();
        readWhileShutOut();
    });
}

// Learns who owns the players that were there before the watch began, as the name watcher reports
// only later changes. These requests bypass m_scripts, which carries one request at a time and
// would answer busy during a read.
void NowPlayingController::seedOwners() {
    QPointer<NowPlayingController> self(this);
    const QDBusMessage list =
        QDBusMessage::createMethodCall(kMprisBusService, kMprisBusPath, kMprisBusService, QStringLiteral("ListNames"));
    auto* watcher =
        new QDBusPendingCallWatcher(DBusCall::send(m_bus, list, MusicScriptRunner::defaultTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (!self || !self->m_watching || done->isError())
            return;
        for (const QString& name : done->reply().arguments().value(0).toStringList()) {
            if (!name.startsWith(playerPrefix))
                continue;
            QDBusMessage owner = QDBusMessage::createMethodCall(kMprisBusService, kMprisBusPath, kMprisBusService,
                                                               QStringLiteral("GetNameOwner"));
            owner << name;
            auto* ask = new QDBusPendingCallWatcher(
                DBusCall::send(self->m_bus, owner, MusicScriptRunner::defaultTimeoutMs), self);
            connect(ask, &QDBusPendingCallWatcher::finished, self, [self, name](QDBusPendingCallWatcher* found) {
                found->deleteLater();
                if (!self || !self->m_watching || found->isError())
                    return;
                const QString unique = found->reply().arguments().value(0).toString();
                // A change signal may already have said otherwise.
                if (!unique.isEmpty() && !self->m_owners.contains(name)) {
                    // Each owner is listened to as soon as it is known, so one slow or failed
                    // answer does not delay the others.
                    self->m_owners.insert(name, unique);
                    self->listen();
                }
            });
        }
    });
}

void NowPlayingController::nameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    ++m_traffic.ownerChanges;
    if (!m_watching || !name.startsWith(playerPrefix))
        return;
    // A new owner is a new player: asked who it is, waited for and read again.
    if (const auto known = m_players.find(name); known != m_players.end()) {
        // The owner is cleared so that the next reply is not compared with the previous process. A
        // refusal in m_denied is deliberately left: it outlasts a restart of the player, while
        // m_dropped is lifted just below.
        known->identified = false;
        known->slow = false;
        known->owner.clear();
    }
    m_dropped.remove(name);
    if (newOwner.isEmpty())
        m_owners.remove(name);
    else
        m_owners.insert(name, newOwner);
    // A name that keeps changing hands floods as change signals do, and stays shut out
    // whoever owns it: the slow reads see what it plays meanwhile.
    const auto found = m_listeners.find(name);
    if (found != m_listeners.end()) {
        // Nothing is subscribed or read now, but m_owners is already up to date, so listen() finds
        // the new owner when the hold ends.
        if (found->second.hold)
            return;
        if (floods(name, found->second)) {
            shutOut(name);
            return;
        }
    }
    listen();
    playerNoticed();
}

// Signals arrive under the sender's unique name, so the player is found by its owner and not by
// its bus name. Each one counts towards the flood limit before its content is looked at, so
// changes of other interfaces count too, though only those of playerInterface lead to a read.
void NowPlayingController::playerSignal(const QDBusMessage& message) {
    ++m_traffic.playerSignals;
    // Only players' owners are listened to; what one that was shut out sent before the bus
    // heard of it is dropped here.
    const QString sender = message.service();
    const auto found = std::find_if(m_listeners.begin(), m_listeners.end(), [&](const auto& listener) {
        return listener.second.subscribed && listener.second.owner == sender;
    });
    if (!m_watching || found == m_listeners.end())
        return;
    if (floods(found->first, found->second)) {
        shutOut(found->first);
        return;
    }
    if (message.arguments().value(0).toString() == playerInterface)
        playerNoticed();
}

void NowPlayingController::playerNoticed() {
    if (m_generation.isNull())
        return;
    // Notices during a read, a command or the pause after a read only set a flag, so a hundred of
    // them lead to one more read. The timer in pauseAfterRead() takes the flag and starts that
    // read.
    if (m_noticeWait || !m_refreshingGeneration.isNull() || m_commandActive) {
        m_noticeWaiting = true;
        return;
    }
    playerChanged();
}

void NowPlayingController::pauseAfterRead(const QUuid& generation) {
    QPointer<NowPlayingController> self(this);
    m_noticeWait = m_timers->after(noticeSpacing, [self, generation] {
        if (!self)
            return;
        self->m_noticeWait.reset();
        // The exchange clears the flag as it is tested, so a notice that arrives during the next
        // read is recorded anew and not lost.
        if (self->m_generation == generation && std::exchange(self->m_noticeWaiting, false))
            self->playerChanged();
    });
}

void NowPlayingController::playerChanged() {
    if (m_generation.isNull())
        return;
    // Remembered rather than dropped: finishRead() makes up for it after a read, and after a
    // command endCommand() reads anyway.
    if (!m_refreshingGeneration.isNull() || m_commandActive) {
        m_pendingRefresh = true;
        return;
    }
    QPointer<NowPlayingController> self(this);
    const QUuid generation = m_generation;
    // Queued so that the read never starts inside the caller, which may be in the middle of
    // finishing another one. The generation is captured now, so music turned off before the call
    // runs makes it do nothing.
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (self)
                self->refresh(generation);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- reading

void NowPlayingController::refresh(const QUuid& generation, std::function<void()> done) {
    // A caller with a done callback is the poll, which is answered at once and tries again after
    // its interval; callers without one have nothing to repeat them, so their wish is kept in
    // m_pendingRefresh.
    if (m_generation != generation || !m_refreshingGeneration.isNull() || m_commandActive) {
        // A change notice queued before a read began is read after that read, not lost.
        if (m_generation == generation && !done)
            m_pendingRefresh = true;
        if (done)
            done();
        return;
    }
    m_refreshingGeneration = generation;
    m_readByPoll = false;
    // Clears the read's marker before passing on to done, so the poll's continuation finds the
    // controller idle again. Each way out of a read must end here, or m_refreshingGeneration would
    // stay set and block later reads and commands.
    auto finish = [self = QPointer<NowPlayingController>(this), generation, done = std::move(done)] {
        if (self)
            self->finishRead(generation);
        if (done)
            done();
    };
    if (m_readOverride) {
        // A read the controller stopped waiting for (music turned off) publishes nothing.
        m_readOverride([self = QPointer<NowPlayingController>(this), generation,
                        finish = std::move(finish)](std::optional<NowPlayingTrack> track) {
            if (self && self->m_generation == generation)
                self->publish(std::move(track));
            finish();
        });
        return;
    }
    readPlayers(generation, std::move(finish));
}

void NowPlayingController::finishRead(const QUuid& generation) {
    // Compared before clearing, so that the end of an old read cannot release a newer one.
    // Clearing has to come first in this method: playerChanged() below would otherwise see a read
    // still running and only set the flag again.
    if (m_refreshingGeneration == generation) {
        m_refreshingGeneration = QUuid();
        m_readByPoll = false;
    }
    if (m_generation == generation && m_watching)
        pauseAfterRead(generation);
    if (m_generation == generation && m_pendingRefresh && !m_commandActive) {
        m_pendingRefresh = false;
        playerChanged();
    }
}

void NowPlayingController::readPlayers(const QUuid& generation, std::function<void()> done) {
    QPointer<NowPlayingController> self(this);
    const QDBusMessage list =
        QDBusMessage::createMethodCall(kMprisBusService, kMprisBusPath, kMprisBusService, QStringLiteral("ListNames"));
    m_scripts.run(list, generation, [self, generation, done](std::expected<QDBusMessage, MusicScriptError> answer) {
        // A cancelled or outdated list publishes nothing, yet done still runs so that the read's
        // marker is released. Another failure goes on with an empty list of names and so ends as
        // no track and no error.
        if (!self || self->m_generation != generation ||
            (!answer && answer.error().kind() == MusicScriptError::Kind::cancelled)) {
            done();
            return;
        }
        auto read = std::make_shared<PlayerRead>();
        read->generation = generation;
        read->done = done;
        // Without a bus there is no player to show.
        QStringList names;
        if (answer) {
            for (const QString& name : answer->arguments().value(0).toStringList()) {
                if (name.startsWith(playerPrefix))
                    names << name;
            }
        }
        // The order fixed here decides between players in the same state, so the selected one
        // stays chosen while it still qualifies.
        names.sort();
        if (self->m_selected && names.removeOne(*self->m_selected))
            names.prepend(*self->m_selected);
        if (names.size() > maximumPlayers)
            names.resize(maximumPlayers);
        for (const QString& name : std::as_const(names))
            read->candidates.append(Candidate{name, Candidate::State::unasked, {}, {}, {}});
        self->m_read = read;
        // The selected player that answers in time is asked alone first: when it still
        // plays, the others are not read at all.
        const bool selectedFirst = self->m_selected && !names.isEmpty() && names.constFirst() == *self->m_selected &&
                                   !self->m_players.value(names.constFirst()).slow;
        if (selectedFirst) {
            read->held = true;
            self->askCandidate(read, 0);
        } else {
            for (qsizetype i = 0; i < read->candidates.size(); ++i)
                self->askCandidate(read, i);
        }
        // Needed for reads that no answer would finish: no players at all, or only ones that were
        // failed without being asked or are known to be slow.
        self->evaluate(read);
    });
}

QString NowPlayingController::readFailure(const QString& name, const MusicScriptError& error) const {
    if (error.kind() == MusicScriptError::Kind::automationDenied)
        return permissionMessage(displayName(name));
    //: Music error when a player could not be read; the player's name and the reason follow.
    return nowPlayingText("Could not read ") + displayName(name) + QStringLiteral(": ") + error.description();
}

void NowPlayingController::askCandidate(const std::shared_ptr<PlayerRead>& read, qsizetype index) {
    Candidate& candidate = read->candidates[index];
    const QString name = candidate.name;
    // Failed at once and without a request: a refusal lasts for the rest of the generation, an
    // oversized reply until the name changes owner or music is turned on anew.
    if (m_denied.contains(name)) {
        candidate.state = Candidate::State::failed;
        candidate.error = MusicScriptError::of(MusicScriptError::Kind::automationDenied);
        return;
    }
    if (m_dropped.contains(name)) {
        candidate.state = Candidate::State::failed;
        candidate.error = MusicScriptError::of(MusicScriptError::Kind::outputLimit);
        return;
    }
    candidate.state = Candidate::State::pending;
    PlayerInfo& info = m_players[name];
    if (!info.identified && !info.identityOut)
        askIdentity(name);
    // The request an earlier read left out still counts; a second one would only queue.
    if (info.asking)
        return;
    info.asking = true;
    info.late = false;
    // A player that answers just inside the time-out would otherwise hold up every read.
    info.lateWait = m_timers->after(m_requestTimeoutMs / 4000.0, [this, name] {
        if (const auto known = m_players.find(name); known != m_players.end() && known->asking)
            known->late = true;
    });
    auto* watcher = askProperties(name, playerInterface);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        playerAnswered(name, done->reply());
    });
}

// All properties of one of the player's interfaces, never starting a player that is gone.
QDBusPendingCallWatcher* NowPlayingController::askProperties(const QString& name, const QString& interface) {
    QDBusMessage call = QDBusMessage::createMethodCall(name, playerPath, kMprisProperties, QStringLiteral("GetAll"));
    call << interface;
    call.setAutoStartService(false);
    // The watcher is a child of the controller and goes with it; while the controller lives, the
    // finished handlers delete it themselves.
    return new QDBusPendingCallWatcher(DBusCall::send(m_bus, call, m_requestTimeoutMs), this);
}

void NowPlayingController::askIdentity(const QString& name) {
    // Marks the request as out so that no second one is sent meanwhile. Candidates whose
    // properties have arrived wait for this answer, since the track's source is taken from it.
    m_players[name].identityOut = true;
    auto* watcher = askProperties(name, rootInterface);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const auto known = m_players.find(name);
        if (known == m_players.end() || !known->identityOut)
            return;
        PlayerInfo& info = *known;
        info.identityOut = false;
        // Asked once per owner: a player that does not say goes by its bus name.
        info.identified = true;
        // Set before the reply is looked at, so an error, an oversized reply or an empty field
        // leaves usable names. Text is trimmed first, so a name made of spaces counts as empty.
        info.name = fallbackName(name);
        info.source = mprisSuffix(name);
        const QDBusMessage reply = done->reply();
        if (reply.type() == QDBusMessage::ReplyMessage) {
            info.owner = reply.service();
            const QVariantMap root = boundedValue(reply.arguments().value(0)).value_or(QVariant()).toMap();
            if (const QString said = mprisText(root.value(QStringLiteral("Identity"))).trimmed(); !said.isEmpty())
                info.name = said;
            if (const QString entry = mprisText(root.value(QStringLiteral("DesktopEntry"))).trimmed(); !entry.isEmpty())
                info.source = entry;
        }
        settleCandidates();
    });
}

// Updates what is known of the player first and the open read second, because an answer may arrive
// after its read has ended. A refusal, a time-out or an oversized reply is remembered in either
// case and shapes the next read.
void NowPlayingController::playerAnswered(const QString& name, const QDBusMessage& reply) {
    const auto known = m_players.find(name);
    if (known == m_players.end() || !known->asking)
        return;
    PlayerInfo& info = *known;
    info.asking = false;
    info.lateWait.reset();
    const bool wasSlow = info.slow;
    std::optional<QVariantMap> properties;
    std::optional<MusicScriptError> error;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = MusicScriptRunner::errorOf(reply);
        info.slow = error->kind() == MusicScriptError::Kind::timedOut;
        // A refusal counts against the player even when its read is over.
        if (error->kind() == MusicScriptError::Kind::automationDenied)
            m_denied.insert(name);
    } else {
        info.slow = info.late;
        // Another process owns the name now: its identity is asked again.
        if (!info.owner.isEmpty() && reply.service() != info.owner && !info.identityOut)
            info.identified = false;
        info.owner = reply.service();
        if (const std::optional<QVariant> value = boundedValue(reply.arguments().value(0))) {
            properties = value->toMap();
        } else {
            m_dropped.insert(name);
            error = MusicScriptError::of(MusicScriptError::Kind::outputLimit);
        }
    }
    const std::shared_ptr<PlayerRead> read = m_read;
    Candidate* candidate = nullptr;
    // The answer may belong to a request sent for an earlier read, since a pending request is
    // reused; it goes to whichever read is open now and still waits for this name.
    if (read && !read->over && m_generation == read->generation) {
        for (Candidate& c : read->candidates) {
            if (c.name == name && c.state == Candidate::State::pending)
                candidate = &c;
        }
    }
    if (!candidate) {
        // A player the last read stopped waiting for is back: read again to consider it.
        if (wasSlow && !info.slow && properties)
            playerChanged();
        return;
    }
    if (error) {
        candidate->state = Candidate::State::failed;
        candidate->error = error;
    } else {
        candidate->properties = std::move(properties);
        if (!info.identified && !info.identityOut)
            askIdentity(name);
    }
    settleCandidates();
}

// Joins the two answers a candidate needs, its properties and the player's identity, which may
// arrive in either order; both handlers call this and whichever comes last completes the
// candidate.
void NowPlayingController::settleCandidates() {
    const std::shared_ptr<PlayerRead> read = m_read;
    if (!read || read->over)
        return;
    for (Candidate& candidate : read->candidates) {
        if (candidate.state != Candidate::State::pending || !candidate.properties)
            continue;
        const PlayerInfo info = m_players.value(candidate.name);
        if (!info.identified)
            continue;
        // The exchange empties the field, so a candidate's properties are decoded once however
        // often this method runs.
        const QVariantMap properties = *std::exchange(candidate.properties, std::nullopt);
        const std::optional<NowPlayingTrack> track = decode(properties, info.source);
        if (!track) {
            candidate.state = Candidate::State::none;
            continue;
        }
        candidate.reading = Reading{candidate.name, *track, mprisTrackId(properties)};
        candidate.state = track->isPlaying ? Candidate::State::playing : Candidate::State::paused;
    }
    evaluate(read);
}

// Called after each answer, it either ends the read or returns to wait for more. With A paused, B
// pending and C playing it waits at B; if B turns out to have nothing, C is chosen, and A would
// win only if C were not playing.
void NowPlayingController::evaluate(const std::shared_ptr<PlayerRead>& read) {
    if (read->over)
        return;
    if (m_generation != read->generation) {
        endRead(read, std::nullopt, std::nullopt);
        return;
    }
    if (read->held) {
        const Candidate& first = read->candidates.constFirst();
        if (first.state == Candidate::State::pending)
            return;
        // The selected player is not playing, so the others are asked after all. If it is playing,
        // held stays set and the loop below ends the read at the first candidate, before it
        // reaches those never asked.
        if (first.state != Candidate::State::playing) {
            read->held = false;
            for (qsizetype i = 1; i < read->candidates.size(); ++i)
                askCandidate(read, i);
        }
    }
    // A playing player wins over a paused one; within each, candidate order decides.
    std::optional<Reading> paused;
    std::optional<QString> message;
    for (const Candidate& candidate : std::as_const(read->candidates)) {
        switch (candidate.state) {
        case Candidate::State::unasked:
        case Candidate::State::pending:
            // An unanswered candidate stops the search even when a later one is already playing,
            // so the result follows the order of the list and not the speed of the answers. A slow
            // one is passed over.
            if (!m_players.value(candidate.name).slow)
                return;
            // Not waited for: it stays unanswered as it did last time.
            message = readFailure(candidate.name, MusicScriptError::of(MusicScriptError::Kind::timedOut));
            break;
        case Candidate::State::playing:
            endRead(read, candidate.reading, std::nullopt);
            return;
        case Candidate::State::paused:
            if (!paused)
                paused = candidate.reading;
            break;
        case Candidate::State::none:
            break;
        case Candidate::State::failed:
            message = readFailure(candidate.name, *candidate.error);
            break;
        }
    }
    // With several failures the last one in the list gives the sentence, and a paused track hides
    // it altogether.
    endRead(read, paused, paused ? std::nullopt : message);
}

void NowPlayingController::endRead(const std::shared_ptr<PlayerRead>& read, std::optional<Reading> result,
                                   std::optional<QString> message) {
    // Set first, because publishing runs callbacks that may lead back here, and evaluate() and
    // settleCandidates() ignore a read that is over.
    read->over = true;
    if (m_read == read)
        m_read.reset();
    if (m_generation == read->generation) {
        const std::optional<QString> selected = std::exchange(
            m_selected, result ? std::optional<QString>(result->busName) : std::nullopt);
        // The selected player is listened to first.
        if (selected != m_selected)
            listen();
        // Stored before publish(), so a listener that seeks from its callback sends the id of the
        // track it was just shown.
        m_selectedTrackId = result ? result->trackId : QDBusObjectPath();
        publish(result ? std::optional<NowPlayingTrack>(result->track) : std::nullopt);
        setError(result ? std::nullopt : message);
    }
    if (read->done)
        std::exchange(read->done, {})();
}

// Ends the open read without publishing; answers still on their way update only what is known of
// the players. The pointer is taken out first, so a callback that comes back here finds nothing to
// cancel.
void NowPlayingController::cancelRead() {
    const std::shared_ptr<PlayerRead> read = std::exchange(m_read, nullptr);
    if (!read || read->over)
        return;
    read->over = true;
    if (read->done)
        std::exchange(read->done, {})();
}

// ---------------------------------------------------------------- publishing

void NowPlayingController::publish(std::optional<NowPlayingTrack> track) {
    // The new track is in place before the callbacks run, so they see the current state when they
    // ask for it.
    const std::optional<NowPlayingTrack> previous = std::move(m_track);
    m_track = std::move(track);
    // The first reading after music is turned on is never announced, as it shows what was playing
    // already and not a change.
    if (m_readOnce && m_track) {
        const auto key = [](const NowPlayingTrack& t) -> QString { return t.title + QChar(0x1F) + t.artist; };
        const std::optional<QString> previousKey = previous ? std::optional<QString>(key(*previous)) : std::nullopt;
        if (TrackChange::announces(previousKey, key(*m_track), m_track->isPlaying) && onTrackChange)
            onTrackChange(*m_track);
    }
    m_readOnce = true;
    // An unchanged reading notifies nobody, which keeps repeated polls of the same state quiet.
    if (previous != m_track)
        notify();
}

void NowPlayingController::setError(std::optional<QString> error) {
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    notify();
}

// The callback runs before the signal, so what it updates is ready when the signal's receivers
// run.
void NowPlayingController::notify() {
    if (onPublish)
        onPublish();
    Q_EMIT changed();
}

// ---------------------------------------------------------------- commands

void NowPlayingController::playPause() {
    performCommand(QStringLiteral("PlayPause"), {});
}

void NowPlayingController::nextTrack() {
    performCommand(QStringLiteral("Next"), {});
}

void NowPlayingController::previousTrack() {
    performCommand(QStringLiteral("Previous"), {});
}

void NowPlayingController::seek(double seconds) {
    if (!std::isfinite(seconds))
        return;
    // The position as sent is the one-decimal text of the seconds.
    const double shown = QString::asprintf("%.1f", std::max(seconds, 0.0)).toDouble();
    performCommand(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(m_selectedTrackId), QVariant::fromValue(qlonglong(std::llround(shown * 1e6)))});
}

void NowPlayingController::performCommand(const QString& method, const QVariantList& arguments) {
    // A player that refused is not asked again until music is turned off and on.
    if (m_generation.isNull() || !m_selected || m_commandActive || m_denied.contains(*m_selected))
        return;
    // Set before anything is sent: no new read can begin from here on, so sendCommand() waits at
    // most for the one already out. A second command meanwhile is dropped, not queued.
    m_commandActive = true;
    const QUuid generation = m_generation;
    const QString player = *m_selected;
    QPointer<NowPlayingController> self(this);
    // A player that quit takes its track with it; nothing is sent.
    QDBusMessage owned = QDBusMessage::createMethodCall(kMprisBusService, kMprisBusPath, kMprisBusService,
                                                        QStringLiteral("NameHasOwner"));
    owned << player;
    auto* watcher =
        new QDBusPendingCallWatcher(DBusCall::send(m_bus, owned, MusicScriptRunner::defaultTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self, generation, player, method, arguments](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                // Nothing has to be undone here: stop() has already cleared m_commandActive, and a
                // newer generation may have a command of its own under that flag.
                if (!self || self->m_generation != generation)
                    return;
                if (done->isError() || !done->reply().arguments().value(0).toBool()) {
                    self->m_commandActive = false;
                    self->m_selected.reset();
                    self->m_selectedTrackId = {};
                    // Listeners are told only if a track was on show; the selection is cleared
                    // either way, so further commands do nothing until a read selects a player
                    // again.
                    if (self->m_track) {
                        self->m_track.reset();
                        self->notify();
                    }
                    return;
                }
                self->sendCommand(generation, player, method, arguments);
            });
}

void NowPlayingController::sendCommand(const QUuid& generation, const QString& player, const QString& method,
                                       const QVariantList& arguments) {
    QPointer<NowPlayingController> self(this);
    // The command waits for the read in flight, in 0.1 s steps.
    if (!m_refreshingGeneration.isNull()) {
        // The call repeats itself until the read's marker is released, then sends. stop() drops
        // the wait, and the generation check covers a step that runs regardless.
        m_commandWait = m_timers->after(commandWaitStep, [self, generation, player, method, arguments] {
            if (self && self->m_generation == generation)
                self->sendCommand(generation, player, method, arguments);
        });
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(player, playerPath, playerInterface, method);
    call.setArguments(arguments);
    m_scripts.run(call, generation, [self, generation, player](std::expected<QDBusMessage, MusicScriptError> answer) {
        if (!self || (!answer && answer.error().kind() == MusicScriptError::Kind::cancelled))
            return;
        if (self->m_generation != generation)
            return;
        if (!answer) {
            if (answer.error().kind() == MusicScriptError::Kind::automationDenied) {
                // The refusal is recorded here as for reads, so neither commands nor reads ask
                // this player again in this generation.
                self->m_denied.insert(player);
                self->setError(permissionMessage(self->displayName(player)));
            } else {
                //: Music error when a command failed; the player's name and the reason follow.
                self->setError(nowPlayingText("Could not control ") + self->displayName(player) + QStringLiteral(": ") +
                               answer.error().description());
            }
        }
        // Reached after failure as well as success, because without it m_commandActive would stay
        // set and block reads and commands until music is turned off.
        self->endCommand(generation);
    });
}

void NowPlayingController::endCommand(const QUuid& generation) {
    if (m_generation != generation)
        return;
    // Cleared before refresh(), which refuses to read while a command is active. The pending flag
    // is dropped because the read that starts here covers the change it stood for.
    m_commandActive = false;
    m_pendingRefresh = false;
    refresh(generation);
}

}  // namespace quillmoor

#include "moc_now_playing_controller.cpp"
