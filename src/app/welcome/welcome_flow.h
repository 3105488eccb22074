#pragma once

// The first-run welcome. Existing users are settled silently; presenting the three cards
// waits for the panel's root view, so for now an unfinished welcome only stays unfinished.

#include <QtCore/QString>

namespace quillmoor {

class Preferences;

namespace WelcomeFlow {

inline constexpr char kCompletedKey[] = "welcomeCompleted";

// Sets "welcomeCompleted" without showing anything when the app was clearly used before
// (its preference keys, or activity.json in `supportDirectory`).
void settleForExistingUser(Preferences& defaults, const QString& supportDirectory);

// Whether the welcome cards are on screen now.
bool tourShowing();
void setTourShowing(bool showing);

// Whether the welcome is still to be shown; it never sets "welcomeCompleted" itself.
bool presentIfNeeded(const Preferences& defaults);

}  // namespace WelcomeFlow
}  // namespace quillmoor
