/*
 * Lays out one review of the shared approval hook script, entirely in the constructor. The path
 * and a note on who uses the file come first; a blocked script then ends with the reason it cannot
 * be read, while a readable or missing one goes on to a line diff and a pair of full texts folded
 * away under a toggle. The review is read only during construction and no reference to it is kept,
 * so a changed review needs a new widget.
 */
#include "app/views/hooks/hook_script_review_content.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/ui/hook_sheet_parts.h"
#include "app/views/hooks/settings_diff_view.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

HookScriptReviewContent::HookScriptReviewContent(const HookReviewSnapshot& review, bool removing, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("hooks.scriptReview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const auto sectionLabel = [this](const QString& value) {
        return HookViews::label(value, T::Font::sectionLabel, T::secondary(), this, false);
    };
    layout->addWidget(sectionLabel(text("Shared approval hook")));
    layout->addWidget(HookViews::codeLine(review.path, this));
    layout->addWidget(HookViews::note(text("Claude Code and Codex use this same file. A replacement affects both agents "
                                           "on this machine. Codex may ask you to review and trust it again in /hooks."),
                                      this));

    using Kind = HookReviewSnapshot::Installed::Kind;
    // A blocked script has no content to compare, so the layout ends after the problem and the
    // advice. m_toggle and m_scripts then stay null, and callers of fullScriptsToggle() and
    // fullScripts() must check for that.
    if (review.installed.kind == Kind::blocked) {
        layout->addWidget(HookViews::label(review.installed.problem, T::Font::body, T::danger(), this));
        layout->addWidget(HookViews::note(
            text("Keep current hook hides this warning for this session. Quillmoor cannot safely replace or remember "
                 "unreadable content. Approval answers remain paused; review the file by hand or reopen this review "
                 "in Settings."),
            this));
        return;
    }

    // Blocked has been dealt with above, so whatever is not readable is presented as a missing
    // file: the heading says so, and the first script box shows "Missing" in place of
    // installed.text.
    const bool readable = review.installed.kind == Kind::readable;
    layout->addWidget(sectionLabel(readable ? text("Currently installed") : text("Currently installed · missing")));
    layout->addWidget(sectionLabel(removing ? text("After removal · kept if shared use cannot be ruled out")
                                            : text("Quillmoor replacement")));
    // The flag that picks the diff also picks the heading above it and the second script box
    // below; the three must agree, or the panel would describe one outcome and show another.
    layout->addWidget(new SettingsDiffView(removing ? review.removalDiff : review.diff, 220, this));

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("hooks.fullScripts"));
    m_toggle->setText(text("Full scripts"));
    m_toggle->setCheckable(true);
    m_toggle->setChecked(false);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setFont(T::font(T::Font::callout));
    QPalette palette = m_toggle->palette();
    palette.setColor(QPalette::ButtonText, T::text());
    palette.setColor(QPalette::WindowText, T::text());
    m_toggle->setPalette(palette);
    layout->addWidget(m_toggle);

    m_scripts = new QWidget(this);
    auto* scripts = new QVBoxLayout(m_scripts);
    scripts->setContentsMargins(0, 0, 0, 0);
    scripts->setSpacing(6);
    scripts->addWidget(HookViews::label(text("Currently installed"), T::Font::sectionLabel, T::secondary(), m_scripts, false));
    scripts->addWidget(new ScriptBox(readable ? review.installed.text : text("Missing"), m_scripts));
    scripts->addWidget(HookViews::label(removing ? text("After removal") : text("Quillmoor replacement"),
                                        T::Font::sectionLabel, T::secondary(), m_scripts, false));
    // After a removal there is no script text to show, so the box holds a sentence about the
    // condition instead.
    scripts->addWidget(new ScriptBox(removing ? text("Removed if no other agent uses this file.") : review.replacement,
                                     m_scripts));
    // toggled is not emitted for the initial state, so the hidden container and the right arrow
    // are set by hand to match the unchecked toggle.
    m_scripts->setVisible(false);
    layout->addWidget(m_scripts);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_scripts->setVisible(open);
    });

    layout->addWidget(HookViews::note(text("Any existing file that changes is backed up with its exact bytes to a unique, "
                                           "owner-only file beside it. If it changes after this review, Quillmoor "
                                           "refuses the replacement."),
                                      this));
}

QStringList HookScriptReviewContent::texts() const {
    return HookViews::shownTexts(this);
}

}  // namespace quillmoor

#include "moc_hook_script_review_content.cpp"
