/*
 * Writes, removes and reads back the login entry, and records the user's choice in the
 * preferences. The status is derived from what is on disk: set() changes the file and then has
 * refresh() read it again, so a successful write alone doesn't count as enabled.
 * applyWelcomeChoice() reads the state first and goes through set() only when the entry has to
 * change. backfillChoice() trusts the last status read, so refresh() has to run before it.
 */
#include "app/controllers/lifecycle/login_item.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include "app/platform/desktop_entry.h"
#include "app/platform/shell_logging.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/lifecycle/login_item_policy.h"

namespace quillmoor {

namespace {

QString loginText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

LoginItem& LoginItem::shared() {
    // Neither object is ever deleted, so the reference the item holds to its preferences stays
    // valid until the process ends. The first call needs the application object to exist, since
    // the program path comes from it.
    static Preferences* defaults = new Preferences();
    static LoginItem* item = new LoginItem(*defaults, QCoreApplication::applicationFilePath());
    return *item;
}

QString LoginItem::entryPath() {
    return paths::xdgConfigHome() + QStringLiteral("/autostart/quillmoor.desktop");
}

// The disk isn't read here: the status stays notRegistered until the first refresh(). `defaults`
// is held by reference and must outlive the item.
LoginItem::LoginItem(Preferences& defaults, QString programPath, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_programPath(std::move(programPath)) {}

void LoginItem::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
}

void LoginItem::refresh() {
    QFile file(entryPath());
    // A missing entry and one that can't be opened end the same way, as not registered.
    if (!file.open(QIODevice::ReadOnly)) {
        setStatus(Status::notRegistered);
        return;
    }
    const QByteArray entry = file.read(64 * 1024);
    const QString program = DesktopEntry::program(entry);
    // The program checked is the one the entry names, not m_programPath: an entry naming another
    // copy counts as enabled while that copy exists.
    const bool enabled = !DesktopEntry::disabled(entry) && !program.isEmpty() && QFileInfo::exists(program);
    setStatus(enabled ? Status::enabled : Status::notRegistered);
}

std::optional<QString> LoginItem::writeEntry() {
    const QString path = entryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The text goes to a temporary file that replaces the entry only in commit(), so a failed
    // write leaves an earlier entry whole. A failed write() also makes commit() fail, which is why
    // its result isn't checked by itself.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(DesktopEntry::autostart(m_programPath));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> LoginItem::removeEntry() {
    QFile file(entryPath());
    // An entry that is already gone counts as removed.
    if (!file.exists() || file.remove())
        return std::nullopt;
    return file.errorString();
}

void LoginItem::set(bool enabled) {
    // Cleared first because the test at the end takes a set error to mean that this call failed.
    if (m_lastError) {
        m_lastError.reset();
        Q_EMIT changed();
    }
    if (const auto failure = enabled ? writeEntry() : removeEntry()) {
        qCCritical(lcLoginItem, "Login item change failed: %s", qUtf8Printable(*failure));
        //: Shown under the login item switch when the change failed; the reason follows.
        m_lastError = (enabled ? loginText("Couldn’t add Quillmoor to the apps that open at login: ")
                               : loginText("Couldn’t remove Quillmoor from the apps that open at login: ")) +
                      *failure;
        Q_EMIT changed();
    }
    refresh();
    if (!m_lastError)
        storeChoice(enabled ? openAtLogin : notNow);
}

std::optional<QString> LoginItem::storedChoice() const {
    const QVariant value = m_defaults.value(QString::fromLatin1(choiceKey));
    // A value of another type is treated as no choice rather than converted to text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString choice = value.toString();
    if (choice == QLatin1String(openAtLogin) || choice == QLatin1String(notNow))
        return choice;
    return std::nullopt;
}

void LoginItem::storeChoice(const char* choice) {
    m_defaults.setValue(choiceKey, QString::fromLatin1(choice));
}

void LoginItem::backfillChoice() {
    if (storedChoice())
        return;
    if (m_status == Status::enabled)
        storeChoice(openAtLogin);
}

void LoginItem::setLastError(std::optional<QString> error) {
    // Two empty values compare equal, so clearing an error that isn't there emits nothing.
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT changed();
}

void LoginItem::applyWelcomeChoice(bool open) {
    refresh();
    const bool registered = m_status == Status::enabled || m_status == Status::requiresApproval;
    if (open) {
        if (registered) {
            setLastError(std::nullopt);
            storeChoice(openAtLogin);
            return;
        }
        if (LoginItemPolicy::canRegister(m_programPath, paths::home())) {
            set(true);
            return;
        }
        // Nothing is registered: the caller shows this instead of a switch that is on.
        const QString folder = QFileInfo(m_programPath).absolutePath();
        if (LoginItemPolicy::temporaryFolder(m_programPath))
            //: Why the welcome could not set the app to open at login; %1 is the folder it runs from.
            setLastError(loginText("Quillmoor runs from %1, a temporary folder, so it can’t open at login. Move it to a "
                                   "lasting folder, then turn this on.")
                             .arg(folder));
        else
            //: Why the welcome could not set the app to open at login; %1 is the program's path.
            setLastError(loginText("Quillmoor can’t open at login from %1.").arg(m_programPath));
        storeChoice(notNow);
        return;
    }
    // set() records "notNow" itself, and only if the removal worked, so this path must not reach
    // the store below.
    if (registered) {
        set(false);
        return;
    }
    storeChoice(notNow);
}

}  // namespace quillmoor

#include "moc_login_item.cpp"
