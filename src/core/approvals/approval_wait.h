#pragma once

// How long the approval hook waits for an answer from the app before the agent asks in
// its own terminal. The user picks one of three waits.

#include <array>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

namespace quillmoor {
class Preferences;
}

namespace quillmoor::ApprovalWait {

// The waits the user may pick, in seconds, shortest first.
inline constexpr std::array<qint64, 3> choices{120, 300, 600};
// The wait when nothing is stored.
inline constexpr qint64 standard = 300;
// A remote hook is told a little less than the longest wait, so that its answer can
// still travel back over SSH before the collector gives up.
inline constexpr qint64 remoteMaximum = 590;
inline constexpr QStringView defaultsKey = u"approvalWaitSeconds";

// The longest wait the user can pick.
constexpr qint64 longest() {
    qint64 result = choices.front();
    for (const qint64 choice : choices)
        result = choice > result ? choice : result;
    return result;
}

// The choice nearest to the stored value; a tie goes to the shorter wait, and an
// absent value gives the standard wait.
qint64 normalized(std::optional<qint64> seconds);
// The normalized wait, at most 590 seconds.
qint64 remote(std::optional<qint64> seconds);
// The user's stored wait, whole seconds; the settings file keeps no types, so a number
// stored as text counts too. None when absent or not a number.
std::optional<qint64> stored(const Preferences& defaults);
// The listener heartbeat's bytes: {"wait":N} with the normalized wait.
QByteArray listenerBody(std::optional<qint64> seconds);

}  // namespace quillmoor::ApprovalWait
