#pragma once

// The user's own actions for the command palette: open something or run a shell command.
// Actions that run a Mac shortcut, stored by earlier copies, are still read and shown, but
// this system has no shortcuts to run. The model only describes what to run; the runner
// does the running.

#include <array>
#include <expected>
#include <optional>
#include <type_traits>

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

// A program with its arguments, started directly, never through a shell of ours.
struct ProcessInvocation {
    QString executable;
    QStringList arguments;

    bool operator==(const ProcessInvocation&) const = default;
};

// Which shells this system has; the app fills it in, tests set it.
struct ShellAvailability {
    bool zshInstalled = false;  // /bin/zsh exists and is executable
    QString loginShell;         // the account's login shell, empty when unknown

    bool operator==(const ShellAvailability&) const = default;
};

struct CustomAction {
    enum class Kind : quint8 { shortcut, open, shell };

    enum class ValidationError : quint8 { missingTitle, missingTarget, invalidTarget, tooMany };

    static constexpr int maximumCount = 24;
    static constexpr double shellTimeout = 120;  // seconds a shortcut or shell run may take

    QUuid id;
    QString title;
    QString symbol;
    Kind kind = Kind::shortcut;
    QString target;
    bool confirm = false;

    // `confirm` starts on exactly for shell commands; no symbol means the kind's own.
    static CustomAction make(QUuid id, QString title, std::optional<QString> symbol, Kind kind, QString target);
    static CustomAction make(QUuid id, QString title, std::optional<QString> symbol, Kind kind, QString target,
                             bool confirm);

    // A trimmed and shortened copy, or why the action cannot be kept.
    std::expected<CustomAction, ValidationError> validated() const;

    // What an open action opens: a path (a leading "~" meaning the home folder) as a file
    // URL, or a URL with a scheme other than file. None for other kinds or bad targets.
    std::optional<QUrl> openURL(const QString& homeDirectory) const;
    std::optional<QUrl> openURL() const;

    // The process a shell action runs: the command line as one argument of a login shell.
    // None for open actions and for shortcuts, which this system cannot run.
    std::optional<ProcessInvocation> processInvocation(const ShellAvailability& shells) const;

    // Why this action cannot run on this system; none when it can.
    std::optional<QString> unavailableReason() const;
    // Whether actions of this kind can run on this system.
    static bool runsHere(Kind kind) { return kind != Kind::shortcut; }

    // The subtitle under the title, for example "Command · make test".
    QString detail() const;

    bool operator==(const CustomAction&) const = default;
};

inline constexpr std::array<CustomAction::Kind, 3> kAllCustomActionKinds{
    CustomAction::Kind::shortcut, CustomAction::Kind::open, CustomAction::Kind::shell};
// The kinds a new action can take here: those that run on this system.
inline constexpr std::array<CustomAction::Kind, 2> kOfferedCustomActionKinds{CustomAction::Kind::open,
                                                                            CustomAction::Kind::shell};

QString toRaw(CustomAction::Kind kind);
std::optional<CustomAction::Kind> customActionKindFromRaw(QStringView raw);
json::Result<CustomAction::Kind> decodeJson(const json::Value& value, std::type_identity<CustomAction::Kind>);
QString title(CustomAction::Kind kind);
QString defaultSymbol(CustomAction::Kind kind);
QString targetPrompt(CustomAction::Kind kind);

QString description(CustomAction::ValidationError error);

// The user's actions in their order: each validated, at most 24.
class CustomActionList {
public:
    static constexpr char defaultsKey[] = "customActions";

    CustomActionList() = default;
    // Keeps the actions that validate, cleaned, and then only the first 24.
    explicit CustomActionList(const QList<CustomAction>& actions);

    const QList<CustomAction>& actions() const { return m_actions; }

    // Replaces the action with the same id in place, or appends it while there is room.
    std::expected<void, CustomAction::ValidationError> save(const CustomAction& action);
    void remove(const QUuid& id);
    // Moves the action by `offset` places, stopping at either end.
    void move(const QUuid& id, qint64 offset);

    // Elements that do not read are dropped; a missing id gets a fresh one.
    static json::Result<CustomActionList> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const CustomActionList&) const = default;

private:
    QList<CustomAction> m_actions;
};

}  // namespace quillmoor
