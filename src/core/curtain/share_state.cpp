/*
 * Works out whether content is hidden, how much and why, from the active triggers, the stored
 * setting and a manual switch. update takes each new trigger set and starts or continues an
 * episode; once the set is empty, update or advance ends the episode after releaseDelay. level,
 * reason and curtained are computed from the stored state on demand and do not look at the time,
 * so an episode ends only through one of those two calls. Both must be given times from the same
 * clock.
 */
#include "core/curtain/share_state.h"

#include <cmath>

#include <QtCore/QCoreApplication>

#include "core/foundation/preferences.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

// These strings are what saveCurtainSetting writes, in the order of the CurtainSetting cases.
// Changing one makes values stored earlier unknown, and loading then falls back to hideDetails.
constexpr std::array<const char*, 3> kCurtainSettingRaw{"hideDetails", "hideEverything", "showEverything"};

}  // namespace

int toRaw(ShareTrigger trigger) {
    return static_cast<int>(trigger);
}

std::optional<ShareTrigger> shareTriggerFromRaw(qint64 raw) {
    if (raw < 0 || raw > toRaw(ShareTrigger::prompterTake))
        return std::nullopt;
    return static_cast<ShareTrigger>(raw);
}

QSet<ShareTrigger> activeShareTriggers(const std::optional<CallState>& call, bool mirroring, bool recording,
                                       bool prompterTake) {
    QSet<ShareTrigger> active;
    if (call && (call->micInUse || call->camera))
        active.insert(ShareTrigger::call);
    if (mirroring)
        active.insert(ShareTrigger::mirroring);
    if (recording)
        active.insert(ShareTrigger::recording);
    if (prompterTake)
        active.insert(ShareTrigger::prompterTake);
    return active;
}

QString toRaw(CurtainSetting setting) {
    return raw_enum::toRaw(kCurtainSettingRaw, setting);
}

std::optional<CurtainSetting> curtainSettingFromRaw(QStringView raw) {
    return raw_enum::fromRaw<CurtainSetting>(kCurtainSettingRaw, raw);
}

QString title(CurtainSetting setting) {
    switch (setting) {
    case CurtainSetting::hideDetails:
        //: Setting for calls and shares: hide session details.
        return QCoreApplication::translate("QuillmoorCore", "Hide Details");
    case CurtainSetting::hideEverything:
        //: Setting for calls and shares: hide the panel's content altogether.
        return QCoreApplication::translate("QuillmoorCore", "Hide Everything");
    case CurtainSetting::showEverything:
        //: Setting for calls and shares: hide nothing.
        return QCoreApplication::translate("QuillmoorCore", "Show Everything");
    }
    return QString();
}

CurtainSetting loadCurtainSetting(const Preferences& defaults) {
    const std::optional<QString> stored = defaults.string(QString::fromLatin1(kCurtainSettingDefaultsKey));
    if (!stored)
        return CurtainSetting::hideDetails;
    return curtainSettingFromRaw(*stored).value_or(CurtainSetting::hideDetails);
}

void saveCurtainSetting(Preferences& defaults, CurtainSetting setting) {
    defaults.setValue(kCurtainSettingDefaultsKey, toRaw(setting));
}

QString CurtainReason::statusLine() const {
    if (isManual()) {
        //: Footer line while the user has switched the hiding of details on.
        return QCoreApplication::translate("QuillmoorCore", "Details hidden");
    }
    if (*m_trigger == ShareTrigger::call) {
        //: Footer line while a call holds the privacy curtain up.
        return QCoreApplication::translate("QuillmoorCore", "On a call · details hidden");
    }
    //: Footer line while screen sharing, recording or a teleprompter take holds the privacy curtain up.
    return QCoreApplication::translate("QuillmoorCore", "Sharing · details hidden");
}

std::optional<QString> CurtainReason::revealTitle() const {
    if (isManual())
        return std::nullopt;
    if (*m_trigger == ShareTrigger::call) {
        //: Button that shows one hidden pane for the rest of the call.
        return QCoreApplication::translate("QuillmoorCore", "Show Until Call Ends");
    }
    //: Button that shows one hidden pane until screen sharing or recording ends.
    return QCoreApplication::translate("QuillmoorCore", "Show Until Sharing Ends");
}

void ShareState::setSetting(CurtainSetting setting) {
    m_setting = setting;
    // Switching to showEverything while only a trigger is held lowers the curtain and drops the
    // reveals, so going back to a hiding setting starts with every pane hidden again.
    if (!curtained())
        m_revealed.clear();
}

void ShareState::setManual(bool manual) {
    m_manual = manual;
    // Passing false during a held episode under a hiding setting leaves the set alone, so a
    // repeated call with the switch already off loses no reveals.
    if (manual || !m_held || m_setting == CurtainSetting::showEverything)
        m_revealed.clear();
}

void ShareState::update(const QSet<ShareTrigger>& active, double now) {
    if (!active.isEmpty()) {
        // QSet has no defined order, so the whole set is scanned for the lowest raw value:
        // recording (2) together with call (0) holds call.
        ShareTrigger lowest = *active.cbegin();
        for (ShareTrigger trigger : active) {
            if (toRaw(trigger) < toRaw(lowest))
                lowest = trigger;
        }
        // Activity during the release hold cancels it and continues the same episode, which is why
        // the revealed panes stay.
        m_held = lowest;
        m_quietSince.reset();
        return;
    }
    if (!m_held)
        return;
    // A time that is not a number cannot start the release hold.
    if (!m_quietSince && std::isfinite(now))
        m_quietSince = now;
    // Repeated empty updates keep the first quiet time and so do not postpone the release, which
    // this call carries out when it is due.
    advance(now);
}

void ShareState::advance(double now) {
    // The comparison is negated so that a time that is not a number also returns here. With quiet
    // since 10, a time of 12.9 keeps the trigger held and 13 releases it.
    if (!m_quietSince || !(now - *m_quietSince >= releaseDelay))
        return;
    m_held.reset();
    m_quietSince.reset();
    if (!m_manual)
        m_revealed.clear();
}

void ShareState::reveal(CurtainPane pane) {
    if (hidesForTrigger() && !m_manual)
        m_revealed.insert(pane);
}

CurtainLevel ShareState::level() const {
    CurtainLevel trigger = CurtainLevel::none;
    if (m_held) {
        switch (m_setting) {
        case CurtainSetting::hideDetails:
            trigger = CurtainLevel::details;
            break;
        case CurtainSetting::hideEverything:
            trigger = CurtainLevel::everything;
            break;
        case CurtainSetting::showEverything:
            break;
        }
    }
    const CurtainLevel manualLevel = m_manual ? CurtainLevel::details : CurtainLevel::none;
    // The stronger of the two wins: the manual switch gives details (1), so a trigger held under
    // hideEverything (2) still yields everything.
    return toRaw(trigger) >= toRaw(manualLevel) ? trigger : manualLevel;
}

std::optional<CurtainReason> ShareState::reason() const {
    // The manual switch takes precedence even when a trigger is also held. That leaves no reveal
    // caption, in step with reveal, which does nothing while the switch is on.
    if (m_manual)
        return CurtainReason::manual();
    if (hidesForTrigger())
        return CurtainReason::trigger(*m_held);
    return std::nullopt;
}

bool ShareState::curtained() const {
    return m_manual || hidesForTrigger();
}

std::optional<QString> ShareState::statusLine() const {
    if (const auto why = reason())
        return why->statusLine();
    return std::nullopt;
}

std::optional<double> ShareState::nextChange() const {
    if (!m_quietSince)
        return std::nullopt;
    return *m_quietSince + releaseDelay;
}

}  // namespace quillmoor
