/*
 * Turns crown notices and the user's return into a sound cue when the rule agrees. Both paths
 * gather the same live conditions from the store and pass them to m_rule, and only its yes reaches
 * the play callback. start() has to come first, because alert() does nothing without a store. The
 * presence can emit while it is being dropped, so its deletion is then put off to the event loop.
 */
#include "app/store/crown/alert_sound_gate.h"

#include <utility>

#include <QtCore/QDateTime>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/platform/session_presence.h"
#include "app/platform/system_focus.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor {

namespace {

double wallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

AlertSoundGate::Platform AlertSoundGate::Platform::system() {
    Platform platform;
    platform.presence = [] { return SessionPresence::system(); };
    platform.systemFocus = &SystemFocus::read;
    platform.now = &wallClock;
    return platform;
}

AlertSoundGate::AlertSoundGate(Platform platform) : m_platform(std::move(platform)) {}

AlertSoundGate::~AlertSoundGate() = default;

void AlertSoundGate::start(QuillmoorStore& store) {
    if (m_store)
        return;
    // A presence left from a store that went away without stop() must not report twice.
    dropPresence();
    m_store = &store;
    if (!m_platform.presence)
        return;
    m_presence = m_platform.presence();
    if (!m_presence)
        return;
    // The presence is also the context object, so the connection ends with it.
    QObject::connect(m_presence.get(), &SessionPresence::awayChanged, m_presence.get(), [this](bool away) {
        // Only the outermost call clears the flag; a nested one must leave it set for the delivery
        // still running.
        const bool outer = !m_delivering;
        m_delivering = true;
        setAway(away);
        if (outer)
            m_delivering = false;
    });
}

void AlertSoundGate::stop() {
    dropPresence();
    m_store.clear();
}

void AlertSoundGate::dropPresence() {
    if (!m_presence)
        return;
    std::unique_ptr<SessionPresence> presence = std::move(m_presence);
    // Disconnected first, so a presence that lingers until deleteLater() takes effect no longer
    // reaches this gate.
    QObject::disconnect(presence.get(), &SessionPresence::awayChanged, nullptr, nullptr);
    if (m_delivering)
        presence.release()->deleteLater();
}

void AlertSoundGate::alert(CrownNotice notice) {
    if (!m_store)
        return;
    if (m_rule.notice(notice, conditions(*m_store), now()))
        playAttention(*m_store);
}

void AlertSoundGate::setAway(bool away) {
    // Stored before conditions() is read, so on a return the rule already sees the user as
    // present.
    m_away = away;
    if (!away && m_store) {
        if (m_rule.returned(conditions(*m_store), now()))
            playAttention(*m_store);
    }
    // The cue may have run anything; look at the store again.
    if (m_store)
        m_store->setAway(away);
}

AlertSoundRule::Conditions AlertSoundGate::conditions(QuillmoorStore& store) const {
    AlertSoundRule::Conditions conditions;
    conditions.enabled = store.soundEnabled();
    conditions.quiet = store.curtain().state().held().has_value();
    // Without a systemFocus function this condition counts as off.
    conditions.focus = m_platform.systemFocus && m_platform.systemFocus();
    conditions.away = m_away;
    return conditions;
}

double AlertSoundGate::now() const {
    return m_platform.now ? m_platform.now() : wallClock();
}

void AlertSoundGate::playAttention(const QuillmoorStore& store) {
    if (play)
        play(QuillmoorEventKind::needsAttention, store.soundTheme(), store.soundVolume());
}

}  // namespace quillmoor
