#include "app/platform/presence_controller.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include "app/platform/session_presence.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/media/presence.h"

namespace quillmoor {

namespace {
Q_LOGGING_CATEGORY(lcPresence, "app.quillmoor.Presence")
}

PresenceController& PresenceController::shared() {
    static PresenceController* controller =
        new PresenceController(Preferences(), [] { return SessionPresence::system(); });
    return *controller;
}

PresenceController::PresenceController(Preferences defaults, PresenceSource source, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_source(std::move(source)) {}

PresenceController::~PresenceController() = default;

QString PresenceController::file() const {
    return Presence::path(paths::home());
}

bool PresenceController::relayOn() const {
    return m_defaults.boolean(QString::fromLatin1(kRelayKey)).value_or(false);
}

bool PresenceController::reminderOn() const {
    return m_defaults.boolean(QString::fromLatin1(kReminderKey)).value_or(true);
}

void PresenceController::setReminderOn(bool on) {
    m_defaults.setValue(QString::fromLatin1(kReminderKey), on);
    evaluate();
}

void PresenceController::start() {
    if (m_running)
        return;
    m_running = true;
    const quint64 generation = m_generation;
    // The desktop reports a lock as it happens; at launch the user has just started the
    // app in their session, so it counts as unlocked until told otherwise.
    m_locked = false;
    if (m_source) {
        m_presence = m_source();
        if (m_presence)
            connect(m_presence.get(), &SessionPresence::awayChanged, this, [this, generation](bool away) {
                if (generation == m_generation)
                    screen(away);
            });
    }
    setFile(relayOn() && !m_locked);
    evaluate();
}

void PresenceController::stop() {
    m_running = false;
    ++m_generation;
    m_presence.reset();
    setFile(false);
}

void PresenceController::screen(bool locked) {
    if (!m_running)
        return;
    m_locked = locked;
    if (relayOn())
        setFile(!locked);
    evaluate();
}

void PresenceController::setFile(bool present) {
    const QString path = file();
    if (present) {
        if (QFileInfo::exists(path))
            return;
        PrivateFiles::sweepLeftovers(path);
        if (!PrivateFiles::makePrivateFolder(QFileInfo(path).path()) || !PrivateFiles::write(QByteArray(), path)) {
            // A link (say into a dotfiles folder) that leads nowhere is not replaced: what it
            // names stays the user's. Say so, rather than a bare failure.
            if (QFileInfo(path).isSymLink())
                qCWarning(lcPresence, "Presence file not updated: %s is a link that leads to no file; it is left "
                                      "as it is. Remove the link so the app can keep the file.",
                          qPrintable(path));
            else
                qCWarning(lcPresence, "Presence file not updated: %s", qPrintable(u"could not write " + path));
        }
        return;
    }
    if (!PrivateFiles::remove(path))
        qCWarning(lcPresence, "Presence file not updated: %s", qPrintable(u"could not remove " + path));
}

void PresenceController::evaluate() {
    // The waiting reminder's rules run here once the reminder arrives; watchers are told
    // that the settings were taken in.
    if (m_running)
        Q_EMIT evaluated();
}

}  // namespace quillmoor
