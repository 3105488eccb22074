#pragma once

// The rule set of the privacy curtain: which trigger holds it up (kept through a short
// release hold), the user's setting and manual switch, the panes revealed for the
// current episode, and from these how much to hide and why.

#include <array>
#include <optional>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/curtain/call_signal.h"
#include "core/curtain/curtain_level.h"
#include "core/curtain/curtain.h"

namespace quillmoor {

// What can raise the curtain; ordered by the integer raw values, call first.
enum class ShareTrigger : quint8 { call = 0, mirroring = 1, recording = 2, prompterTake = 3 };

int toRaw(ShareTrigger trigger);
// 0 to 3; any other integer is none.
std::optional<ShareTrigger> shareTriggerFromRaw(qint64 raw);

// The triggers active now. A call counts from the raw microphone and camera signals,
// not from the confirmed call, so the curtain rises as soon as another app takes the
// microphone or a camera starts.
QSet<ShareTrigger> activeShareTriggers(const std::optional<CallState>& call, bool mirroring, bool recording,
                                       bool prompterTake);

// The user's choice of what the curtain hides while a trigger holds it; raw values are
// the case names.
enum class CurtainSetting : quint8 { hideDetails, hideEverything, showEverything };

inline constexpr std::array<CurtainSetting, 3> kAllCurtainSettings{
    CurtainSetting::hideDetails, CurtainSetting::hideEverything, CurtainSetting::showEverything};

// The user default that keeps the setting as its raw value.
inline constexpr char kCurtainSettingDefaultsKey[] = "duringCallsAndShares";

QString toRaw(CurtainSetting setting);
// Exact raw value; anything else is none.
std::optional<CurtainSetting> curtainSettingFromRaw(QStringView raw);
// "Hide Details", "Hide Everything" or "Show Everything".
QString title(CurtainSetting setting);

class Preferences;
// The stored setting; hideDetails when none is stored or the stored value is unknown.
CurtainSetting loadCurtainSetting(const Preferences& defaults);
void saveCurtainSetting(Preferences& defaults, CurtainSetting setting);

// Why the curtain is up: a held trigger, or the manual switch.
class CurtainReason {
public:
    static CurtainReason trigger(ShareTrigger trigger) { return CurtainReason(trigger); }
    static CurtainReason manual() { return CurtainReason(std::nullopt); }

    bool isManual() const { return !m_trigger.has_value(); }
    // The held trigger; none for the manual reason.
    std::optional<ShareTrigger> heldTrigger() const { return m_trigger; }

    // "Details hidden", "On a call · details hidden" or "Sharing · details hidden".
    QString statusLine() const;
    // Caption of the per-pane reveal action; none for the manual reason, which has no
    // episode to reveal a pane for.
    std::optional<QString> revealTitle() const;

    bool operator==(const CurtainReason&) const = default;

private:
    explicit CurtainReason(std::optional<ShareTrigger> trigger) : m_trigger(trigger) {}

    std::optional<ShareTrigger> m_trigger;
};

// Times are seconds on one monotonic clock.
class ShareState {
public:
    // How long the curtain stays up after the last trigger ended.
    static constexpr double releaseDelay = 3;

    explicit ShareState(CurtainSetting setting = CurtainSetting::hideDetails) : m_setting(setting) {}

    CurtainSetting setting() const { return m_setting; }
    // Empties the revealed panes when the result is not curtained.
    void setSetting(CurtainSetting setting);

    // The manual switch that hides details whatever the triggers say.
    bool manual() const { return m_manual; }
    // Empties the revealed panes when the switch goes on, when nothing is held, or under
    // showEverything.
    void setManual(bool manual);

    // Panes the user revealed during the current episode.
    const QSet<CurtainPane>& revealed() const { return m_revealed; }
    // The trigger of the current episode, kept through the release hold.
    std::optional<ShareTrigger> held() const { return m_held; }
    // Since when the trigger set has been empty during an episode.
    std::optional<double> quietSince() const { return m_quietSince; }

    // Feeds the current set of active triggers.
    void update(const QSet<ShareTrigger>& active, double now);
    // Ends the episode once the release hold has run out.
    void advance(double now);
    // Reveals a pane for the rest of the episode; ignored unless a trigger is held under
    // a hiding setting with the manual switch off.
    void reveal(CurtainPane pane);

    CurtainLevel level() const;
    std::optional<CurtainReason> reason() const;
    bool curtained() const;
    // A trigger is held, also under showEverything.
    bool possibleShare() const { return m_held.has_value(); }
    // The reason's status line; none while the curtain is down.
    std::optional<QString> statusLine() const;
    // When the release hold runs out; none while no hold runs.
    std::optional<double> nextChange() const;

    bool operator==(const ShareState&) const = default;

private:
    bool hidesForTrigger() const { return m_held.has_value() && m_setting != CurtainSetting::showEverything; }

    CurtainSetting m_setting;
    bool m_manual = false;
    QSet<CurtainPane> m_revealed;
    std::optional<ShareTrigger> m_held;
    std::optional<double> m_quietSince;
};

}  // namespace quillmoor
