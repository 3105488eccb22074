/*
 * Checks the inbox's card and rows by what they say, show and call back. The widgets take an
 * InboxItem from item(), the fixed time kRowsNow, the callbacks of a Recorder and one of two
 * Curtains; a test then clicks, hovers or triggers an action and compares the recorded calls in
 * order. The callbacks point back into the Recorder, so it is declared before the widgets that use
 * it. Modes are put into the Recorder before a widget is built, since they decide its dimming and
 * its checked menu entry.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QEnterEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "app/views/inbox/alert_mode_menu.h"
#include "app/views/inbox/attention_card.h"
#include "app/views/inbox/inbox_rows.h"
#include "app/ui/quillmoor_buttons.h"

namespace quillmoor {
namespace {

// Stands for the present in all the rows. Item times are offsets from it, such as 300 earlier for
// `at`, so they keep the same distance on each run.
constexpr double kRowsNow = 1'800'000'000;

// Only the section varies. lastSeen stays unset, which the rows treat as watched; a test that
// needs another case changes its own copy. The id t1 is what the recorded calls end in.
InboxItem item(InboxItem::Section section) {
    InboxItem row;
    row.id = QStringLiteral("t1");
    row.section = section;
    row.agent = Agent::claude;
    row.title = QStringLiteral("Refactor invoices");
    row.detail = QStringLiteral("Should I also update the migration?");
    row.project = QStringLiteral("billing-api");
    row.tasks = TaskCount{2, 5};
    row.branch = QStringLiteral("main");
    row.at = kRowsNow - 300;
    return row;
}

// One list takes the calls of all kinds, so a comparison also proves the order between them, for
// example a clear before an open.
struct Recorder {
    QStringList calls;
    SessionAlertModes modes;

    // The lambdas capture `this`, so the Recorder must stay in place and outlive whatever holds
    // the returned actions. A copy of the Recorder would not receive the calls.
    InboxRowActions actions() {
        InboxRowActions a;
        a.clearThread = [this](const QString& id) { calls << QStringLiteral("clear ") + id; };
        a.openThread = [this](const QString& id) { calls << QStringLiteral("open ") + id; };
        a.alertMode = [this](const QString& id) { return modes.mode(id, SessionAlertMode::watch); };
        a.setAlertMode = [this](SessionAlertMode mode, const QString& id) {
            // The mode is written as its number: choosing Watch for t1 gives "mode 1 t1".
            calls << QStringLiteral("mode %1 %2").arg(int(mode)).arg(id);
        };
        return a;
    }
};

const Curtain kOpen;
// At this level the agent's name replaces the title and "Hidden" replaces the detail, while the
// status word is still spoken.
const Curtain kCurtained(CurtainLevel::details, {}, std::nullopt);

TEST(AttentionCard, MetaLineTitleAndDetail) {
    // The locale is passed in, so the expected text doesn't depend on the language of the machine
    // running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(AttentionCard::meta(item(InboxItem::Section::needsYou), kRowsNow, kOpen, english),
              QStringLiteral("Open in Claude · billing-api · 2 of 5 tasks · main"));
    // A missing part takes its separator with it. The project counts as missing when its string is
    // empty, the tasks and the branch when their optionals are.
    InboxItem bare = item(InboxItem::Section::needsYou);
    bare.project.clear();
    bare.tasks.reset();
    bare.branch.reset();
    EXPECT_EQ(AttentionCard::meta(bare, kRowsNow, kOpen, english), QStringLiteral("Open in Claude"));
    // The item still has its project, tasks and branch here; the curtain alone shortens the line
    // to the same text as the bare item.
    EXPECT_EQ(AttentionCard::meta(item(InboxItem::Section::needsYou), kRowsNow, kCurtained, english),
              QStringLiteral("Open in Claude"));

    InboxItem away = item(InboxItem::Section::needsYou);
    away.lastSeen = kRowsNow - 600;
    // A set lastSeen switches to another sentence altogether. Only its start and end are compared,
    // which leaves the wording of the time between them open.
    EXPECT_TRUE(AttentionCard::meta(away, kRowsNow, kOpen, english).startsWith(QStringLiteral("Not watching · last seen ")));
    EXPECT_TRUE(AttentionCard::meta(away, kRowsNow, kOpen, english).endsWith(QStringLiteral(" · answer in the terminal there")));

    Recorder recorder;
    InboxItem empty = item(InboxItem::Section::needsYou);
    empty.detail.clear();
    AttentionCard card(empty, kRowsNow, recorder.actions(), kOpen);
    EXPECT_EQ(card.detailText(), QStringLiteral("Waiting for your input"));
    // The fallback sentence is for the eye only. The spoken name has nothing to put after the
    // status, so it ends in the period and its space.
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Refactor invoices, needs you. "));
    EXPECT_EQ(card.accessibleDescription(), QStringLiteral("Opens this Claude session"));
    EXPECT_EQ(card.toolTip(), QStringLiteral("Open in Claude"));

    AttentionCard hidden(item(InboxItem::Section::needsYou), kRowsNow, recorder.actions(), kCurtained);
    EXPECT_EQ(hidden.shownTitle(), QStringLiteral("Claude Code"));
    EXPECT_TRUE(hidden.detailHidden());
    EXPECT_EQ(hidden.accessibleName(), QStringLiteral("Claude Code, needs you. Hidden"));
}

TEST(AttentionCard, OpenClearsFirstAndDismissOnlyClears) {
    Recorder recorder;
    AttentionCard card(item(InboxItem::Section::needsYou), kRowsNow, recorder.actions(), kOpen);
    card.click();
    // One click makes two calls, and the list comparison fails if the open comes before the clear.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("clear t1"), QStringLiteral("open t1")}));
    recorder.calls.clear();
    // The helper returns whether it found a dismiss action to trigger; on a working row, further
    // down, it returns false.
    EXPECT_TRUE(triggerDismissAction(&card));
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("clear t1")});
}

TEST(AttentionCard, MenuOpensDismissesAndCarriesTheModes) {
    Recorder recorder;
    recorder.modes.set(SessionAlertMode::mute, QStringLiteral("t1"), kRowsNow);
    AttentionCard card(item(InboxItem::Section::needsYou), kRowsNow, recorder.actions(), kOpen);
    // Without a parent nothing else deletes the menu, so the unique_ptr may own it.
    std::unique_ptr<QMenu> menu(card.makeMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    // An assertion that ends the test, because the indexes below would run past a shorter list.
    // Six is open, dismiss, a separator and the three modes.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Open in Claude"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Dismiss"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Interrupt"));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Watch: badge only"));
    EXPECT_EQ(actions[5]->text(), QStringLiteral("Mute: no alerts"));
    EXPECT_FALSE(actions[3]->isChecked());
    EXPECT_FALSE(actions[4]->isChecked());
    EXPECT_TRUE(actions[5]->isChecked());
    // Watch is chosen while Mute is the current mode, so the recorded value has to come from the
    // entry itself. The open entry then makes the same two calls as a click on the card.
    actions[4]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("mode 1 t1"), QStringLiteral("clear t1"),
                                           QStringLiteral("open t1")}));
}

// Without a mode of its own a session shows the default checked.
TEST(AlertModeButtons, ExactlyOneItemIsChecked) {
    for (const SessionAlertMode current : kAllSessionAlertModes) {
        QMenu menu;
        AlertModeButtons::add(&menu, current, {});
        int checked = 0;
        for (const QAction* action : menu.actions()) {
            EXPECT_TRUE(action->isCheckable());
            // A bool adds 0 or 1, so the sum is the number of checked entries.
            checked += action->isChecked();
        }
        EXPECT_EQ(checked, 1);
        // The enum's value doubles as the position in the menu, so the entries must be added in
        // enum order: Watch has the value 1 and sits at index 1.
        EXPECT_TRUE(menu.actions().at(int(current))->isChecked());
    }
}

TEST(FinishedRow, HoverSwapsTheAgeForTheCross) {
    Recorder recorder;
    FinishedRow row(item(InboxItem::Section::finished), kRowsNow, recorder.actions(), kOpen);
    row.resize(600, 48);
    row.show();
    // Visibility is only meaningful once the row is shown, so pending show and layout events are
    // handled before the first check.
    QCoreApplication::processEvents();
    // The offscreen pointer may start over the new window.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &away);
    EXPECT_TRUE(row.ageLabel()->isVisible());
    EXPECT_FALSE(row.crossShown());
    // The event is sent straight to the row, so the hover doesn't depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.ageLabel()->isVisible());
    EXPECT_TRUE(row.crossShown());
    QDir().mkpath(QStringLiteral(QUILLMOOR_GALLERY_DIR "/inbox"));
    QImage hovered(row.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // The ratio must be set before painting starts. The image then has 1200 by 96 pixels for a row
    // of 600 by 48, and the painter still works in the row's own coordinates.
    hovered.setDevicePixelRatio(2);
    hovered.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&hovered);
        // DrawChildren alone leaves out the window background, so the black fill stays behind the
        // row. The picture has to be taken before the leave event hides the cross.
        row.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    hovered.save(QStringLiteral(QUILLMOOR_GALLERY_DIR "/inbox/finished-row-hovered.png"));
    // The cross lies above the row, so it takes the click where it shows.
    EXPECT_EQ(row.childAt(row.dismissButton()->geometry().center()), row.dismissButton());
    row.dismissButton()->click();
    // No "open t1" follows: the cross doesn't pass its click on to the row beneath.
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("clear t1")});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_TRUE(row.ageLabel()->isVisible());
    EXPECT_FALSE(row.crossShown());
    // The cross stays in the row's last 24 points, over the age.
    EXPECT_EQ(row.dismissButton()->geometry().right(), row.width() - 1);
}

TEST(FinishedRow, SpokenStatusAndFailureMark) {
    Recorder recorder;
    FinishedRow failed(item(InboxItem::Section::failed), kRowsNow, recorder.actions(), kOpen);
    EXPECT_NE(failed.failureMark(), nullptr);
    EXPECT_EQ(failed.rowButton()->accessibleName(),
              QStringLiteral("Refactor invoices, failed. Should I also update the migration?"));
    FinishedRow done(item(InboxItem::Section::finished), kRowsNow, recorder.actions(), kOpen);
    EXPECT_EQ(done.failureMark(), nullptr);
    EXPECT_TRUE(done.rowButton()->accessibleName().contains(QStringLiteral(", finished. ")));
    EXPECT_TRUE(FinishedRow::spoken(item(InboxItem::Section::stopped), kOpen).contains(QStringLiteral(", stopped. ")));
    // The curtain hides the title and the detail but keeps the outcome, so a failure is still
    // announced.
    EXPECT_EQ(FinishedRow::spoken(item(InboxItem::Section::failed), kCurtained),
              QStringLiteral("Claude Code, failed. Hidden"));
}

TEST(InboxRows, MutedOrUnwatchedRowsDim) {
    const InboxItem plain = item(InboxItem::Section::finished);
    EXPECT_EQ(inboxRowOpacity(plain, SessionAlertMode::interrupt), 1.0);
    EXPECT_EQ(inboxRowOpacity(plain, SessionAlertMode::watch), 1.0);
    EXPECT_EQ(inboxRowOpacity(plain, SessionAlertMode::mute), 0.6);
    InboxItem away = plain;
    away.lastSeen = kRowsNow - 60;
    // Being unwatched dims the row by itself, even in the mode that leaves a watched row at full
    // opacity.
    EXPECT_EQ(inboxRowOpacity(away, SessionAlertMode::interrupt), 0.6);

    Recorder recorder;
    recorder.modes.set(SessionAlertMode::mute, QStringLiteral("t1"), kRowsNow);
    FinishedRow muted(plain, kRowsNow, recorder.actions(), kOpen);
    EXPECT_EQ(muted.opacity(), 0.6);
    // opacity() could report 0.6 without anything being drawn that way; this proves that an
    // opacity effect is installed on the widget.
    ASSERT_NE(qobject_cast<QGraphicsOpacityEffect*>(muted.graphicsEffect()), nullptr);
    WorkingRow working(item(InboxItem::Section::working), kRowsNow, recorder.actions(), kOpen);
    EXPECT_EQ(working.opacity(), 0.6);
}

TEST(WorkingRow, FactsLabelAndCurtain) {
    Recorder recorder;
    InboxItem running = item(InboxItem::Section::working);
    running.turnStartedAt = kRowsNow - 300;
    running.agents = 2;
    WorkingRow row(running, kRowsNow, recorder.actions(), kOpen);
    EXPECT_FALSE(row.factsText().isEmpty());
    EXPECT_TRUE(row.rowButton()->accessibleName().startsWith(QStringLiteral("Refactor invoices, working. ")));
    // A working row offers no dismiss action, and its menu below has no such entry either.
    EXPECT_FALSE(triggerDismissAction(row.rowButton()));

    WorkingRow hidden(running, kRowsNow, recorder.actions(), kCurtained);
    EXPECT_TRUE(hidden.factsText().isEmpty());
    EXPECT_EQ(hidden.rowButton()->accessibleName(), QStringLiteral("Claude Code, working. Hidden "));
    std::unique_ptr<QMenu> menu(hidden.makeMenu(nullptr));
    // One entry fewer than on the card: without Dismiss the separator moves up to index 1 and the
    // three modes follow it.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open in Claude"));
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    static_cast<QAbstractButton*>(row.rowButton())->click();
    // Opening clears first here too, although the row can't be dismissed. The hidden row shares
    // this recorder but is never clicked.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("clear t1"), QStringLiteral("open t1")}));
}

}  // namespace
}  // namespace quillmoor
