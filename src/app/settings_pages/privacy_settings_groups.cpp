/*
 * Builds the privacy cards, which are mostly fixed text in a column wrapped by card(). Two parts
 * depend on the caller: the update line needs a host, and the privacy button needs a function to
 * run. systemPrivacySettings() makes such a function, or an empty one when the desktop tool is not
 * installed, and permissions() then leaves its button out.
 */
#include "app/settings_pages/privacy_settings_groups.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/quillmoor_settings_group.h"
#include "app/ui/settings_notes.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/settings_card_parts.h"

namespace quillmoor::PrivacySettingsGroups {

using SettingsNotes::note;
using SettingsNotes::text;
using SettingsCards::addLeading;
using SettingsCards::card;

// The switch is built off and disabled, with no signal connected, so this card neither reads nor
// writes a setting.
QWidget* screenSharing() {
    QWidget* body = SettingsNotes::column(10);
    auto* toggle = new QuillmoorSwitch(text("Hide from captures"), false, body);
    toggle->setObjectName(QString::fromLatin1(kHideFromCaptures));
    toggle->setEnabled(false);
    addLeading(body, toggle);
    body->layout()->addWidget(note(text("This desktop can’t keep a window out of screenshots or screen recordings, "
                                        "so Quillmoor shows up in captures like any other app."),
                                   body));
    return card("Screen sharing", body, "settings.screenSharing");
}

// Only the update line varies; a missing host and an empty one both drop it. The host is read
// once, while the card is built, so a later change needs a new card. The sentence is joined from
// two translated halves around the host: with "host" it reads "Updates: Quillmoor checks host for
// updates once a day, unless you turn that off in General."
QWidget* dataDestinations(const std::optional<QString>& updateHost) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(SettingsNotes::headingLabel(QStringLiteral("network"), text("Network requests"), body));
    // Only what this build sends: no update line without a feed.
    if (updateHost && !updateHost->isEmpty())
        body->layout()->addWidget(note(text("Updates: Quillmoor checks") + u' ' + *updateHost + u' ' +
                                           text("for updates once a day, unless you turn that off in General."),
                                       body));
    body->layout()->addWidget(
        note(text("Weather: your town’s coordinates go to MET Norway, which also sees your IP address."), body));
    body->layout()->addWidget(note(text("Plan my day transcribes on this computer."), body));
    body->layout()->addWidget(note(text("Connections: if you add a Mixpanel service account, Quillmoor uses it to read "
                                        "your project’s stats from Mixpanel."),
                                   body));
    body->layout()->addWidget(note(text("Machine readings and agent sessions travel over your own Tailscale and SSH "
                                        "connections. Clipboard history, notes drafts and focus history are stored on "
                                        "this computer."),
                                   body));
    return card("Where your data goes", body, "settings.dataDestinations");
}

// Takes no arguments and reads no state, so the wording has to be changed by hand when what is
// stored in the history changes.
QWidget* onThisComputer() {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(
        SettingsNotes::headingLabel(QStringLiteral("lock"), text("A bounded local activity history"), body));
    body->layout()->addWidget(note(text("Readings and lifecycle events support trends and your weekly recap. That "
                                        "history does not save dictated audio or prompt text."),
                                   body));
    return card("On this computer", body, "settings.onThisMac");
}

// The two arguments act at different times. An empty openPrivacy removes the button while the card
// is built, whereas diagnostic keeps the button visible and makes its click do nothing.
QWidget* permissions(bool diagnostic, std::function<void()> openPrivacy) {
    QWidget* body = SettingsNotes::column(10);
    body->layout()->addWidget(note(text("Quillmoor requests location when you use the location button, and uses "
                                        "the microphone only while you dictate."),
                                   body));
    body->layout()->addWidget(note(text("Quillmoor reads Claude Code, Codex and OpenCode session logs, on this computer or over SSH, for "
                                        "titles, turn state and plan usage only. Prompts, replies beyond a one-line "
                                        "preview, and tool inputs are not stored."),
                                   body));
    // Testing here also protects the handler below, since calling an empty std::function would
    // throw.
    if (openPrivacy) {
        auto* open = QuillmoorButton::action(text("Open privacy settings"), false, false, body);
        open->setObjectName(QString::fromLatin1(kOpenPrivacySettings));
        // Left alignment keeps the button at its natural width; without it the vertical layout
        // would stretch it across the card.
        static_cast<QVBoxLayout*>(body->layout())->addWidget(open, 0, Qt::AlignLeft);
        // The lambda holds its own copies of both values, because it runs long after this function
        // has returned. With body as context, the connection ends together with the card.
        QObject::connect(open, &QAbstractButton::clicked, body, [diagnostic, openPrivacy] {
            if (!diagnostic)
                openPrivacy();
        });
    }
    return card("Your permissions", body, "settings.permissions");
}

// Looks the program up on the PATH once per call and keeps the full path it found, so a program
// installed later is noticed only on the next call.
std::function<void()> systemPrivacySettings() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    // An empty function means there is nothing to open, which is the case permissions() tests for.
    if (program.isEmpty())
        return {};
    // The program starts detached, so it does not block Quillmoor and keeps running if Quillmoor
    // quits. "privacy" is passed as its own argument, with no shell in between.
    return [program] { QProcess::startDetached(program, {QStringLiteral("privacy")}); };
}

}  // namespace quillmoor::PrivacySettingsGroups
