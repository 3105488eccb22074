#pragma once

// The user's choice of panel modules (which are on, in which order) and a few
// presentation switches, stored as one JSON record under the user default "modules".

#include <QtCore/QJsonValue>
#include <QtCore/QList>

#include "core/foundation/json_fwd.h"
#include "core/notices/notice_length.h"
#include "core/modules/quillmoor_modules.h"
#include "core/sessions/session_alert_modes.h"

namespace quillmoor {

class Preferences;

// Invariants of every value handed out: `enabled` starts with Inbox, holds each module
// at most once, and is in navigation order; `newSessionAlerts` is never mute.
class QuillmoorModuleSettings {
public:
    static constexpr char defaultsKey[] = "modules";

    // Inbox, Focus, Audio and Shelf on; every switch at its default.
    QuillmoorModuleSettings();
    // These modules on (Inbox always), in registry order.
    explicit QuillmoorModuleSettings(const QList<QuillmoorModuleID>& enabled);

    bool showBatteryReading = true;
    bool showMusicSlot = false;
    bool showVolumeReading = true;
    bool showMusicActivity = true;
    bool hapticFeedback = true;
    bool swipeNavigation = true;
    NoticeLengthScale noticeLength = NoticeLengthScale::default_;
    bool quietAgentsDuringFocus = true;

    // The modules that are on, in navigation order.
    const QList<QuillmoorModuleID>& enabled() const { return m_enabled; }
    bool isEnabled(QuillmoorModuleID module) const { return m_enabled.contains(module); }
    // Inbox cannot be turned off.
    void set(QuillmoorModuleID module, bool enabled);

    // The alert mode of sessions the user never configured: interrupt or watch.
    SessionAlertMode newSessionAlerts() const { return m_newSessionAlerts; }
    // Mute is refused and leaves the previous value.
    void setNewSessionAlerts(SessionAlertMode mode);

    // All fourteen modules, on or off, Inbox first.
    QList<QuillmoorModuleID> navigationOrder() const;
    // The enabled primary modules: the candidates for direct tabs.
    QList<QuillmoorModuleID> primaryNavigation() const;
    // Every module that is not an enabled primary one, disabled ones included.
    QList<QuillmoorModuleID> moreNavigation() const;
    // Moves a module within the navigation order; nothing moves in front of Inbox.
    void moveNavigation(QuillmoorModuleID module, qint64 offset);
    // The enabled module `step` places from `module`, wrapping at both ends; a module
    // that is off gives the first enabled module.
    QuillmoorModuleID module(QuillmoorModuleID after, qint64 step) const;

    // The stored settings; the defaults when absent or unreadable (left in place).
    static QuillmoorModuleSettings load(const Preferences& defaults);
    void save(Preferences& defaults) const;

    // Fails only for a non-object or an "enabled" value that is not an array of texts;
    // every other defect is repaired field by field.
    static json::Result<QuillmoorModuleSettings> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const QuillmoorModuleSettings&) const = default;

private:
    void applyPreferredOrder();

    QList<QuillmoorModuleID> m_enabled;
    QList<QuillmoorModuleID> m_preferredOrder;  // the user's arrangement; empty until a move
    SessionAlertMode m_newSessionAlerts = SessionAlertMode::interrupt;
};

}  // namespace quillmoor
