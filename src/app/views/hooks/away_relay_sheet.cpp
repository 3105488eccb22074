/*
 * Builds the sheet that asks the user to confirm adding or removing one entry in Claude Code's
 * settings. The constructor does nearly all the work: turningOn picks the wording, the edit
 * supplies the path and the two texts to compare, and the callbacks go to the base sheet and the
 * button row. The sheet writes no settings itself; it only reports the user's decision through
 * those callbacks.
 */
#include "app/views/hooks/away_relay_sheet.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/views/hooks/settings_diff_view.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/hooks/line_diff.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

AwayRelaySheet::AwayRelaySheet(const ClaudeSettingsEdit& edit, bool turningOn, std::function<void()> onCancel,
                               std::function<void()> onConfirm, QWidget* parent)
    : HookSheet(nullptr, QSize(600, 400), QSize(640, 520), parent) {
    setObjectName(QStringLiteral("hooks.awayRelaySheet"));
    const QString title =
        turningOn ? text("Skip phone pushes while this computer is unlocked?") : text("Send phone pushes as before?");
    setWindowTitle(title);
    setCancelAction(std::move(onCancel));
    QVBoxLayout* layout = contentLayout();

    // Only the explanation and the diff scroll. The buttons are added to the outer layout below,
    // so a long diff can't push them out of reach.
    auto* scroll = new QScrollArea(content());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent vertical bar keeps the viewport width constant, so wrapped text doesn't reflow
    // when the content grows past the visible height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(14);
    QLabel* heading = HookViews::heading(title, inner);
    column->addWidget(heading);
    column->addWidget(HookViews::label(
        turningOn ? text("Quillmoor adds one setting to Claude Code. It points at an empty file that Quillmoor keeps "
                         "while this computer is unlocked and deletes when the screen locks or Quillmoor quits. Claude Code "
                         "checks the file before each push. Quillmoor sends nothing itself.")
                  : text("Quillmoor's setting is removed and the file is deleted. Your other settings stay as they are."),
        T::Font::body, T::secondary(), inner));
    column->addWidget(
        HookViews::codeLine(edit.path + text("  (backed up first to settings.json.quillmoor-backup-<time>)"), inner));
    // With no original text the diff runs against an empty string, so all of the updated text
    // counts as new.
    column->addWidget(new SettingsDiffView(LineDiff::unified(edit.original.value_or(QString()), edit.updated, 2), 220,
                                           inner));
    column->addStretch(1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* group = new QuillmoorControlGroup(Qt::Horizontal, content());
    // The cast is unchecked and relies on the control group having a QBoxLayout.
    auto* row = static_cast<QBoxLayout*>(group->layout());
    m_confirm = addButtons(row, group, QStringLiteral("hooks.awayRelay"),
                           turningOn ? text("Turn On") : text("Turn Off"), std::move(onConfirm));
    layout->addWidget(group);
}

// Read from the widgets under content(), so the result follows what the sheet holds now.
QStringList AwayRelaySheet::texts() const {
    return HookViews::shownTexts(content());
}

}  // namespace quillmoor

#include "moc_away_relay_sheet.cpp"
