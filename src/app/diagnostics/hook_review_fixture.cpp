/*
 * Shows one approval hook view for a named sample state, above a row with the last reported action
 * and buttons to reopen the review and to switch the curtain. The name picks the content in
 * makeContent(); the callbacks given to the views lead back to report(), which only changes the
 * label, so no confirmed action is carried out by this class. The warning sample alone changes its
 * content: its action sets m_kept and rebuild() replaces the view. All the views share one
 * CurtainWatch, so followCurtain() reaches whichever is on show.
 */
#include "app/diagnostics/hook_review_fixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/hooks/approval_hook_plan.h"
#include "app/views/hooks/approval_install_sheet.h"
#include "app/controllers/hooks/codex_hook_plan.h"
#include "app/views/hooks/codex_hook_sheet.h"
#include "app/views/hooks/hook_replacement_sheet.h"
#include "app/views/hooks/hook_review_controls.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/views/removal/claude_code_removal_sheet.h"
#include "core/removal/removal_reason.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace {

namespace HookFixtureTheme = QuillmoorTheme;

QString hookFixtureText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// The settings texts every sample plan shows: before, and with the approval hook list.
QString hookFixtureOriginal() {
    return QStringLiteral("{}\n");
}

// Gives {"hooks":{"PermissionRequest":[]}} in indented form, so the plans have a small difference
// from the original "{}" to display.
QString hookFixtureUpdated() {
    QJsonObject hooks;
    hooks.insert(QStringLiteral("PermissionRequest"), QJsonArray());
    QJsonObject root;
    root.insert(QStringLiteral("hooks"), hooks);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// A sheet shown inside the fixture rather than as a window of its own.
QWidget* embedSheet(HookSheet* sheet) {
    // Without its window flags the sheet is an ordinary child that the layout can place. Changing
    // the flags hides a widget, so this is done before the sheet is shown.
    sheet->setWindowFlags(Qt::Widget);
    sheet->setWindowModality(Qt::NonModal);
    // m_content keeps pointing at the sheet, so a sheet that closes itself must not be deleted by
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    return sheet;
}

// The two outcome names carry one failure line each and leave the plan empty. The other names give
// a review phase whose plan has a single approval hook item, with the same settings text before
// and after.
ClaudeCodeRemovalPhase removalPhaseFor(const QString& kind, const HookReviewSnapshot& review) {
    ClaudeCodeRemovalPhase phase;
    if (kind == u"Hook-removal-outcome") {
        phase.kind = ClaudeCodeRemovalPhase::Kind::removed;
        phase.failures = {QStringLiteral("/sample-home/private-settings.json could not be updated.")};
    } else if (kind == u"Hook-put-back-outcome") {
        phase.kind = ClaudeCodeRemovalPhase::Kind::putBack;
        phase.failures = {QStringLiteral("/sample-home/private-backup could not be restored.")};
    } else {
        phase.kind = ClaudeCodeRemovalPhase::Kind::review;
        ClaudeSettingsEdit edit(ApprovalMachine::thisMac(), QStringLiteral("/sample-home/.claude/settings.json"),
                                QStringLiteral("{}"), QStringLiteral("{}"), std::nullopt, review);
        phase.plan.items.append({edit, FootprintCleanup::ClaudeEntry::approvalHook});
    }
    return phase;
}

}  // namespace

HookReviewFixture::HookReviewFixture(QString kind, HookReviewSnapshot review, QWidget* parent)
    : QWidget(parent),
      m_kind(std::move(kind)),
      m_review(std::move(review)),
      m_lastAction(QStringLiteral("none")),
      m_curtain(CurtainWatch::reading({}, this)) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, HookFixtureTheme::surface());
    palette.setColor(QPalette::WindowText, HookFixtureTheme::text());
    palette.setColor(QPalette::Text, HookFixtureTheme::text());
    palette.setColor(QPalette::Base, HookFixtureTheme::canvas());
    setPalette(palette);

    // The outer layout has no margins, so an embedded sheet reaches the edges; the row below
    // brings its own.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 12, 12, 12);
    rowLayout->setSpacing(8);
    m_action = HookViews::label(QString(), HookFixtureTheme::Font::caption, HookFixtureTheme::text(), row, false);
    m_action->setObjectName(QStringLiteral("hookReviewFixture.lastAction"));
    //: A self-check window's button that brings the hook warning back after it was kept.
    m_reopen = QuillmoorButton::action(hookFixtureText("Reopen review"), false, false, row);
    m_reopen->setObjectName(QStringLiteral("hookReviewFixture.reopen"));
    m_curtainButton = QuillmoorButton::action(QString(), false, false, row);
    m_curtainButton->setObjectName(QStringLiteral("hookReviewFixture.curtain"));
    rowLayout->addWidget(m_action);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_reopen);
    rowLayout->addWidget(m_curtainButton);

    // Clears m_kept before rebuild(), because makeContent() reads it to choose between the kept
    // message and the controls. For names other than the warning the click is only reported and
    // the sheet stays as it is.
    connect(m_reopen, &QAbstractButton::clicked, this, [this] {
        m_kept = false;
        report(QStringLiteral("reopened"));
        if (m_kind == u"Hook-warning")
            rebuild();
    });
    connect(m_curtainButton, &QAbstractButton::clicked, this, [this] {
        m_hidden = !m_hidden;
        followCurtain();
    });

    // The content goes into the layout before the row and takes all the spare height. The curtain
    // watch must exist by now, since the views receive it when they are built.
    m_content = makeContent();
    m_layout->addWidget(m_content, 1);
    m_layout->addWidget(row);
    // The label and the curtain button start out with empty text; these two calls fill them and
    // set the first curtain state, so they must follow the creation of both widgets.
    report(m_lastAction);
    followCurtain();
}

// The label given here is shown untranslated after the translated prefix.
void HookReviewFixture::report(const QString& label) {
    m_lastAction = label;
    //: A self-check window's line naming the last action a view reported, e.g. "Fixture action: kept".
    m_action->setText(hookFixtureText("Fixture action: ") + label);
}

void HookReviewFixture::followCurtain() {
    // "Hook-review-curtained" counts as closed whatever m_hidden says, so the button does not open
    // its curtain.
    const bool closed = m_hidden || m_kind == u"Hook-review-curtained";
    m_curtain->setCurtain(closed ? Curtain(CurtainLevel::details, {}, std::nullopt) : Curtain());
    m_curtainButton->setText(m_hidden ? hookFixtureText("Open approvals curtain")
                                      : hookFixtureText("Close approvals curtain"));
    // The two texts differ in length, so the row must ask for the button's size again.
    m_curtainButton->updateGeometry();
}

// Set the state that makeContent() reads, such as m_kept, before calling this. The new content
// takes the old one's place in the layout, so the button row stays below it.
void HookReviewFixture::rebuild() {
    QWidget* old = m_content;
    m_content = makeContent();
    m_layout->replaceWidget(old, m_content);
    // The old content may be the sender of the click being handled.
    old->hide();
    old->deleteLater();
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_content->show();
}

QWidget* HookReviewFixture::makeContent() {
    // The returned callback stores only the pointer to the label, which may be called long after
    // makeContent() has ended. The labels must therefore be string literals or live as long as the
    // views.
    const auto reporter = [this](const char* label) {
        return [this, label] { report(QString::fromLatin1(label)); };
    };
    if (m_kind == u"Hook-warning") {
        auto* holder = new QWidget(this);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(24, 24, 24, 24);
        if (m_kept) {
            layout->addWidget(HookViews::label(hookFixtureText("Current hook kept. Approval answers remain paused."),
                                               HookFixtureTheme::Font::body, HookFixtureTheme::text(), holder));
        } else {
            // The controls get the sample review and the shared curtain, and their actions come
            // back through fixtureAction.
            HookReviewControls::Options options;
            options.settings = false;
            options.fixture = m_review;
            options.curtain = m_curtain;
            options.fixtureAction = [this](const QString& label) {
                report(label);
                // Only "kept" leads to the kept message; any other action builds fresh controls.
                // The controls that made this call are replaced by rebuild(), which is why it
                // deletes them later and not at once.
                m_kept = label == u"kept";
                rebuild();
            };
            layout->addWidget(new HookReviewControls(std::move(options), holder));
        }
        layout->addStretch(1);
        return holder;
    }
    if (m_kind == u"Hook-claude-review") {
        // The members are filled by position, so the original text must stay before the updated
        // one; exchanged, the sheet would show the change backwards, and both are strings, so it
        // would still compile.
        ApprovalHookPlan plan{ApprovalMachine::thisMac(),
                              true,
                              true,
                              QStringLiteral("/sample-home/.claude/settings.json"),
                              hookFixtureOriginal(),
                              hookFixtureUpdated(),
                              std::nullopt,
                              QStringLiteral("3.11"),
                              m_review};
        return embedSheet(new ApprovalInstallSheet(plan, m_curtain, reporter("cancelled"), reporter("confirmed"), this));
    }
    if (m_kind == u"Hook-codex-review") {
        CodexHookPlan plan{ApprovalMachine::thisMac(),
                           CodexHookSettings::Mode::answer,
                           QStringLiteral("/sample-home/.codex/hooks.json"),
                           hookFixtureOriginal(),
                           hookFixtureUpdated(),
                           std::nullopt,
                           m_review};
        return embedSheet(new CodexHookSheet(plan, m_curtain, reporter("cancelled"), reporter("confirmed"), this));
    }
    // The prefix covers both the removal review and the removal outcome; the put-back name does
    // not share it and is tested on its own. removalPhaseFor() then tells the three apart.
    if (m_kind.startsWith(u"Hook-removal-") || m_kind == u"Hook-put-back-outcome") {
        return embedSheet(new ClaudeCodeRemovalSheet(
            removalPhaseFor(m_kind, m_review), true, reporter("cancelled"),
            [this](const ClaudeCodeRemoval::Plan&, std::optional<RemovalReason>) { report(QStringLiteral("removed")); },
            reporter("put back"), m_curtain, this));
    }
    // The remaining names end here: the plain, blocked, missing, matching and curtained reviews.
    // The first three differ from the matching one only through m_review, and the curtained one
    // through followCurtain().
    return embedSheet(new HookReplacementSheet(m_review, m_curtain, reporter("cancelled"), reporter("kept"),
                                               reporter("confirmed"), this));
}

}  // namespace quillmoor

#include "moc_hook_review_fixture.cpp"
