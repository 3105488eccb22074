#pragma once

// Every key the app stores in its preferences, declared here and nowhere else. Storing
// goes through PreferenceKey, which a literal becomes only when it is on this list (at
// compile time), so a key cannot be stored without being known, and a damaged file's
// rewrite, which keeps the known keys only, keeps everything the app stores.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace quillmoor {

namespace preference_keys {

// Sorted, as stored: a stored name never changes.
inline constexpr std::string_view kDeclared[] = {
    "SUAutomaticallyUpdate",
    "SUEnableAutomaticChecks",
    "airPodsOpened",
    "approvalHookDismissal",
    "approvalHookMachines",
    "approvalHookRevisions",
    "approvalHookTimeout",
    "approvalWaitSeconds",
    "awayRelayEnabled",
    "clipboardKeep",
    "codexHookRecord",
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
    "removalReason",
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
    "usageAlertsNotified",
    "waitingReminderEnabled",
    "watchThisMac",
    "weatherForecast",
    "weatherPlace",
    "weeklySummaryGate",
    "weeklySummaryLine",
    "welcomeCompleted",
    "yoloMode",
};

// Keys that may also be stored with a number after them ("quickNotesUnreadable2": a
// second copy of notes that could not be read, kept beside the first).
inline constexpr std::string_view kNumbered[] = {
    "quickNotesUnreadable",
};

consteval bool sortedAndUnique() {
    for (std::size_t i = 1; i < std::size(kDeclared); ++i) {
        if (!(kDeclared[i - 1] < kDeclared[i]))
            return false;
    }
    return true;
}
static_assert(sortedAndUnique(), "the declared preference keys are kept sorted, each once");

// The place of `name` on the list; -1 when it is not declared.
template <typename Char>
constexpr int indexOf(const Char* name, std::size_t length) {
    for (std::size_t i = 0; i < std::size(kDeclared); ++i) {
        const std::string_view key = kDeclared[i];
        if (key.size() != length)
            continue;
        bool same = true;
        for (std::size_t c = 0; c < length && same; ++c)
            same = static_cast<char32_t>(name[c]) == static_cast<char32_t>(static_cast<unsigned char>(key[c]));
        if (same)
            return int(i);
    }
    return -1;
}

template <typename Char>
constexpr std::size_t lengthOf(const Char* name) {
    std::size_t length = 0;
    while (name[length] != Char(0))
        ++length;
    return length;
}

// Stops the compilation of a key that is not declared above.
inline void undeclaredPreferenceKey() {}

consteval int declaredIndex(int index) {
    if (index < 0)
        undeclaredPreferenceKey();  // not a constant expression: declare the key above
    return index;
}

}  // namespace preference_keys

// A key that may be stored: one of the declared keys, or a numbered key of a declared family.
class PreferenceKey {
public:
    consteval PreferenceKey(const char* name)
        : m_index(preference_keys::declaredIndex(preference_keys::indexOf(name, preference_keys::lengthOf(name)))) {}
    consteval PreferenceKey(const char16_t* name)
        : m_index(preference_keys::declaredIndex(preference_keys::indexOf(name, preference_keys::lengthOf(name)))) {}
    consteval PreferenceKey(QStringView name)
        : m_index(preference_keys::declaredIndex(preference_keys::indexOf(name.utf16(), std::size_t(name.size())))) {}

    // A declared key met at run time (copied from an older app's file); none otherwise.
    static std::optional<PreferenceKey> declared(const QString& name);
    // "<family><number>" for a numbered family (numbers from 2 on); the family alone otherwise.
    PreferenceKey numbered(int number) const;

    QString text() const;
    operator QString() const { return text(); }
    bool operator==(const PreferenceKey&) const = default;

private:
    constexpr PreferenceKey(int index, int number) : m_index(index), m_number(number) {}

    int m_index = 0;
    int m_number = 0;  // 0: the key itself
};

// Whether `key` is one the app stores in its preferences: a damaged file is rewritten
// with these keys only.
bool isKnownPreferenceKey(const QString& key);

}  // namespace quillmoor
