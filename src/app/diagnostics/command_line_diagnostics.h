#pragma once

// The self-check harness's front door: the first self-check flag of the table found in
// the process arguments runs its check instead of the app. Checks register here as they
// are built; until then no flag matches and the app starts normally.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

struct SelfCheck {
    // The one-line summary on success, the failure sentence otherwise.
    using Run = std::function<std::expected<QString, QString>(const std::optional<QString>& value)>;

    QString flag;             // for example "--check-modules"
    bool takesValue = false;  // the flag's value is the next argument
    Run run;
};

namespace QuillmoorCommandLineDiagnostics {

using Emit = std::function<void(const QString& line)>;

// The table, in matching order.
QList<SelfCheck>& table();
void registerCheck(SelfCheck check);
// Removes a registered flag again (tests register their own checks).
void unregisterCheck(const QString& flag);

// The check that the arguments select and its value: table order decides, and a flag
// that takes a value counts only when a next argument follows it.
struct Match {
    SelfCheck check;
    std::optional<QString> value;
};
std::optional<Match> match(const QStringList& arguments, const QList<SelfCheck>& checks);

// The outcome of a matched check, without leaving the process.
enum class Outcome { noMatch, passed, failed };
Outcome dispatch(const QStringList& arguments, const QList<SelfCheck>& checks, const Emit& emit,
                 const Emit& fail);

// False when no flag matched. A passing check emits its summary and answers true; a
// failing one writes its sentence and a newline to standard error and exits with status 1.
bool run(const QStringList& arguments, const Emit& emit);

}  // namespace QuillmoorCommandLineDiagnostics
}  // namespace quillmoor
