#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// The run record: a small file the app rewrites while it runs, so that the next
// launch can tell how the previous run ended. The status-line helper script reads the
// same JSON, so its form is fixed: compact, keys sorted, keys equal to the field names.
struct AppRun {
    // How a run ended; coded as its raw value ("quit", "system").
    enum class Exit : quint8 { quit, system };

    // What the previous record tells the new run.
    struct Finding {
        // The previous run ended without an exit on the same boot; `unwatched` is the
        // time since its last heartbeat, during which no session was watched.
        struct Crashed {
            double unwatched = 0;
            bool operator==(const Crashed&) const = default;
        };
        // The operating-system version changed since the previous run.
        struct MacOSUpdated {
            QString from;
            QString to;
            bool operator==(const MacOSUpdated&) const = default;
        };

        static Finding crashed(double unwatched) { return Finding{Crashed{unwatched}}; }
        static Finding macOSUpdated(QString from, QString to) {
            return Finding{MacOSUpdated{std::move(from), std::move(to)}};
        }

        std::variant<Crashed, MacOSUpdated> value;
        bool operator==(const Finding&) const = default;
    };

    static constexpr QLatin1StringView relativePath{".quillmoor/run.json"};
    static constexpr double heartbeatInterval = 60;
    // The shortest gap between the last heartbeat and now that counts as a crash.
    static constexpr double shortestReportedGap = 60;

    qint32 pid = 0;
    qint64 boot = 0;  // whole seconds since 1970; 0 when the system does not tell
    double startedAt = 0;
    double heartbeat = 0;
    std::optional<Exit> exit;
    QString osVersion;  // the system release and kernel release, as the run monitor writes it
    bool hint = true;   // whether the status-line helper may say the app is not open

    // A new run's record: the heartbeat starts at the start time, and there is no exit yet.
    static AppRun started(qint32 pid, qint64 boot, double startedAt, QString osVersion, bool hint);

    // The record's absolute path under `home`, with exactly one "/" between them.
    static QString path(const QString& home);

    // None for no bytes and for anything that is not a valid record.
    static std::optional<AppRun> decode(const std::optional<QByteArray>& bytes);
    // Compact JSON with sorted keys; empty bytes when the record cannot be written
    // (a start or heartbeat time that is not finite).
    QByteArray encoded() const;

    // A crash before an update, at most one of each.
    static QList<Finding> findings(const std::optional<AppRun>& previous, qint64 boot, double now,
                                   const QString& osVersion);

    static json::Result<AppRun> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const AppRun&) const = default;
};

QString toRaw(AppRun::Exit exit);
std::optional<AppRun::Exit> appRunExitFromRaw(QStringView raw);
json::Result<AppRun::Exit> decodeJson(const json::Value& value, std::type_identity<AppRun::Exit>);

// Whether the open-at-login setting needs the user's attention.
namespace LoginItemWatch {

// The login item's registration status as the system reports it.
enum class State : quint8 { enabled, requiresApproval, notRegistered, notFound };

// The user's answer to opening at login, stored as its raw value under "loginItemChoice".
enum class Choice : quint8 { openAtLogin, notNow };

enum class Problem : quint8 { awaitingApproval, turnedOff };

// Only a stored choice to open at login that the system no longer honours is a problem.
std::optional<Problem> problem(std::optional<Choice> choice, State state);

// The stored choice unchanged; with none, an enabled item means the user chose to open at login.
std::optional<Choice> backfill(std::optional<Choice> choice, State state);

}  // namespace LoginItemWatch

QString toRaw(LoginItemWatch::Choice choice);
// Exact raw value; any other stored text counts as no choice.
std::optional<LoginItemWatch::Choice> loginItemChoiceFromRaw(QStringView raw);

}  // namespace quillmoor
