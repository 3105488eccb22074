/*
 * Shows whether Claude Code's settings run the status line helper, and installs or repairs it. A
 * click goes through begin(), which finds Python, inspects the settings and computes the edit,
 * then through the review sheet to confirm(), which writes the script and applies the edit.
 * Attempts end in finishWork(), which rereads the file before the group becomes idle. The steps
 * are asynchronous and share m_status, m_working, m_message and m_failed, which updateView() turns
 * into widgets, so a change to them needs a call to it. Callbacks hold the group weakly, as it may
 * be deleted meanwhile.
 */
#include "app/settings_pages/usage_settings_group.h"

#include <cerrno>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include "app/platform/background_pool.h"
#include "app/platform/own_pasteboard.h"
#include "app/views/curtain/store_curtain_watch.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/settings_pages/status_line_install_sheet.h"
#include "app/store/store_preferences.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/paths.h"
#include "core/foundation/preferences.h"
#include "core/foundation/private_files.h"
#include "core/sessions/local_agents.h"
#include "core/sessions/local_python.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

QString usageText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

// A small, wrapped note in the secondary colour. The text is plain: it is escaped before it goes
// into the rich-text wrapper, so a character such as < shows as itself instead of starting a tag.
QLabel* usageNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFont(QuillmoorTheme::font(Font::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QuillmoorTheme::secondary());
    label->setPalette(palette);
    // Line spacing 3 through the rich-text line height.
    label->setTextFormat(Qt::RichText);
    label->setText(u"<div style=\"line-height: 3px; -qt-line-height-type: line-distance;\">"_s + text.toHtmlEscaped() +
                   u"</div>"_s);
    return label;
}

// Claude Code's settings.json, links resolved.
QString settingsPath() {
    // AgentHomes takes the environment as a plain hash, so the process environment is copied into
    // one. It supplies the Claude folder that the file name is added to.
    QHash<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        environment.insert(key, system.value(key));
    const QString path = AgentHomes(environment, paths::home()).claude + u"/settings.json"_s;
    // canonicalFilePath() is empty when the file does not exist. The unresolved path is then
    // returned, so callers still get the place where the file would be.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// The file's bytes when it is a regular file of at most the limit; none otherwise.
std::optional<QByteArray> readSettings(const QString& path) {
    // The reason for a failed read is dropped here: a missing file, an unreadable one and one over
    // the limit all reach the status check as no settings.
    auto bytes = PrivateFiles::read(path, UsageSettingsGroup::maximumSettingsBytes);
    return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

}  // namespace

QString UsageSettingsGroup::title() {
    //: Title of the settings group about Claude's plan usage.
    return usageText("Plan usage");
}

const QString& UsageSettingsGroup::snippet() {
    // Built on the first call and kept, which is why a reference can be returned. It names plain
    // python3 rather than the interpreter found on this computer, since the text is meant to be
    // pasted on another machine.
    static const QString text = u"\"statusLine\": { \"type\": \"command\", \"command\": \""_s +
                                ClaudeStatusLine::command(u"python3", std::nullopt) + u"\" }"_s;
    return text;
}

// Widgets come first, then updateView(), then refresh(), because the last two use the labels and
// buttons without null checks. The group keeps a reference to the preferences, so they must
// outlive it.
UsageSettingsGroup::UsageSettingsGroup(bool diagnostic, Preferences& defaults, QWidget* parent)
    : QWidget(parent), m_diagnostic(diagnostic), m_defaults(defaults) {
    setObjectName(u"usageSettingsGroup"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(13);

    //: Note of the plan usage settings.
    layout->addWidget(usageNote(usageText("Codex’s 5-hour and weekly limits come from its own session logs, with no setup. "
                                     "Claude Code shares its limits only with a status line command, so Quillmoor "
                                     "can’t see them until you add its small status line helper."),
                           this));
    //: Note of the plan usage settings.
    layout->addWidget(usageNote(usageText("Until then Quillmoor still shows when a Claude limit stops a turn, and when it "
                                     "resets. Nothing signs in to your accounts."),
                           this));

    // The status row.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    //: Title of the status row of the plan usage settings.
    auto* rowTitle = new QLabel(usageText("Status line helper on this computer"), this);
    rowTitle->setFont(QuillmoorTheme::font(Font::body));
    texts->addWidget(rowTitle);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(4);
    m_statusIcon = new QLabel(this);
    m_statusIcon->setPixmap(QPixmap::fromImage(QuillmoorSymbols::image(u"exclamationmark.triangle"_s, 11,
                                                                        QuillmoorTheme::secondary(),
                                                                        devicePixelRatioF())));
    statusLine->addWidget(m_statusIcon);
    m_statusText = new QLabel(this);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setObjectName(u"statusLineHelperStatus"_s);
    m_statusText->setFont(QuillmoorTheme::font(Font::caption));
    QPalette secondary = m_statusText->palette();
    secondary.setColor(QPalette::WindowText, QuillmoorTheme::secondary());
    m_statusText->setPalette(secondary);
    statusLine->addWidget(m_statusText);
    statusLine->addStretch(1);
    texts->addLayout(statusLine);
    row->addLayout(texts, 1);
    auto* progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator without a percentage; updateView() shows it
    // while work is under way.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(48, 6);
    m_progress = progress;
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    //: Button of the plan usage settings when the helper was changed since its install.
    m_repair = QuillmoorButton::action(usageText("Repair…"), false, false, this);
    m_repair->setObjectName(u"statusLineRepair"_s);
    // Both buttons run the same steps. The flag is carried along to the sheet, where it selects
    // the wording.
    connect(m_repair, &QAbstractButton::clicked, this, [this] { begin(true); });
    row->addWidget(m_repair, 0, Qt::AlignVCenter);
    //: Button of the plan usage settings when the helper is not installed.
    m_install = QuillmoorButton::action(usageText("Install…"), false, false, this);
    m_install->setObjectName(u"statusLineInstall"_s);
    connect(m_install, &QAbstractButton::clicked, this, [this] { begin(false); });
    row->addWidget(m_install, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    //: Switch of the plan usage settings.
    m_hint = new QuillmoorSwitch(usageText("Say in the status line when Quillmoor isn’t open"), openHint(), this);
    m_hint->setObjectName(u"statusLineOpenHint"_s);
    // Connected after the switch got its stored value, so building the group does not write the
    // preference back. On a toggle the value is written and synced before hintChanged runs, so a
    // listener that reads the preference finds the new one.
    connect(m_hint, &QAbstractButton::toggled, this, [this](bool on) {
        StorePreferences::write(m_defaults, StorePreferences::statusLineOpenHint, on);
        m_defaults.sync();
        if (hintChanged)
            hintChanged();
    });
    layout->addWidget(m_hint);
    //: Note under the open-hint switch of the plan usage settings.
    m_hintNote = usageNote(usageText("After a restart or a crash, never after you quit Quillmoor yourself or while it’s "
                                "paused."),
                      this);
    layout->addWidget(m_hintNote);

    //: Note of the plan usage settings.
    layout->addWidget(usageNote(usageText("Already have a status line? The helper runs yours after itself, so it prints "
                                     "as before. On an SSH machine, copy the helper to ~/.quillmoor/bin there and add "
                                     "this setting yourself."),
                           this));
    //: Button of the plan usage settings.
    auto* copy = new QuillmoorTextButton(usageText("Copy the setting for an SSH machine"), this);
    copy->setObjectName(u"statusLineCopySetting"_s);
    connect(copy, &QAbstractButton::clicked, this, &UsageSettingsGroup::copySnippet);
    layout->addWidget(copy, 0, Qt::AlignLeft);

    // Holds the outcome of the last action. It is plain text because messages can contain paths
    // and system errors, and selectable so that they can be copied.
    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setObjectName(u"statusLineMessage"_s);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(QuillmoorTheme::font(Font::caption));
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_messageLabel);

    // Gives the widgets a consistent state before the first read comes back. In diagnostic mode
    // refresh() settles the status at once, without a worker.
    updateView();
    refresh();
}

// The sheet is a child and would be deleted later by QObject. Deleting it here does so while the
// members of this group still exist.
UsageSettingsGroup::~UsageSettingsGroup() {
    if (m_sheet)
        delete m_sheet.data();
}

// An unset status means that no check has finished yet, which is different from a finished check
// that found no helper.
QString UsageSettingsGroup::statusText() const {
    if (!m_status)
        //: Status of the status-line helper while it is being checked.
        return usageText("Checking…");
    switch (*m_status) {
    case ClaudeStatusLine::Status::installed:
        //: Status of the status-line helper.
        return usageText("Installed");
    case ClaudeStatusLine::Status::changedSinceInstall:
        //: Status of the status-line helper when settings.json no longer runs the command the app installed.
        return usageText("Changed since install");
    case ClaudeStatusLine::Status::notInstalled:
        //: Status of the status-line helper.
        return usageText("Not installed");
    }
    // Reached only by a value outside the three cases above.
    return {};
}

// The command stored by the last successful setup. An empty string stands for none, and
// applyStatus() turns it back into an absent value.
QString UsageSettingsGroup::recorded() const {
    return StorePreferences::read(m_defaults, StorePreferences::statusLineHelperCommand).value_or(QString());
}

// On unless the user has switched it off: a preference that was never written reads as true.
bool UsageSettingsGroup::openHint() const {
    return StorePreferences::read(m_defaults, StorePreferences::statusLineOpenHint).value_or(true);
}

// Asks isHidden() rather than isVisible(), so the answer follows what updateView() chose even
// while the window around the group is not shown. Null while checking and once the helper is
// installed, since both buttons are hidden then.
QuillmoorButton* UsageSettingsGroup::actionButton() const {
    if (!m_install->isHidden())
        return m_install;
    if (!m_repair->isHidden())
        return m_repair;
    return nullptr;
}

void UsageSettingsGroup::setRecorded(const QString& command) {
    StorePreferences::write(m_defaults, StorePreferences::statusLineHelperCommand, command);
    m_defaults.sync();
}

void UsageSettingsGroup::refresh() {
    refreshThen({});
}

// Reads the settings again and then calls `then`, which may be empty. In diagnostic mode no file
// is touched: the status becomes not installed and `then` runs before this returns. Otherwise
// `then` runs later on the application's thread, unless the group has been deleted by that time.
void UsageSettingsGroup::refreshThen(std::function<void()> then) {
    if (m_diagnostic) {
        m_status = ClaudeStatusLine::Status::notInstalled;
        updateView();
        if (then)
            then();
        return;
    }
    // Numbers the reads. If reads 1 and 2 overlap and 2 returns first, the counter stands at 2, so
    // the late result of 1 is not applied.
    const quint64 generation = ++m_readGeneration;
    const QString path = settingsPath();
    QPointer<UsageSettingsGroup> self(this);
    // The file is read off the main thread; the answer comes back on it.
    BackgroundPools::settings().start([self, path, generation, then = std::move(then)] {
        std::optional<QByteArray> bytes = readSettings(path);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, bytes = std::move(bytes), then] {
                if (!self)
                    return;
                // An older read never overrides a newer one.
                if (generation == self->m_readGeneration)
                    self->applyStatus(bytes);
                // Runs for an outdated read as well. finishWork() clears m_working from here, so
                // skipping the call would leave the buttons disabled.
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

// Compares the file with the recorded command, so the record must be stored before the read that
// is meant to confirm a setup. It also has to run on the group's own thread, since it reads the
// preferences and changes widgets.
void UsageSettingsGroup::applyStatus(const std::optional<QByteArray>& settings) {
    const QString command = recorded();
    m_status = ClaudeStatusLine::status(settings, command.isEmpty() ? std::nullopt : std::optional(command));
    updateView();
}

// Starts an install or a repair. Nothing is written to settings.json in this step; it ends in a
// sheet to review, a message that nothing needs changing, or an error.
void UsageSettingsGroup::begin(bool repairing) {
    if (m_diagnostic || m_working)
        return;
    // Set before the first asynchronous step, so a second click returns at the check above instead
    // of starting a parallel run.
    m_working = true;
    m_message.reset();
    m_failed = false;
    updateView();
    QPointer<UsageSettingsGroup> self(this);
    // The found interpreter is passed on by value, because it becomes part of the command written
    // to the settings.
    ApprovalHelper::findPython(launcher, this, [self, repairing](std::optional<QString> python) {
        if (!self)
            return;
        if (!python) {
            const ApprovalHelper::Failure failure{-1, LocalPython::problem()};
            self->fail(failure.description());
            return;
        }
        const ApprovalMachine machine{QString(), usageText("This computer")};
        ClaudeSettingsEdit::inspect(
            machine, self,
            [self, machine, python = *python, repairing](std::expected<ClaudeSettingsEdit::Inspection, HookChangeError>
                                                             inspection) {
                if (!self)
                    return;
                if (!inspection) {
                    self->fail(describe(inspection.error()));
                    return;
                }
                // Stays absent when the inspection found no settings, which install() receives as
                // different from an empty file.
                std::optional<QByteArray> original;
                if (inspection->settings)
                    original = inspection->settings->toUtf8();
                const auto updated = ClaudeStatusLine::install(original, python);
                if (!updated) {
                    self->fail(updated.error().description());
                    return;
                }
                // Identical bytes mean that the settings already hold what an install would write,
                // so there is no difference to review and no sheet is shown.
                if (original && *updated == *original) {
                    // The record may be missing or old even though the file is right. Taking the
                    // command from the file lets the check in finishWork() compare against what is
                    // really there.
                    self->setRecorded(ClaudeStatusLine::detect(*updated).helperCommand().value_or(QString()));
                    self->m_failed = false;
                    //: Result of Install… when settings.json already runs the helper.
                    self->m_message = usageText("The status line helper is already set up.");
                } else {
                    // Carries the inspection the edit was computed from together with the new
                    // text, so the sheet and the later apply work from the same edit.
                    self->present(Review{ClaudeSettingsEdit(machine, *inspection, QString::fromUtf8(*updated)),
                                         repairing});
                }
                // Also runs after the sheet was opened, so the group is not marked as working
                // while the user reads it; confirm() sets the mark again.
                self->finishWork();
            },
            self->launcher);
    });
}

// Opens the review for one edit, replacing a sheet that is still open so that at most one exists.
// open() returns at once, and the answer arrives through the two callbacks.
void UsageSettingsGroup::present(const Review& review) {
    if (m_sheet)
        delete m_sheet.data();
    QPointer<UsageSettingsGroup> self(this);
    auto* sheet = new StatusLineInstallSheet(
        review.edit, review.repairing,
        [self] {
            if (self)
                self->closeSheet();
        },
        [self, review] {
            // The review was captured by value, because the caller's object is gone by the time
            // the user answers.
            if (!self)
                return;
            self->closeSheet();
            self->confirm(review);
        },
        this, curtainWatchOfStore(curtainStore, this));
    sheet->setWindowFlag(Qt::Sheet);
    m_sheet = sheet;
    sheet->open();
}

void UsageSettingsGroup::closeSheet() {
    // Called from within the sheet's own signals, so the sheet must not be deleted on the spot;
    // deleteLater() waits for the event loop. The pointer is cleared first, so the group already
    // counts as having no sheet. A second call does nothing.
    if (StatusLineInstallSheet* sheet = m_sheet.data()) {
        m_sheet.clear();
        sheet->deleteLater();
    }
}

void UsageSettingsGroup::confirm(const Review& review) {
    m_working = true;
    updateView();
    // The script is written before the settings, so settings.json is not pointed at a helper that
    // could not be put in place. If writing it fails, the settings stay untouched.
    if (const auto error = installScript()) {
        fail(*error);
        return;
    }
    QPointer<UsageSettingsGroup> self(this);
    // The new text is copied into the callback, since the review belongs to the caller and may not
    // last until the result arrives.
    review.edit.apply(
        HookScriptAction::keep, this,
        [self, updated = review.edit.updated](std::expected<ApprovalApplyResult, HookChangeError> result) {
            if (!self)
                return;
            if (!result) {
                self->fail(describe(result.error()));
                return;
            }
            // Records the command as detected in the text just applied. This has to come before
            // finishWork(), whose status check compares the file with this record.
            self->setRecorded(
                ClaudeStatusLine::detect(updated.toUtf8()).helperCommand().value_or(QString()));
            self->m_failed = false;
            // There is a backup path only when the apply step reports one, so the message promises
            // saved settings just in that case.
            if (result->backup)
                //: Result of installing the status-line helper; %1 is the backup of settings.json.
                self->m_message = usageText("The status line helper is set up. Your previous settings are saved at "
                                            "%1.")
                                      .arg(*result->backup);
            else
                //: Result of installing the status-line helper.
                self->m_message = usageText("The status line helper is set up.");
            self->finishWork();
        },
        launcher);
}

// Puts the helper script into the user's home folder. Returns nothing on success and a message
// ready for display on failure, the reverse of the usual reading of an optional. A `resource` that
// is not set counts as a missing script.
std::optional<QString> UsageSettingsGroup::installScript() {
    const std::optional<QByteArray> bytes = resource ? resource(u"quillmoor_statusline") : std::nullopt;
    if (!bytes)
        //: Error of the status-line helper's install.
        return usageText("The helper is missing. Rebuild Quillmoor.");
    const QString base = QDir(paths::home()).filePath(u".quillmoor"_s);
    const QString folder = base + u"/bin"_s;
    //: Error of the status-line helper's install; %1 is a path, %2 the system's reason.
    const auto failed = [](const QString& path) {
        return usageText("Quillmoor couldn’t write %1: %2").arg(path, qt_error_string(errno));
    };
    // The outer folder is made before the inner one, and the second call is skipped when the first
    // fails. For a home of /home/sam the folder is /home/sam/.quillmoor/bin.
    if (!PrivateFiles::makePrivateFolder(base) || !PrivateFiles::makePrivateFolder(folder))
        return failed(folder);
    const QString file = folder + u'/' + ClaudeStatusLine::script.toString();
    PrivateFiles::sweepLeftovers(file);
    if (!PrivateFiles::write(*bytes, file))
        return failed(file);
    // Owner may read, write and run it.
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return failed(file);
    return std::nullopt;
}

// Diagnostic mode leaves the user's clipboard alone. Clearing the failure flag keeps the
// confirmation from appearing in the colour of an earlier error.
void UsageSettingsGroup::copySnippet() {
    if (m_diagnostic)
        return;
    OwnPasteboard::writeText(snippet());
    m_failed = false;
    //: Result of copying the status-line setting.
    m_message = usageText("The setting is on your clipboard.");
    updateView();
}

// The common end of a failed attempt. The message is set first, so it is already on screen while
// the closing check runs.
void UsageSettingsGroup::fail(const QString& message) {
    m_failed = true;
    m_message = message;
    finishWork();
}

// Every attempt ends with a fresh status check, then the group is idle again.
void UsageSettingsGroup::finishWork() {
    // Shows the message at once. The buttons stay disabled until the read returns, because
    // m_working is cleared only in the callback below.
    updateView();
    QPointer<UsageSettingsGroup> self(this);
    refreshThen([self] {
        if (!self)
            return;
        self->m_working = false;
        self->updateView();
    });
}

// Derives the widgets from the shared state in one place. It changes none of that state, so it can
// be called after any step, and it emits stateChanged() each time, even when nothing looks
// different.
void UsageSettingsGroup::updateView() {
    using Status = ClaudeStatusLine::Status;
    m_statusText->setText(statusText());
    // An unset status equals none of the values compared here, so during the first check the icon,
    // both buttons and the hint switch are all hidden.
    m_statusIcon->setVisible(m_status == Status::changedSinceInstall);
    m_progress->setVisible(m_working);
    m_repair->setVisible(m_status == Status::changedSinceInstall);
    m_install->setVisible(m_status == Status::notInstalled);
    m_repair->setEnabled(!m_working);
    m_install->setEnabled(!m_working);
    // The open-hint switch and its note appear only with an installed helper, as the hint is
    // something the status line says.
    const bool installed = m_status == Status::installed;
    m_hint->setVisible(installed);
    m_hintNote->setVisible(installed);
    m_messageLabel->setVisible(m_message.has_value());
    m_messageLabel->setText(m_message.value_or(QString()));
    QPalette palette = m_messageLabel->palette();
    // Relies on m_failed being set together with m_message: errors get the danger colour, results
    // the accent.
    palette.setColor(QPalette::WindowText, m_failed ? QuillmoorTheme::danger() : QuillmoorTheme::accent());
    m_messageLabel->setPalette(palette);
    Q_EMIT stateChanged();
}

}  // namespace quillmoor

#include "moc_usage_settings_group.cpp"
