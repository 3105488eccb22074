/*
 * Shows the state of the app's updates as a card that is thrown away and rebuilt whenever the
 * controller reports a change. rebuild() works from top to bottom: version and check button, then
 * a failure or the time of the last check, then the switches and an explanation. The switches and
 * the button call the controller directly, and its changed signal brings the next rebuild. In
 * diagnostic mode the card is built once with sample values and listens to no changes. Each
 * rebuild replaces the child widgets, so a pointer taken from an accessor is good only until the
 * next one.
 */
#include "app/views/updates/updates_settings_group.h"
#include "core/foundation/count_text.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/retired_widgets.h"
#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/plain_label.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/surfaces.h"
#include "app/controllers/updates/update_controller.h"

namespace quillmoor {

namespace {

// The literal must be the exact source text in the translation files, because it serves as the
// lookup key.
QString updatesText(const char* source) {
    return QCoreApplication::translate("Quillmoor", source);
}

}  // namespace

// The layout must be installed before rebuild() runs, since rebuild() fetches it back and fills
// it. The controller is held by reference and must outlive the widget.
UpdatesSettingsGroup::UpdatesSettingsGroup(UpdateController& controller, bool diagnostic, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_diagnostic(diagnostic) {
    setObjectName(QStringLiteral("updateSettingsGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(QuillmoorSettingsGroup::spacing);
    // A diagnostic card does not follow the controller, so the rebuild below is the one that gives
    // it its content.
    if (!m_diagnostic)
        // Queued: a switch of the card may be what changed the controller.
        connect(&m_controller, &UpdateController::changed, this, &UpdatesSettingsGroup::rebuild, Qt::QueuedConnection);
    rebuild();
}

QWidget* UpdatesSettingsGroup::card(UpdateController& controller, bool diagnostic) {
    //: Title of the settings card about updates.
    return new QuillmoorSettingsGroup(updatesText("Updates"), new UpdatesSettingsGroup(controller, diagnostic));
}

// The host is inserted after translation, so a translation can place %1 wherever its sentence
// needs it.
QString UpdatesSettingsGroup::explanation(const QString& host) {
    //: Under the update switches; %1 is the update server's host name.
    return updatesText("Quillmoor asks %1 once a day whether a new version is out. Every update is signed and checked "
                       "before it installs. Betas arrive sooner and may have rough edges; turning them off keeps your "
                       "version until the next regular release passes it.")
        .arg(host);
}

// Builds the whole content anew instead of updating single widgets, so no old state can linger
// when a row appears or disappears.
void UpdatesSettingsGroup::rebuild() {
    // The cast holds because the constructor installs a QVBoxLayout before the first call.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The old rows have to leave the layout first, or the new ones would be added below them.
    retireLayoutItems(column);
    // The status row is optional. Without this reset, status() would still return the previous
    // build's widget when neither kind of status applies now.
    m_status = nullptr;
    // The sample counts as running, which keeps its button and switches enabled.
    const bool running = m_diagnostic || m_controller.running();

    auto* versionRow = new QHBoxLayout();
    versionRow->addWidget(new SymbolView(QStringLiteral("arrow.triangle.2.circlepath"), 14, QuillmoorTheme::text(), this));
    // The sample uses a fixed version number, so its content does not vary with the running
    // version.
    m_version = plainLabel(QStringLiteral("Quillmoor ") +
                               (m_diagnostic ? QStringLiteral("0.8") : m_controller.version()),
                           QuillmoorTheme::font(QuillmoorTheme::Font::body), QuillmoorTheme::text(), this);
    m_version->setObjectName(QStringLiteral("updateVersion"));
    versionRow->addWidget(m_version);
    versionRow->addStretch(1);
    m_check = QuillmoorButton::action(updatesText("Check for Updates…"), false, false, this);
    m_check->setObjectName(QStringLiteral("updateCheck"));
    m_check->setEnabled(running);
    // In the sample the button is enabled but connected to nothing.
    if (!m_diagnostic)
        connect(m_check, &QAbstractButton::clicked, &m_controller, &UpdateController::checkForUpdates);
    versionRow->addWidget(m_check);
    column->addLayout(versionRow);

    if (!m_diagnostic) {
        // A failure takes precedence over the time of the last check, and it is shown even when
        // the controller is not running. The time below needs a running controller.
        if (const std::optional<QString>& failure = m_controller.lastFailure()) {
            m_status = new QWidget(this);
            m_status->setObjectName(QStringLiteral("updateFailure"));
            auto* notice = new QVBoxLayout(m_status);
            notice->setContentsMargins(0, 0, 0, 0);
            notice->setSpacing(4);
            const QFont caption = QuillmoorTheme::font(QuillmoorTheme::Font::caption);
            auto* head = new QHBoxLayout();
            head->setSpacing(4);
            head->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 11, QuillmoorTheme::danger(),
                                           m_status));
            head->addWidget(plainLabel(updatesText("The last update didn't go through"), caption,
                                       QuillmoorTheme::danger(), m_status));
            head->addStretch(1);
            notice->addLayout(head);
            // The controller's message is shown as it stands below the translated heading. It
            // wraps and can be selected with the mouse, so a user can copy it.
            QLabel* message = plainLabel(*failure, caption, QuillmoorTheme::secondary(), m_status);
            message->setWordWrap(true);
            message->setTextInteractionFlags(Qt::TextSelectableByMouse);
            notice->addWidget(message);
            QLabel* again = plainLabel(updatesText("Quillmoor tries again tomorrow, or choose Check for Updates… now."),
                                       caption, QuillmoorTheme::secondary(), m_status);
            again->setWordWrap(true);
            notice->addWidget(again);
            column->addWidget(m_status);
        } else if (m_controller.running()) {
            // Before the first check there is no time to show; the row is left out and m_status
            // stays null.
            if (const std::optional<QDateTime> last = m_controller.lastCheck()) {
                // A clock that was set back can put the last check in the future. A check 300
                // seconds ahead gives -300, which becomes 0 and reads "just now".
                const qint64 seconds = std::max<qint64>(0, last->secsTo(QDateTime::currentDateTimeUtc()));
                QString when;
                // The divisions drop the remainder: 90 seconds is 1 minute, 3599 seconds is 59
                // minutes and 86399 seconds is 23 hours. "Yesterday" goes by elapsed time, from
                // 86400 to 172799 seconds, not by the calendar. Days are therefore counted from 2
                // upwards. The text is worked out at rebuild time and does not advance by itself.
                if (seconds < 60)
                    when = updatesText("just now");
                else if (seconds < 3600)
                    when = countText("Quillmoor", "%n minute(s) ago", seconds / 60);
                else if (seconds < 86400)
                    when = countText("Quillmoor", "%n hour(s) ago", seconds / 3600);
                else if (seconds < 2 * 86400)
                    when = updatesText("yesterday");
                else
                    when = countText("Quillmoor", "%n day(s) ago", seconds / 86400);
                QLabel* label = plainLabel(updatesText("Last checked %1.").arg(when),
                                           QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                                           QuillmoorTheme::secondary(), this);
                label->setObjectName(QStringLiteral("updateLastChecked"));
                m_status = label;
                column->addWidget(label);
            }
        }
    }

    // A copy that never checks draws every switch off, whatever was saved.
    const bool live = !m_diagnostic && m_controller.running();
    // The sample shows this switch on and the other two off.
    m_checks = new QuillmoorSwitch(updatesText("Check for updates automatically"),
                                   m_diagnostic || (live && m_controller.automaticallyChecks()), this);
    m_downloads = new QuillmoorSwitch(updatesText("Download and install updates automatically"),
                                      live && m_controller.automaticallyDownloads(), this);
    // Automatic downloads depend on automatic checks, so this switch is greyed while those are
    // off. Turning the checks on frees it at the rebuild that follows the controller's change.
    m_downloads->setEnabled(m_diagnostic || m_controller.automaticallyChecks());
    m_beta = new QuillmoorSwitch(updatesText("Get beta versions"), live && m_controller.betaUpdates(), this);
    if (m_diagnostic) {
        // Fixed sample: changes are ignored and snap back.
        for (QuillmoorSwitch* toggle : {m_checks, m_downloads, m_beta}) {
            // The starting state is remembered for each switch. Clicking a switch that is on sends
            // toggled(false), the handler sets it back, and that sends toggled(true), which equals
            // the remembered state and ends the exchange.
            const bool shown = toggle->isChecked();
            connect(toggle, &QAbstractButton::toggled, toggle, [toggle, shown](bool on) {
                if (on != shown)
                    toggle->setChecked(shown);
            });
        }
    } else {
        // Connected after the switches have received their initial state, so building the card
        // writes nothing back. The controller is the receiver, and Qt drops each connection when
        // the switch or the controller is destroyed.
        UpdateController* controller = &m_controller;
        connect(m_checks, &QAbstractButton::toggled, controller, &UpdateController::setAutomaticallyChecks);
        connect(m_downloads, &QAbstractButton::toggled, controller, &UpdateController::setAutomaticallyDownloads);
        connect(m_beta, &QAbstractButton::toggled, controller, &UpdateController::setBetaUpdates);
    }
    // Left alignment keeps each switch at its own width instead of stretching it across the card.
    column->addWidget(m_checks, 0, Qt::AlignLeft);
    column->addWidget(m_downloads, 0, Qt::AlignLeft);
    column->addWidget(m_beta, 0, Qt::AlignLeft);
    // An address without a host gives an empty string; the sentence then speaks of "the update
    // server" in general.
    const QString host = m_controller.configuration().feed.host();
    // Only what this copy really does: a build without a feed never checks.
    QString said = explanation(host.isEmpty() ? QStringLiteral("the update server") : host);
    // The missing feed is tested first, so a build without one gets this reason even when its
    // controller is not running either. The second text is left for copies that have a feed but do
    // not run updates.
    if (!m_diagnostic && !m_controller.configuration().hasFeed())
        //: Under the greyed update switches of a build made without an update feed.
        said = updatesText("Updates are off in this build: it was made without an update feed, so Quillmoor never "
                           "checks for new versions. Install new versions the way you installed this one.");
    else if (!running)
        //: Under the greyed update switches when the app runs from its build folder.
        said = updatesText("Updates are off for this copy: it runs from its build folder, not from an installed "
                           "copy, so Quillmoor never checks for new versions.");
    QLabel* explained = plainLabel(said, QuillmoorTheme::font(QuillmoorTheme::Font::caption),
                                   QuillmoorTheme::secondary(), this);
    explained->setObjectName(QStringLiteral("updateExplanation"));
    // The explanation is several sentences long, so it has to wrap inside the card.
    explained->setWordWrap(true);
    column->addWidget(explained);
    // Updates off for this run: the whole card is disabled.
    setEnabled(running);
}

}  // namespace quillmoor

#include "moc_updates_settings_group.cpp"
