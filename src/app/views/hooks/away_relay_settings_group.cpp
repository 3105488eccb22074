/*
 * Lets the user have Claude Code skip phone pushes while this computer is unlocked, by editing one
 * variable in its settings file. The switch reflects two sources, the controller's stored choice
 * and the setting read from the file in the background. A click runs begin(), which inspects the
 * file and works out the edit; if the text would change, a sheet asks first and confirm() applies
 * it. Once the file agrees, record() stores the choice and sets the presence file. Each attempt
 * ends in refresh(), so the switch shows what was really saved.
 */
#include "app/views/hooks/away_relay_settings_group.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/background_pool.h"
#include "app/views/hooks/away_relay_sheet.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/controllers/hooks/away_relay_controller.h"
#include "app/ui/quillmoor_switch.h"
#include "core/foundation/paths.h"
#include "core/foundation/private_files.h"
#include "core/sessions/local_agents.h"
#include "core/foundation/text.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

QString AwayRelaySettingsGroup::title() {
    return text("Remote Control While Away");
}

QString AwayRelaySettingsGroup::settingsPath() {
    // The process environment goes to AgentHomes together with the home folder, so that the
    // environment can influence which Claude folder is used.
    QHash<QString, QString> environment;
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    for (const QString& key : process.keys())
        environment.insert(key, process.value(key));
    const QString path = AgentHomes(environment, paths::home()).claude + QStringLiteral("/settings.json");
    // canonicalFilePath() follows links but returns an empty string when the file does not exist.
    // The plain path is used then, so a computer without a settings file still gets a path.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

std::optional<QByteArray> AwayRelaySettingsGroup::readSettings(const QString& path) {
    // A failed read and bytes that are not valid UTF-8 both give an empty result, so the caller
    // does not see a difference between them.
    auto bytes = PrivateFiles::read(path, maximumSettingsBytes);
    if (!bytes || !strictUtf8(*bytes))
        return std::nullopt;
    return std::move(*bytes);
}

void AwayRelaySettingsGroup::record(AwayRelayController& presence, bool turningOn) {
    // The choice is stored whether or not the controller runs, but the presence file is touched
    // only while it does. Turning on with the screen locked stores the choice and leaves the file
    // off, since pushes should come through then. The function is static so that an apply can
    // still record after the group is gone.
    presence.setRelay(turningOn);
    if (presence.running())
        presence.setFile(turningOn && !presence.locked());
}

AwayRelaySettingsGroup::AwayRelaySettingsGroup(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("settings.awayRelay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);
    layout->addWidget(HookViews::note(text("Claude Code's Remote Control can send push notifications to your phone. With "
                                           "this on, Claude Code skips them while this computer is unlocked and sends them as "
                                           "normal once the screen locks or Quillmoor quits."),
                                      this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const QString switchTitle = text("Skip phone pushes while this computer is unlocked");
    row->addWidget(HookViews::label(switchTitle, T::Font::body, T::text(), this), 1);
    m_spinner = new BusyIndicator(this);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_switch = new QuillmoorSwitch(QString(), false, this);
    m_switch->setObjectName(QStringLiteral("settings.awayRelay.switch"));
    m_switch->setAccessibleName(switchTitle);
    // Qt has already flipped the switch by now. update() puts it back to the known state, and
    // begin() then disables it while the settings are inspected.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch shows what the file and the stored choice say, never the click.
        update();
        begin(on);
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    m_other = HookViews::note(QString(), this);
    m_other->setObjectName(QStringLiteral("settings.awayRelay.other"));
    layout->addWidget(m_other);
    layout->addWidget(HookViews::note(
        text("It helps only with Claude Code 2.1.181 or later and push notifications turned on: run /config in Claude "
             "Code and turn on Push when Claude decides or Push when actions required. New sessions on this computer use it "
             "at once, and running sessions usually do when the setting is saved. SSH machines keep their pushes as "
             "they are. If Quillmoor quits unexpectedly, pushes stay skipped until it opens again."),
        this));
    m_reminder = new QuillmoorSwitch(text("Remind once when a session needs you for 3 min"), true, this);
    m_reminder->setObjectName(QStringLiteral("settings.awayRelay.reminder"));
    connect(m_reminder, &QAbstractButton::clicked, this, [this](bool on) {
        m_reminderOn = on;
        // The reminder needs no change to Claude Code's settings, so it is stored directly,
        // without inspection or sheet.
        if (!m_options.diagnostic)
            controller().setReminderOn(on);
        update();
    });
    layout->addWidget(switchSlot(m_reminder));
    layout->addWidget(HookViews::note(
        text("Only while this computer is unlocked, and never during a call, a screen recording or a focus session."), this));
    m_messageLine = HookViews::label(QString(), T::Font::caption, T::accent(), this, true, true);
    m_messageLine->setObjectName(QStringLiteral("settings.awayRelay.message"));
    layout->addWidget(m_messageLine);
    // No setting has been read yet, so the switch starts off and disabled. It becomes usable after
    // the first refresh(), which showing the group triggers.
    update();
}

AwayRelaySettingsGroup::~AwayRelaySettingsGroup() {
    // The sheet's parent is the window and not this group, so it would stay open if it were not
    // closed here.
    closeSheet();
}

AwayRelayController& AwayRelaySettingsGroup::controller() const {
    return m_options.controller ? *m_options.controller : AwayRelayController::shared();
}

void AwayRelaySettingsGroup::update() {
    // This function hides QWidget::update(), so a plain update() in this class sets the child
    // widgets from the members and does not merely schedule a repaint.
    const bool other = m_setting && m_setting->kind == AwayRelay::Setting::Kind::other;
    // On requires both the stored choice and the file to agree. If the choice is on but the
    // variable has been removed from the file, the switch shows off and stays enabled, so it can
    // be turned on again. A value set by something else disables it and shows the note naming that
    // value.
    m_switch->setChecked(m_relayOn && m_setting && m_setting->kind == AwayRelay::Setting::Kind::quillmoor);
    m_switch->setEnabled(!m_working && m_setting && !other);
    m_spinner->setVisible(m_working);
    m_other->setVisible(other);
    if (other)
        m_other->setText(text("Claude Code's settings already point %1 at %2, so Quillmoor leaves it alone.")
                             .arg(AwayRelay::variable.toString(), m_setting->value));
    m_reminder->setChecked(m_reminderOn);
    m_messageLine->setVisible(m_message.has_value());
    m_messageLine->setText(m_message.value_or(QString()));
    HookViews::setColor(m_messageLine, m_failed ? T::danger() : T::accent());
}

void AwayRelaySettingsGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        refresh();
}

void AwayRelaySettingsGroup::refresh() {
    // Diagnostic mode reads neither the controller nor the file, but still emits refreshed() so
    // that anyone waiting for it continues.
    if (m_options.diagnostic) {
        m_setting = AwayRelay::Setting::absent();
        update();
        Q_EMIT refreshed();
        return;
    }
    // The stored choices are at hand and shown at once; the file's setting follows when the
    // background read finishes.
    m_relayOn = controller().relayOn();
    m_reminderOn = controller().reminderOn();
    update();
    // Each read takes the next number. If reads 1 and 2 overlap and 1 finishes last, it no longer
    // matches m_reads and is dropped, so an older file state cannot replace a newer one. A dropped
    // read does not emit refreshed() either.
    const quint64 read = ++m_reads;
    // The watcher is a child of the group, so its handler does not run after the group is
    // destroyed. It is connected before it gets its future so that a quick read cannot finish
    // unnoticed.
    auto* watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read] {
        watcher->deleteLater();
        // Only the newest read counts.
        if (read != m_reads)
            return;
        m_setting = AwayRelay::setting(watcher->result());
        update();
        Q_EMIT refreshed();
    });
    // Resolving the links and reading both touch the user's folders: off the main thread.
    watcher->setFuture(
        QtConcurrent::run(BackgroundPools::settings().threads(), [] { return readSettings(settingsPath()); }));
}

void AwayRelaySettingsGroup::begin(bool turningOn) {
    if (m_options.diagnostic)
        return;
    // Setting this before update() disables the switch and shows the spinner until the inspection
    // has answered.
    m_working = true;
    m_message.reset();
    update();
    QPointer<AwayRelaySettingsGroup> self(this);
    const QString presenceFile = controller().file();
    ClaudeSettingsEdit::inspect(
        ApprovalMachine::thisMac(), this,
        [self, turningOn, presenceFile](std::expected<ClaudeSettingsEdit::Inspection, HookChangeError> inspection) {
            if (!self)
                return;
            if (!inspection) {
                self->m_failed = true;
                self->m_message = describe(inspection.error());
            } else {
                // transform() keeps missing settings apart from an empty file: without text there
                // is no value, rather than an empty array.
                const std::optional<QByteArray> current =
                    inspection->settings.transform([](const QString& s) { return s.toUtf8(); });
                // Only the new text is computed here; nothing has been written yet. An error, such
                // as settings that cannot be edited, ends the attempt with its description as the
                // message.
                const auto updated =
                    turningOn ? AwayRelay::install(current, presenceFile) : AwayRelay::remove(current);
                if (!updated) {
                    self->m_failed = true;
                    self->m_message = updated.error().description();
                } else if (*updated == current.value_or(QByteArray())) {
                    // The file already says what was asked, so there is nothing to confirm, and
                    // the choice is recorded straight away without a backup. Missing settings
                    // compare as empty bytes here.
                    self->finish(turningOn, std::nullopt);
                } else {
                    self->openSheet(Review{ClaudeSettingsEdit(ApprovalMachine::thisMac(), *inspection,
                                                              QString::fromUtf8(*updated)),
                                           turningOn});
                }
            }
            // refresh() also picks up a choice that finish() has just recorded. The working state
            // ends even when a sheet was opened, because waiting for the user is not work;
            // confirm() sets it again for the apply.
            self->refresh();
            self->m_working = false;
            self->update();
        },
        m_options.launcher);
}

void AwayRelaySettingsGroup::openSheet(const Review& review) {
    // A sheet still open from an earlier attempt is closed first, so m_sheet refers to one sheet
    // at a time.
    closeSheet();
    QPointer<AwayRelaySettingsGroup> self(this);
    auto* sheet = new AwayRelaySheet(
        review.edit, review.turningOn,
        [self] {
            if (self)
                self->closeSheet();
        },
        [self, review] {
            // The review is captured by value because the one passed in is a temporary of begin(),
            // long gone when the user confirms.
            if (self)
                self->confirm(review);
        },
        window());
    m_sheet = sheet;
    sheet->present();
}

void AwayRelaySettingsGroup::closeSheet() {
    HookViews::dismissSheet(m_sheet);
}

void AwayRelaySettingsGroup::confirm(const Review& review) {
    closeSheet();
    m_working = true;
    update();
    // The controller outlives the group, so an apply that finishes after the settings
    // window closed still stores the choice and sets the presence file.
    AwayRelayController* presence = &controller();
    QPointer<AwayRelaySettingsGroup> self(this);
    // The controller, not the group, is passed as the context, so the result is still handled
    // after the group has been destroyed.
    review.edit.apply(
        HookScriptAction::keep, presence,
        [self, presence, turningOn = review.turningOn](std::expected<ApprovalApplyResult, HookChangeError> result) {
            // Recording comes before the check on self because it must happen even without a
            // group. Everything after that check only concerns what the group displays. A failed
            // apply records nothing, so the stored choice keeps its old value.
            if (result)
                record(*presence, turningOn);
            if (!self)
                return;
            if (result) {
                // The last argument tells finish() that the choice was recorded above, so it is
                // not recorded twice.
                self->finish(turningOn, result->backup, true);
            } else {
                self->m_failed = true;
                self->m_message = describe(result.error());
            }
            self->refresh();
            self->m_working = false;
            self->update();
        },
        m_options.launcher);
}

void AwayRelaySettingsGroup::finish(bool turningOn, const std::optional<QString>& backup, bool recorded) {
    // The path without an edit in begin() leaves recorded unset and relies on this call to store
    // the choice and set the presence file.
    if (!recorded)
        record(controller(), turningOn);
    m_failed = false;
    QString message = turningOn ? text("Claude Code skips Remote Control pushes while this computer is unlocked.")
                                : text("Claude Code sends Remote Control pushes as before.");
    // The backup sentence appears only when the apply reports one; the path without an edit passes
    // none.
    if (backup)
        message += u' ' + text("Your previous settings are saved at %1.").arg(*backup);
    m_message = message;
}

}  // namespace quillmoor

#include "moc_away_relay_settings_group.cpp"
