#pragma once

// Opening the app at login, as an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/quillmoor.desktop). The entry counts as enabled when it
// exists, is not turned off (Hidden=true, X-GNOME-Autostart-enabled=false) and the
// program it runs exists; anything else is not registered. The user's last choice is
// kept under "loginItemChoice".

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

namespace quillmoor {

class Preferences;

class LoginItem : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginItem)

public:
    enum class Status : quint8 { notRegistered, enabled, requiresApproval, notFound };

    static constexpr char choiceKey[] = "loginItemChoice";
    static constexpr char openAtLogin[] = "openAtLogin";
    static constexpr char notNow[] = "notNow";

    static LoginItem& shared();
    // The autostart entry's path.
    static QString entryPath();

    // `programPath` is what the entry runs (the running program unless a test says so).
    LoginItem(Preferences& defaults, QString programPath, QObject* parent = nullptr);

    Status status() const { return m_status; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Reads the entry's state into `status`.
    void refresh();
    // Registers (true) or unregisters (false); a failure sets `lastError` and keeps the
    // stored choice.
    void set(bool enabled);
    // Stores "openAtLogin" for an enabled item when no choice was recorded.
    void backfillChoice();
    // The welcome's choice. Opening at login from where the item may not be registered
    // (a temporary folder) registers nothing, records "notNow" and says why in `lastError`.
    void applyWelcomeChoice(bool openAtLogin);

Q_SIGNALS:
    void changed();

private:
    void setStatus(Status status);
    void setLastError(std::optional<QString> error);
    std::optional<QString> storedChoice() const;
    void storeChoice(const char* choice);
    // None on success, else the reason.
    std::optional<QString> writeEntry();
    std::optional<QString> removeEntry();

    Preferences& m_defaults;
    QString m_programPath;
    Status m_status = Status::notRegistered;
    std::optional<QString> m_lastError;
};

}  // namespace quillmoor
