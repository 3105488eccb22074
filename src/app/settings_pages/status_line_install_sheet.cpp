/*
 * Builds a window-modal dialog that explains a pending edit of Claude Code's settings and asks for
 * a yes or no. The constructor lays out two pages in one stacked layout, the review and the
 * curtain notice, and followCurtain() picks between them at the start and again when the curtain
 * watch reports a change. The dialog writes nothing itself: both answers travel through QDialog's
 * accepted and rejected signals to the callbacks the caller gave, and the caller acts on them.
 */
#include "app/settings_pages/status_line_install_sheet.h"
#include "app/ui/settings_notes.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>

#include "app/ui/hook_sheet_parts.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/curtain_views.h"
#include "app/ui/quillmoor_theme.h"
#include "core/hooks/claude_status_line.h"
#include "core/hooks/line_diff.h"

namespace quillmoor {

using namespace Qt::StringLiterals;
using QuillmoorTheme::Font;

namespace {

// Looks the text up in the "Quillmoor" context; a text with no translation comes back unchanged.
QString installSheetText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

// An edit without an original is compared against empty text, so the whole of the new file shows
// as additions.
QString StatusLineInstallSheet::differenceOf(const ClaudeSettingsEdit& edit) {
    return LineDiff::unified(edit.original.value_or(QString()), edit.updated, 2);
}

// Both pages and the confirm button have to exist before the first followCurtain(), which uses
// them without a null check. Either callback may be empty.
StatusLineInstallSheet::StatusLineInstallSheet(const ClaudeSettingsEdit& edit, bool repairing,
                                               std::function<void()> onCancel, std::function<void()> onConfirm,
                                               QWidget* parent, CurtainWatch* curtain)
    : QDialog(parent), m_curtain(curtain) {
    setObjectName(u"statusLineInstallSheet"_s);
    setWindowModality(Qt::WindowModal);
    // No maximum: a long path or diff gets the room the user gives the sheet.
    setMinimumSize(minimumWidth, minimumHeight);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QuillmoorTheme::surface());
    colors.setColor(QPalette::WindowText, QuillmoorTheme::text());
    colors.setColor(QPalette::Highlight, QuillmoorTheme::accent());
    setPalette(colors);
    setAutoFillBackground(true);

    m_stack = new QStackedLayout(this);
    m_body = new QWidget(this);
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(14);

    QScrollArea* scroll = SettingsNotes::scrollArea(m_body);
    scroll->setObjectName(u"statusLineInstallSheet.scroll"_s);
    auto* column = new QWidget(scroll);
    column->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);

    // Chosen once and kept, so the window title, the heading and title() agree.
    m_title = repairing ? installSheetText("Repair the status line helper?")
                        //: Title of the sheet that reviews the status-line helper's install.
                        : installSheetText("Install the status line helper?");
    setWindowTitle(m_title);
    inner->addWidget(HookViews::heading(m_title, column));

    //: Explanation on the status-line helper's install sheet.
    inner->addWidget(HookViews::label(installSheetText("Claude Code runs Quillmoor’s helper as its status line, and the helper "
                                                "saves only your plan usage to ~/.quillmoor/usage. If you already have a "
                                                "status line, the helper runs it after itself, so it prints as before."),
                                      Font::body, QuillmoorTheme::secondary(), column));

    //: The files the status-line helper's install touches; %1 is the helper's path.
    const QString script = installSheetText("%1  (owner-only)").arg(ClaudeStatusLine::scriptPath.toString());
    //: %1 is the path of Claude Code's settings.json.
    const QString settings = installSheetText("%1  (backed up first to settings.json.quillmoor-backup-<time>)").arg(edit.path);
    // The same two strings the code lines below show, joined for files().
    m_files = script + u'\n' + settings;
    auto* files = new QVBoxLayout;
    files->setSpacing(3);
    files->addWidget(HookViews::codeLine(script, column));
    files->addWidget(HookViews::codeLine(settings, column));
    inner->addLayout(files);

    m_difference = new SettingsDiffView(differenceOf(edit), diffHeight, column);
    m_difference->setObjectName(u"statusLineDifference"_s);
    inner->addWidget(m_difference);
    inner->addStretch(1);
    scroll->setWidget(column);
    // The stretch gives the scroll area the spare height. The buttons sit outside it, so a long
    // path or diff cannot push them out of reach.
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    //: Button of the status-line helper's install sheet.
    m_cancel = new QPushButton(installSheetText("Cancel"), m_body);
    // A focused auto-default button takes over Return in a QDialog. Switching that off keeps
    // Return on the confirm button even while Cancel has the focus.
    m_cancel->setAutoDefault(false);
    //: Button of the status-line helper's install sheet.
    m_confirm = new QPushButton(repairing ? installSheetText("Repair") : installSheetText("Install"), m_body);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    m_notice = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->setContentsMargins(padding, padding, padding, padding);
    noticeLayout->addWidget(new CurtainNotice(CurtainPane::approvals, m_notice));
    noticeLayout->addStretch(1);
    m_stack->addWidget(m_body);
    m_stack->addWidget(m_notice);
    if (m_curtain)
        connect(m_curtain, &CurtainWatch::changed, this, &StatusLineInstallSheet::followCurtain);
    // The signal reports later changes only, so the starting page is set here. With the curtain
    // already down, the sheet opens on the notice.
    followCurtain();

    // Escape rejects and Return accepts through QDialog's own keys.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    // QDialog emits rejected for Cancel, Escape and closing the window alike, so onCancel covers
    // all three.
    connect(this, &QDialog::rejected, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(this, &QDialog::accepted, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm();
    });
    resize(idealWidth, idealHeight);
}

// Works the state out afresh on each call, so it can run any number of times. Without a watch
// nothing is hidden. The button is disabled together with the page switch, so the edit cannot be
// confirmed by a click while its review is out of view.
void StatusLineInstallSheet::followCurtain() {
    const bool hidden = m_curtain && m_curtain->hidesApprovals();
    m_stack->setCurrentWidget(hidden ? m_notice : m_body);
    m_confirm->setEnabled(!hidden);
}

// The current page is itself the state, so there is no separate flag to keep in step.
bool StatusLineInstallSheet::showsCurtainNotice() const {
    return m_stack->currentWidget() == m_notice;
}

void StatusLineInstallSheet::keyPressEvent(QKeyEvent* event) {
    // Under the curtain Return confirms nothing the user cannot see.
    if (showsCurtainNotice() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Accepting the key here keeps it from QDialog, which would look for the default button.
        // Escape is not matched above, so it still cancels under the curtain.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString StatusLineInstallSheet::title() const {
    return m_title;
}

QString StatusLineInstallSheet::files() const {
    return m_files;
}

QString StatusLineInstallSheet::difference() const {
    return m_difference->diff();
}

}  // namespace quillmoor

#include "moc_status_line_install_sheet.cpp"
