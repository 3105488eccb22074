/*
 * Draws the removal phase it is given and passes the user's choices back. phaseView() turns
 * m_phase into a progress line, the review of a plan, or an outcome. The sheet edits no settings
 * itself: its buttons call the handlers passed to the constructor, and the owner answers with
 * setPhase(), which replaces the phase and rebuilds the content. The picked reason stays in
 * m_reason across those rebuilds and is handed over when Remove is pressed.
 */
#include "app/views/removal/claude_code_removal_sheet.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/hook_script_review_content.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"
#include "core/hooks/line_diff.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;
using Kind = ClaudeCodeRemovalPhase::Kind;

ClaudeCodeRemovalSheet::ClaudeCodeRemovalSheet(ClaudeCodeRemovalPhase phase, bool canPutBack,
                                               std::function<void()> onCancel, RemoveAction onRemove,
                                               std::function<void()> onPutBack, CurtainWatch* curtain, QWidget* parent)
    : RemovalSheetFrame(curtain, 600, std::move(onCancel), parent),
      m_phase(std::move(phase)),
      m_canPutBack(canPutBack),
      m_onRemove(std::move(onRemove)),
      m_onPutBack(std::move(onPutBack)) {
    setObjectName(QStringLiteral("claudeCodeRemovalSheet"));
    //: Window title of the sheet that takes Quillmoor out of Claude Code.
    setWindowTitle(text("Remove from Claude Code"));
    // Reads m_phase at the time of asking, so the one handler stays right through later phases.
    // The content is built in this body because the frame's constructor runs before m_phase is
    // set.
    busy = [this] { return m_phase.busy(); };
    rebuild();
}

// Both values are stored before rebuild(), so the new content can't mix an old phase with a new
// Put Back state. m_reason is left as it was.
void ClaudeCodeRemovalSheet::setPhase(ClaudeCodeRemovalPhase phase, bool canPutBack) {
    m_phase = std::move(phase);
    m_canPutBack = canPutBack;
    rebuild();
}

// An empty m_reason equals no reason, so a first click picks. From there, tooManyAlerts clicked
// twice ends empty, while tooManyAlerts followed by costsTooMuch ends as costsTooMuch.
void ClaudeCodeRemovalSheet::pick(RemovalReason reason) {
    // Picking the picked reason again clears it.
    m_reason = m_reason == reason ? std::nullopt : std::optional(reason);
    rebuild();
}

QString ClaudeCodeRemovalSheet::title(RemovalReason reason) {
    switch (reason) {
    case RemovalReason::tooManyAlerts:
        //: A reason for removing Quillmoor from Claude Code.
        return text("Too many alerts");
    case RemovalReason::claudeCodeDoesThis:
        //: A reason for removing Quillmoor from Claude Code.
        return text("Claude Code does this already");
    case RemovalReason::costsTooMuch:
        //: A reason for removing Quillmoor from Claude Code.
        return text("Costs too much");
    case RemovalReason::somethingBroke:
        //: A reason for removing Quillmoor from Claude Code.
        return text("Something broke");
    // Shares the return after the switch, which also gives the function a result for a value
    // outside the enum. With no default label, compilers can warn about a reason added later.
    case RemovalReason::other:
        break;
    }
    //: A reason for removing Quillmoor from Claude Code.
    return text("Other");
}

QWidget* ClaudeCodeRemovalSheet::phaseView() {
    switch (m_phase.kind) {
    case Kind::scanning:
        //: Progress of reading Claude Code's settings.
        return progress(text("Reading Claude Code’s settings on your machines…"));
    case Kind::removing:
        //: Progress of a removal.
        return progress(text("Removing…"));
    case Kind::puttingBack:
        //: Progress of putting the entries back.
        return progress(text("Putting back…"));
    case Kind::review:
        return review(m_phase.plan);
    // One entry in failures is enough for the partial title. The note is passed in either case,
    // and outcome() decides whether it is shown.
    case Kind::removed:
        return outcome(m_phase.failures.isEmpty() ? text("Quillmoor is out of Claude Code")
                                                  //: Title after a removal in which some machines failed.
                                                  : text("Quillmoor removed some of its entries"),
                       m_phase.failures,
                       //: Note after a removal from Claude Code.
                       text("Claude Code asks in the terminal again. Put Back writes the settings back as they were, if "
                            "nothing has changed them since."));
    case Kind::putBack:
        break;
    }
    // With no note, outcome() leaves out the Put Back button whatever m_canPutBack says, so a
    // finished Put Back doesn't offer another.
    return outcome(m_phase.failures.isEmpty() ? text("Quillmoor’s entries are back")
                                              //: Title after a Put Back in which some machines failed.
                                              : text("Some settings couldn’t be put back"),
                   m_phase.failures, std::nullopt);
}

QWidget* ClaudeCodeRemovalSheet::review(const ClaudeCodeRemoval::Plan& plan) {
    //: Title of the review of a removal from Claude Code.
    RemovalScreen screen(this, text("Remove Quillmoor from Claude Code?"));
    QVBoxLayout* column = screen.column();
    QWidget* inner = screen.inner();
    // Decides the shape of the screen: without items there is no reason picker and no Remove, and
    // the remaining button reads Done. Warnings are listed in both cases.
    const bool items = !plan.items.isEmpty();
    column->addWidget(HookViews::label(
        items ? text("Only Quillmoor’s entries go. Your other hooks, your own status line and every other setting stay "
                     "as they are. Each file is backed up first, and Quillmoor keeps running.")
              //: The review when no machine holds any of the app's entries.
              : text("Quillmoor found none of its entries in Claude Code’s settings on the machines it could reach."),
        T::Font::body, T::secondary(), inner));
    for (const ClaudeCodeRemoval::Item& item : plan.items) {
        auto* row = new QWidget(inner);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        rowLayout->addWidget(
            HookViews::label(ClaudeSettingsEdit::title(item.entries, item.edit.machine.name), T::Font::body, T::text(), row));
        rowLayout->addWidget(HookViews::label(item.edit.path, T::Font::caption, T::secondary(), row, true, true));
        // An edit without an original is compared with empty text, so the whole updated text
        // counts as new.
        rowLayout->addWidget(
            new SettingsDiffView(LineDiff::unified(item.edit.original.value_or(QString()), item.edit.updated, 2), 160, row));
        // The script is shown when this item takes out the approval hook and a review came with
        // it; the second test also guards the dereference.
        if (item.entries.testFlag(FootprintCleanup::ClaudeEntry::approvalHook) && item.edit.hookReview)
            rowLayout->addWidget(new HookScriptReviewContent(*item.edit.hookReview, true, row));
        column->addWidget(row);
    }
    for (const QString& warning : plan.warnings)
        column->addWidget(RemovalViews::warning(warning, inner, false));
    if (items)
        column->addWidget(reasonPicker(inner));
    //: Leaves the review: Cancel with changes to make, Done without.
    screen.addButton(items ? text("Cancel") : text("Done"), RemovalScreen::Press::plain, [this] { cancel(); });
    if (items) {
        //: Removes the reviewed entries; Return never presses it.
        screen.addButton(text("Remove"), RemovalScreen::Press::destructive, [this, plan] {
            // plan is a captured copy because the function's parameter refers to m_phase.plan. The
            // press makes the group set the removing phase, which overwrites that plan while this
            // handler is still running.
            if (m_onRemove)
                m_onRemove(plan, m_reason);
        });
    }
    return screen.widget();
}

QWidget* ClaudeCodeRemovalSheet::reasonPicker(QWidget* parent) {
    auto* picker = new QWidget(parent);
    picker->setObjectName(QStringLiteral("claudeCodeRemoval.reasons"));
    auto* layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    //: Header of the optional survey when removing from Claude Code.
    auto* header = HookViews::label(text("Help us improve (optional)"), T::Font::body, T::text(), picker);
    header->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(header);
    layout->addWidget(HookViews::label(text("Why are you removing it? Your answer stays on this computer and is only included "
                                            "if you send a problem report."),
                                       T::Font::caption, T::secondary(), picker));
    for (const RemovalReason reason : kAllRemovalReasons) {
        // The single choice comes from m_reason holding at most one value, not from a button
        // group. With none picked, every row is drawn unselected.
        const bool selected = m_reason == reason;
        // A plain row: the radio symbol and the reason's title.
        auto* option = new QToolButton(picker);
        option->setObjectName(QStringLiteral("claudeCodeRemoval.reason"));
        option->setAutoRaise(true);
        option->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        option->setText(title(reason));
        const QString symbol = selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        const QColor color = selected ? T::text() : T::secondary();
        // Drawn for the screen's pixel ratio, then marked with it so that layout uses logical
        // size: at ratio 2, a pixmap 28 pixels wide counts as 14.
        QPixmap icon = QPixmap::fromImage(QuillmoorSymbols::image(symbol, 14, color, devicePixelRatioF()));
        icon.setDevicePixelRatio(devicePixelRatioF());
        option->setIcon(QIcon(icon));
        option->setFont(T::font(T::Font::body));
        option->setCheckable(true);
        option->setChecked(selected);
        // HexArgb writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha in
        // the style sheet; the plain form would drop it.
        option->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 1px 0; }")
                                  .arg(color.name(QColor::HexArgb)));
        connect(option, &QAbstractButton::clicked, this, [this, reason] { pick(reason); });
        layout->addWidget(option, 0, Qt::AlignLeft);
    }
    return picker;
}

QWidget* ClaudeCodeRemovalSheet::outcome(const QString& titleText, const QStringList& failures,
                                         const std::optional<QString>& note) {
    RemovalScreen screen(this, titleText);
    QVBoxLayout* column = screen.column();
    QWidget* inner = screen.inner();
    for (const QString& failure : failures)
        column->addWidget(RemovalViews::warning(failure, inner, true));
    // The note and the Put Back button appear together or not at all, since the note explains that
    // button. After a removal that left nothing to restore, the screen has the title, any failures
    // and Done.
    const bool offersPutBack = note && m_canPutBack;
    if (offersPutBack)
        column->addWidget(HookViews::label(*note, T::Font::body, T::secondary(), inner));
    if (offersPutBack) {
        //: Puts the removed entries back.
        screen.addButton(text("Put Back"), RemovalScreen::Press::plain, [this] {
            // Leads to the group's putBack(), which moves this same sheet on to its progress line
            // if it may start.
            if (m_onPutBack)
                m_onPutBack();
        });
    }
    //: Closes the outcome.
    screen.addButton(text("Done"), RemovalScreen::Press::closing, [this] { cancel(); });
    return screen.widget();
}

}  // namespace quillmoor

#include "moc_claude_code_removal_sheet.cpp"
