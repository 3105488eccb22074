#include <algorithm>
#include <iterator>

#include "core/foundation/preferences.h"

namespace quillmoor {

namespace {

// Every key the app and its controllers keep in the preferences, sorted. A new key
// belongs here too, or a damaged file's rewrite leaves it out.
constexpr const char* kKnownPreferenceKeys[] = {
    "SUAutomaticallyUpdate",
    "SUEnableAutomaticChecks",
    "airPodsOpened",
    "approvalHookTimeout",
    "awayRelayEnabled",
    "clipboardKeep",
    "customActions",
    "dailyTally",
    "dayPlanSpeakQuestions",
    "dayPlanVoice",
    "demoMode",
    "duringCallsAndShares",
    "fleetSSHOverrides",
    "flightsAutomatic",
    "flightsPlace",
    "focusHistory",
    "focusTimer",
    "hiddenFromCapture",
    "inboxClearances",
    "inboxSeenAt",
    "integrationConfiguration",
    "lastNudge",
    "lastRunBuild",
    "loginItemChoice",
    "mcpEnabled",
    "meetingReminderLead",
    "migratedFromCorvane",
    "mixpanelEnabled",
    "mixpanelRequiresReconnect",
    "modules",
    "morningPlanSettings",
    "morningPlanTrigger",
    "musicEnabled",
    "noiseColor",
    "noiseVolume",
    "noiseWithFocus",
    "notesFolder",
    "perspective",
    "preferredDisplayUUID",
    "quickNotes",
    "quickNotesUnreadable",
    "screenRecordingMode",
    "sessionAlertModes",
    "shelfPreferences",
    "shortcuts",
    "soundEnabled",
    "soundTheme",
    "soundVolume",
    "sshDestination",
    "statusLineHelperCommand",
    "statusLineOpenHint",
    "teleprompter",
    "temperatureUnit",
    "timelapseIdleFrames",
    "timelapseInterval",
    "todayPlan",
    "todayPrompted",
    "updateBetaChannel",
    "updateLastCheck",
    "updateLastFailure",
    "waitingReminderEnabled",
    "watchThisMac",
    "weatherForecast",
    "weatherPlace",
    "weeklySummaryGate",
    "weeklySummaryLine",
    "welcomeCompleted",
};

}  // namespace

bool isKnownPreferenceKey(const QString& key) {
    const QByteArray name = key.toLatin1();
    return std::binary_search(std::begin(kKnownPreferenceKeys), std::end(kKnownPreferenceKeys), name.constData(),
                              [](const char* a, const char* b) { return qstrcmp(a, b) < 0; }) &&
           QString::fromLatin1(name) == key;
}

}  // namespace quillmoor
