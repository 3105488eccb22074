/*
 * Builds the sheet that asks for confirmation before a planned approval hook change. Three static
 * functions choose the title, explanation and confirm label from the plan's flags. The constructor
 * then stacks the explanation, command, file list, settings diff and script review in a scroll
 * area, with the buttons below it. The sheet applies nothing itself: it shows the plan and runs
 * the two callbacks it was given.
 */
#include "app/views/hooks/approval_install_sheet.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/hook_script_review_content.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/approvals/approvals_helper_commands.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/hooks/line_diff.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

QString ApprovalInstallSheet::title(const ApprovalHookPlan& plan) {
    // The order of the tests matters because the settings group starts an update with both
    // installing and updating set. Testing installing first would title an update "Turn on
    // approvals for …?".
    const char* format = plan.updating     ? "Update approvals for %1?"
                         : plan.installing ? "Turn on approvals for %1?"
                                           : "Turn off approvals for %1?";
    return text(format).arg(plan.machine.name);
}

QString ApprovalInstallSheet::explanation(const ApprovalHookPlan& plan) {
    // Same order as in title(), so an update gets the text about longer waits. Removal is what
    // remains when neither flag is set.
    if (plan.updating)
        return text("Claude Code’s time limit for the hook rises, so a wait of up to %1 can finish. Deny then stops "
                    "Claude, and Deny with Note lets it keep going with your note. Nothing is approved without you "
                    "unless you turn on YOLO mode.")
            .arg(HookViews::minutes(ClaudeHookSettings::defaultTimeout));
    if (plan.installing)
        return text("Claude Code will ask Quillmoor before showing a permission prompt or question. If you don't answer "
                    "in time, or Quillmoor isn't running, Claude asks in the terminal as usual. Nothing is approved "
                    "without you unless you turn on YOLO mode.");
    return text("Quillmoor's hook is removed. Your other hooks and settings stay as they are.");
}

QString ApprovalInstallSheet::confirmTitle(const ApprovalHookPlan& plan) {
    // Replacing a readable script that differs outranks the update and turn-on labels, so the
    // button itself mentions the backup. A removal fails the installing test here and ends at
    // "Turn off", even if the script would change.
    if (plan.hookReview.changesScript() &&
        plan.hookReview.installed.kind == HookReviewSnapshot::Installed::Kind::readable && plan.installing)
        return text("Back up and replace hook");
    if (plan.updating)
        return text("Update");
    if (plan.installing)
        return text("Turn on");
    return text("Turn off");
}

ApprovalInstallSheet::ApprovalInstallSheet(const ApprovalHookPlan& plan, CurtainWatch* curtain,
                                           std::function<void()> onCancel, std::function<void()> onConfirm,
                                           QWidget* parent)
    : HookSheet(curtain, QSize(600, 440), QSize(640, 600), parent) {
    setObjectName(QStringLiteral("hooks.installSheet"));
    setWindowTitle(title(plan));
    setCancelAction(std::move(onCancel));
    QVBoxLayout* layout = contentLayout();

    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is permanently visible keeps the text width the same whether or not the
    // plan fits.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(14);

    QLabel* heading = HookViews::heading(title(plan), inner);
    column->addWidget(heading);
    column->addWidget(HookViews::label(explanation(plan), T::Font::body, T::secondary(), inner));
    column->addWidget(HookViews::label(text("Python %1 on %2").arg(plan.python, plan.machine.name), T::Font::caption,
                                       T::tertiary(), inner));
    // When no readable command can be made, the section shows an empty code line and the sheet
    // still opens.
    const QString command =
        ApprovalHelperCommand::readable(plan.machine.destination(), ApprovalHelperCommand::Mode::apply).value_or(QString());
    column->addWidget(HookViews::section(text("Runs once"), HookViews::codeLine(command, nullptr), inner));

    auto* files = new QWidget;
    auto* fileLines = new QVBoxLayout(files);
    fileLines->setContentsMargins(0, 0, 0, 0);
    fileLines->setSpacing(3);
    // The script is listed for installs and updates, since both set installing. A removal lists
    // the settings file alone.
    if (plan.installing)
        fileLines->addWidget(HookViews::codeLine(
            QStringLiteral("~/.quillmoor/bin/") + ClaudeHookSettings::scriptName.toString() + text("  (shared, owner-only)"), files));
    fileLines->addWidget(HookViews::codeLine(
        plan.settingsPath + text("  (backed up first to settings.json.quillmoor-backup-<time>)"), files));
    column->addWidget(HookViews::section(text("Changes"), files, inner));

    // A plan without original text is diffed against an empty string, so the updated settings
    // appear entirely as additions.
    const QString diff = LineDiff::unified(plan.original.value_or(QString()), plan.updated, 2);
    column->addWidget(HookViews::section(QStringLiteral("settings.json"), SettingsDiffView::box(diff, 220, nullptr), inner));
    column->addWidget(new HookScriptReviewContent(plan.hookReview, !plan.installing, inner));
    column->addStretch(1);
    // inner was created without a parent, and the scroll area takes ownership of it here. Its
    // layout has to be set before this call for the area to size it properly.
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    // The buttons go into the outer layout and not the scrolled column, so they stay in view
    // however long the diff is.
    auto* row = new QHBoxLayout;
    m_confirm = addButtons(row, content(), QStringLiteral("hooks.install"), confirmTitle(plan), std::move(onConfirm),
                           &m_cancelButton);
    // A blocked script leaves the sheet readable and cancellable, but the plan cannot be confirmed
    // from it.
    m_confirm->setEnabled(plan.hookReview.installed.kind != HookReviewSnapshot::Installed::Kind::blocked);
    layout->addLayout(row);
}

QStringList ApprovalInstallSheet::texts() const {
    // The texts are collected from the widgets built above, not from the plan, so a check sees
    // what the sheet holds.
    return HookViews::shownTexts(content());
}

}  // namespace quillmoor

#include "moc_approval_install_sheet.cpp"
