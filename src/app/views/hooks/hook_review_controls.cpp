/*
 * Lets the user inspect this computer's approval hook, then keep or replace it; two small wrappers
 * place the same controls in the inbox and in settings. begin() requests an inspection, whose
 * answer either records the hook as kept or opens the replacement sheet, and confirming there
 * leads to replace(). m_generation and m_active decide whether a late answer still counts: hiding
 * the view or the approvals raises the counter, so an older answer opens no sheet and sets no
 * message. Both kinds of request end in setWorking(false), which frees the buttons again.
 */
#include "app/views/hooks/hook_review_controls.h"

#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QHideEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/store/approvals/approval_center.h"
#include "app/views/hooks/hook_replacement_sheet.h"
#include "app/controllers/hooks/hook_review_requests.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/surfaces.h"

namespace quillmoor {

namespace T = QuillmoorTheme;
using HookViews::text;

HookReviewControls::HookReviewControls(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(m_options.settings ? QStringLiteral("hooks.reviewControls.settings")
                                     : QStringLiteral("hooks.reviewControls.inbox"));
    m_curtain = m_options.curtain ? m_options.curtain : CurtainWatch::ofView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    if (m_options.settings) {
        m_titleText = text("Shared approval hook");
        m_title = HookViews::label(m_titleText, T::Font::callout, T::text(), this, false);
        QFont font = m_title->font();
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
        layout->addWidget(m_title);
        // Starts empty and is filled by refresh() from the center's state. The inbox variant below
        // has a fixed text instead.
        m_status = HookViews::note(QString(), this);
        layout->addWidget(m_status);
    } else {
        m_titleText = text("This computer’s approval hook differs from Quillmoor’s copy");
        auto* heading = new QWidget(this);
        auto* row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QFont font = T::font(T::Font::callout);
        // The icon is sized from the font so that it scales with the title: a font height of 17
        // gives 15.3, rounded to 15.
        auto* glyph = new SymbolView(QStringLiteral("exclamationmark.triangle"),
                                     std::round(QFontMetricsF(font).height() * 0.9), T::gold(), heading);
        // The title beside the icon already carries the meaning, so assistive tools can pass over
        // it.
        hideFromAccessibility(glyph);
        row->addWidget(glyph, 0, Qt::AlignTop);
        QLabel* title = HookViews::label(m_titleText, T::Font::callout, T::text(), heading);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        row->addWidget(title, 1, Qt::AlignTop);
        layout->addWidget(heading);
        m_status = HookViews::label(text("An older Quillmoor copy or a local edit can cause this. Quillmoor has paused "
                                         "local approval answers. Claude Code and Codex still ask in their terminals."),
                                    T::Font::caption, T::text(), this);
        layout->addWidget(m_status);
    }

    m_message = HookViews::label(QString(), T::Font::caption, T::secondary(), this, true, true);
    m_message->setObjectName(QStringLiteral("hooks.reviewControls.message"));
    m_message->setVisible(false);
    layout->addWidget(m_message);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_spinner = new BusyIndicator(this);
    m_spinner->setVisible(false);
    actions->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_reviewButton = QuillmoorButton::action(text("Review changes…"), false, false, this);
    m_reviewButton->setObjectName(QStringLiteral("hooks.reviewControls.review"));
    connect(m_reviewButton, &QAbstractButton::clicked, this, [this] { begin(false); });
    actions->addWidget(m_reviewButton, 0, Qt::AlignVCenter);
    // Settings has no keep button of its own, which is why refresh() tests the pointer. There,
    // keeping is offered in the sheet.
    if (!m_options.settings) {
        m_keepButton = QuillmoorButton::action(text("Keep current hook"), false, false, this);
        m_keepButton->setObjectName(QStringLiteral("hooks.reviewControls.keep"));
        connect(m_keepButton, &QAbstractButton::clicked, this, [this] { begin(true); });
        actions->addWidget(m_keepButton, 0, Qt::AlignVCenter);
    }
    actions->addStretch(1);
    layout->addLayout(actions);

    // When hiding starts, the sheet is closed before the controls are redrawn. When it ends, only
    // the redraw happens: a closed sheet does not come back.
    connect(m_curtain, &CurtainWatch::changed, this, [this](bool startedHiding) {
        if (startedHiding)
            invalidate();
        refresh();
    });
    connect(&center(), &ApprovalCenter::changed, this, &HookReviewControls::refresh);
    // Has to follow the creation of the labels, spinner and buttons, which refresh() uses without
    // a check, apart from the keep button.
    refresh();
}

ApprovalCenter& HookReviewControls::center() const {
    return m_options.center ? *m_options.center : ApprovalCenter::shared();
}

bool HookReviewControls::hides() const {
    return m_curtain->hidesApprovals();
}

QString HookReviewControls::title() const {
    return m_titleText;
}

QString HookReviewControls::status() const {
    return m_status->text();
}

// isVisibleTo() asks whether the label would show if this view did, so a message can be read even
// while a parent is hidden. It takes a non-const pointer, hence the cast.
QString HookReviewControls::message() const {
    return m_message->isVisibleTo(const_cast<HookReviewControls*>(this)) ? m_message->text() : QString();
}

void HookReviewControls::refresh() {
    if (m_options.settings) {
        const ApprovalCenter& c = center();
        QString status;
        // A modified hook has two texts: one while the warning is still up, and one after the user
        // has kept the hook and the warning has gone. Local answers are paused in both.
        if (c.hookIntegrity() == HookIntegrity::State::modified && c.showsHookWarning())
            status = text("Local notch answers are paused because the hook differs. Claude Code and Codex still ask "
                          "in their terminals.");
        else if (c.hookIntegrity() == HookIntegrity::State::modified)
            status = text("Current hook kept. Local notch answers remain paused. Claude Code and Codex still ask in "
                          "their terminals.");
        else
            status = text("The installed hook matches Quillmoor’s copy.");
        m_status->setText(status);
    }
    m_message->setText(m_messageText.value_or(QString()));
    // The text is kept while the approvals are hidden, so the message reappears once they are
    // shown again.
    m_message->setVisible(m_messageText.has_value() && !hides());
    m_spinner->setVisible(m_working);
    // Reviewing is off while the approvals are hidden because it would show the script. The keep
    // button below ignores that state, as begin(true) does.
    m_reviewButton->setEnabled(!m_working && !hides());
    if (m_keepButton)
        m_keepButton->setEnabled(!m_working);
}

void HookReviewControls::setWorking(bool working) {
    m_working = working;
    refresh();
}

void HookReviewControls::setMessage(std::optional<QString> message) {
    m_messageText = std::move(message);
    refresh();
}

// Until the first show m_active keeps begin() from doing anything.
void HookReviewControls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_active = true;
}

void HookReviewControls::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hide of the window itself (minimising) is not leaving the screen.
    if (event->spontaneous())
        return;
    m_active = false;
    invalidate();
}

// Does not stop a request that is already running; it only makes its token out of date. The
// spinner stays and the buttons stay disabled until that request answers.
void HookReviewControls::invalidate() {
    ++m_generation;
    closeSheet();
}

// Inspects the hook for both buttons; `keeping` decides what happens to the snapshot. If the
// counter is at 3 the token is 4, and hiding the view makes the counter 5, so the answer is
// dropped because 4 no longer matches.
void HookReviewControls::begin(bool keeping) {
    if (!keeping && hides())
        return;
    if (!m_active)
        return;
    const quint64 token = ++m_generation;
    m_working = true;
    m_messageText.reset();
    refresh();

    const auto finish = [this, token, keeping](std::expected<HookReviewSnapshot, HookChangeError> result) {
        // Hidden approvals affect the outcomes differently: keeping a hook still completes, but an
        // error leaves no message, even for a keep.
        if (result) {
            if (token == m_generation && m_active) {
                // The center gets the snapshot just read, so what is kept is the hook as it is now
                // and not as it was when the warning appeared. A fixture action takes the call
                // instead and leaves the center alone.
                if (keeping) {
                    if (m_options.fixtureAction)
                        m_options.fixtureAction(QStringLiteral("kept"));
                    else
                        center().keepCurrentHook(*result);
                } else if (!hides()) {
                    openSheet(*result);
                }
            }
        } else if (token == m_generation && m_active && !hides()) {
            m_messageText = describe(result.error());
        }
        // Runs even for an outdated answer; otherwise the buttons would stay disabled after the
        // view was hidden during a request.
        setWorking(false);
    };
    // A fixture replaces only the inspection. It ends in the same `finish`, so the token and
    // visibility checks apply to it too.
    if (m_options.fixture) {
        const HookReviewSnapshot fixture = *m_options.fixture;
        ApprovalHelper::later(this, [finish, fixture] { finish(fixture); });
        return;
    }
    HookReviewRequests::inspect(ApprovalMachine::thisMac(), this, finish, m_options.launcher);
}

void HookReviewControls::openSheet(const HookReviewSnapshot& review) {
    closeSheet();
    // Set after closeSheet(), which clears it.
    m_review = review;
    // The sheet's parent is the window and not this view, so the view may be gone when a button is
    // pressed. Each callback tests the pointer first.
    QPointer<HookReviewControls> self(this);
    auto* sheet = new HookReplacementSheet(
        review, m_curtain,
        [self] {
            if (self)
                self->closeSheet();
        },
        [self, review] {
            if (!self)
                return;
            if (self->m_options.fixtureAction)
                self->m_options.fixtureAction(QStringLiteral("kept"));
            else
                self->center().keepCurrentHook(review);
            self->closeSheet();
        },
        [self, review] {
            if (self)
                self->replace(review);
        },
        window());
    m_sheet = sheet;
    sheet->present();
}

void HookReviewControls::closeSheet() {
    m_review.reset();
    HookViews::dismissSheet(m_sheet);
}

// Checks the state again, because time passes between opening the sheet and confirming. Only a
// script that could be read may be replaced.
void HookReviewControls::replace(const HookReviewSnapshot& review) {
    if (hides() || !m_active || review.installed.kind != HookReviewSnapshot::Installed::Kind::readable)
        return;
    closeSheet();
    // The fixture path returns before the working state is set, since no answer would come to
    // clear it.
    if (m_options.fixtureAction) {
        m_options.fixtureAction(QStringLiteral("confirmed"));
        return;
    }
    m_working = true;
    refresh();
    // Takes the current generation without raising it, as this continues the change begin()
    // started. Hiding the view or the approvals from here on still makes the token out of date.
    const quint64 token = m_generation;
    // The approval center lives for the whole run; the view may go first.
    ApprovalCenter* c = &center();
    QPointer<HookReviewControls> self(this);
    HookReviewRequests::apply(
        review, ApprovalMachine::thisMac(), c,
        [self, c, token](std::expected<std::optional<QString>, HookChangeError> result) {
            // Comes before the check of the view: the file has been replaced whether or not the
            // view still exists, and the center has to know.
            if (result)
                c->hookWasReplaced();
            if (!self)
                return;
            if (token == self->m_generation && self->m_active && !self->hides()) {
                // The outer value tells success from failure, the inner one whether an earlier
                // hook was saved. An error is described, a result of "hook.bak" gives "The
                // previous hook is saved at hook.bak.", and an empty inner value gives the plain
                // "installed" text.
                if (!result)
                    self->m_messageText = describe(result.error());
                else if (*result)
                    self->m_messageText = text("The previous hook is saved at ") + **result + u'.';
                else
                    self->m_messageText = text("Quillmoor’s approval hook is installed.");
            }
            self->setWorking(false);
        },
        m_options.launcher);
}

// m_center is taken from the options before they are moved into the controls, so both follow the
// same center.
ApprovalHookAlert::ApprovalHookAlert(HookReviewControls::Options options, QWidget* parent)
    : QWidget(parent), m_center(options.center ? options.center : &ApprovalCenter::shared()) {
    setObjectName(QStringLiteral("inbox.approvalHookAlert"));
    // Overrides what the caller set, since this wrapper always uses the inbox form.
    options.settings = false;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    m_controls = new HookReviewControls(std::move(options), this);
    layout->addWidget(m_controls);
    connect(m_center, &ApprovalCenter::changed, this, &ApprovalHookAlert::follow);
    // The connection reports later changes only, so the first state is read here.
    follow();
}

// Hiding the alert also hides the controls, whose hideEvent() then closes an open sheet and drops
// a pending answer.
void ApprovalHookAlert::follow() {
    // Hidden, it takes no room; the controls inside stay as they are while it shows.
    setVisible(m_center->showsHookWarning());
}

HookReviewSettingsRow::HookReviewSettingsRow(HookReviewControls::Options options, QWidget* parent)
    : QWidget(parent), m_center(options.center ? options.center : &ApprovalCenter::shared()) {
    setObjectName(QStringLiteral("settings.approvals.hookReview"));
    options.settings = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_controls = new HookReviewControls(std::move(options), this);
    layout->addWidget(m_controls);
    m_note = HookViews::note(text("To install the shared approval hook, use Claude Code or Codex setup. That review "
                                  "includes the required agent settings."),
                             this);
    layout->addWidget(m_note);
    connect(m_center, &ApprovalCenter::changed, this, &HookReviewSettingsRow::follow);
    follow();
}

// Exactly one of the two is shown: the controls with a hook installed, the note without. If the
// hook disappears while a sheet is open, hiding the controls closes that sheet as well.
void HookReviewSettingsRow::follow() {
    const bool installed = m_center->localHookInstalled();
    m_controls->setVisible(installed);
    m_note->setVisible(!installed);
}

}  // namespace quillmoor

#include "moc_hook_review_controls.cpp"
