/*
 * Builds the review of one Codex hook plan as a scrolling column, with the buttons fixed below it.
 * The static functions choose the title, explanation and confirm label from the plan, above all
 * from whether it has a mode: a plan without one removes the hook. The constructor lays everything
 * out once, and the cancel and confirm actions are the caller's callbacks, so no file is written
 * here.
 */
#include "app/views/hooks/codex_hook_sheet.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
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
using Mode = CodexHookSettings::Mode;

// An empty mode has to be ruled out before it is dereferenced, so removal is tested first; a mode
// other than notifyOnly gets the "Answer" wording. A notifyOnly plan for a machine named "studio"
// gives "Show Codex approvals on studio?".
QString CodexHookSheet::title(const CodexHookPlan& plan) {
    const char* format = !plan.mode                    ? "Turn off Codex approvals on %1?"
                         : *plan.mode == Mode::notifyOnly ? "Show Codex approvals on %1?"
                                                          : "Answer Codex approvals from the notch on %1?";
    return text(format).arg(plan.machine.name);
}

QString CodexHookSheet::explanation(const CodexHookPlan& plan) {
    if (!plan.mode)
        return text("Quillmoor’s hook is removed from hooks.json. Your other Codex hooks stay as they are.");
    if (*plan.mode == Mode::notifyOnly)
        return text("Codex tells Quillmoor about each approval request, and the notch shows that the session needs you. "
                    "Codex asks in its own prompt as usual, and Quillmoor never answers.");
    return text("Codex asks Quillmoor before showing an approval request, and the notch offers Allow and Deny. If you "
                "don’t answer in time, or Quillmoor isn’t running, Codex asks in its own prompt as usual. Nothing is "
                "approved without you unless you turn on YOLO mode.");
}

// Removal wins over the script's state, so a plan without a mode reads "Turn Off" even if
// changesScript() is true.
QString CodexHookSheet::confirmTitle(const CodexHookPlan& plan) {
    if (!plan.mode)
        return text("Turn Off");
    // The label promises a backup only when a script that could be read is about to change. With a
    // mode set and the script missing, the button says "Turn On".
    if (plan.hookReview.changesScript() &&
        plan.hookReview.installed.kind == HookReviewSnapshot::Installed::Kind::readable)
        return text("Back up and replace hook");
    return text("Turn On");
}

CodexHookSheet::CodexHookSheet(const CodexHookPlan& plan, CurtainWatch* curtain, std::function<void()> onCancel,
                               std::function<void()> onConfirm, QWidget* parent)
    : HookSheet(curtain, QSize(600, 440), QSize(640, 600), parent) {
    setObjectName(QStringLiteral("hooks.codexSheet"));
    setWindowTitle(title(plan));
    setCancelAction(std::move(onCancel));
    QVBoxLayout* layout = contentLayout();

    auto* scroll = new QScrollArea(content());
    // The inner widget follows the viewport's width, so with the horizontal bar off long text has
    // to wrap. The right margin of 8 keeps it clear of the vertical bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(14);

    QLabel* heading = HookViews::heading(title(plan), inner);
    column->addWidget(heading);
    column->addWidget(HookViews::label(explanation(plan), T::Font::body, T::secondary(), inner));
    // If no readable command can be made for this destination, the section stays and codeLine gets
    // an empty string.
    const QString command =
        ApprovalHelperCommand::readable(plan.machine.destination(), ApprovalHelperCommand::Mode::applyCodex)
            .value_or(QString());
    column->addWidget(HookViews::section(text("Runs once"), HookViews::codeLine(command, nullptr), inner));

    auto* files = new QWidget;
    auto* fileLines = new QVBoxLayout(files);
    fileLines->setContentsMargins(0, 0, 0, 0);
    fileLines->setSpacing(3);
    // Only a plan that puts the hook in lists the script; a removal lists hooks.json alone.
    if (plan.mode)
        fileLines->addWidget(HookViews::codeLine(QStringLiteral("~/.quillmoor/bin/") +
                                                     ClaudeHookSettings::scriptName.toString() + text("  (owner-only)"),
                                                 files));
    fileLines->addWidget(
        HookViews::codeLine(plan.path + text("  (backed up first to hooks.json.quillmoor-backup-<time>)"), files));
    column->addWidget(HookViews::section(text("Changes"), files, inner));
    column->addWidget(new HookScriptReviewContent(plan.hookReview, !plan.mode, inner));
    // A missing original is compared as empty text, so the whole updated file counts as added.
    const QString diff = LineDiff::unified(plan.original.value_or(QString()), plan.updated, 2);
    column->addWidget(HookViews::section(QStringLiteral("hooks.json"), new SettingsDiffView(diff, 220), inner));
    if (plan.mode)
        column->addWidget(HookViews::section(
            text("Then, in Codex"),
            HookViews::label(text("Open /hooks and trust the Quillmoor hook. Codex runs a new or changed hook only "
                                  "after you trust it."),
                             T::Font::body, T::text(), nullptr),
            inner));
    column->addStretch(1);
    scroll->setWidget(inner);
    // The buttons stay outside the scroll area, so they remain in view however long the diff is.
    layout->addWidget(scroll, 1);

    auto* group = new QuillmoorControlGroup(Qt::Horizontal, content());
    // The cast is unchecked and relies on the control group having a QBoxLayout.
    auto* row = static_cast<QBoxLayout*>(group->layout());
    m_confirm = addButtons(row, group, QStringLiteral("hooks.codex"), confirmTitle(plan), std::move(onConfirm));
    // PlannedHookChange::confirm() refuses a blocked script by the same test, so the two
    // conditions must change together.
    m_confirm->setEnabled(plan.hookReview.installed.kind != HookReviewSnapshot::Installed::Kind::blocked);
    layout->addWidget(group);
}

QStringList CodexHookSheet::texts() const {
    return HookViews::shownTexts(content());
}

}  // namespace quillmoor

#include "moc_codex_hook_sheet.cpp"
