/*
 * Walks the module fixtures with a render function that records instead of drawing, then tests the
 * real one that writes images. As renderAll puts the store into the state of each fixture, the
 * recorder copies that state into a Seen under the fixture's name and notes the order. The tests
 * then compare order and states, and check that the shared state is back to normal after the walk.
 * The rest covers failure: a render that fails midway and a folder that cannot be created.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "support/diagnostic_failure_of.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/store/approvals/approval_center.h"
#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/frames_host_panel.h"
#include "app/diagnostics/module_renders.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/clipboard/clipboard_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "support/temp_home.h"

namespace frames_module_renders_test {
namespace {

using quillmoor::testing::failureOf;

using namespace quillmoor;
using namespace Qt::StringLiterals;
namespace Diagnostics = quillmoor::ModuleDiagnostics;

namespace {

// What the store showed when a fixture was rendered.
struct Seen {
    bool expanded = false;
    QuillmoorModuleID selected = QuillmoorModuleID::inbox;
    bool pendingPaste = false;
    bool prompting = false;
    std::optional<ModuleFlash> flash;
    std::optional<QuillmoorEvent> event;
    // Recorded together with the event, so the thread the event names can be compared with the
    // snapshot shown at that same moment.
    std::optional<QString> firstThread;
    bool dropTargeted = false;
    bool airDropAvailable = false;
    ShelfDropTarget dropTarget = ShelfDropTarget::shelf;
    bool inputMuted = false;
    quint32 defaultOutput = 0;
    quint32 defaultInput = 0;
    qsizetype approvals = 0;
    // True when the view handed over is a NotchView without a parent widget.
    bool freshView = false;
};

class FramesModuleRendersTest : public ::testing::Test {
protected:
    // Runs after a failed test too. The slots and the approval center outlive the store of a test,
    // so what is left in them would change the fixtures of the next one.
    void TearDown() override {
        DiagnosticSlots::clear();
        ApprovalCenter::shared().setLocal({});
    }

    // The returned function refers to the store, the hash and the list, so these must outlive it.
    // It reads the state during the call because the walk changes the store again for the next
    // fixture.
    DiagnosticSlots::RenderFunction recorder(QuillmoorStore& store, QHash<QString, Seen>& seen, QStringList& order) {
        return [&store, &seen, &order](const QString& name, QWidget& view) {
            ModuleCenter& modules = store.modules();
            Seen state;
            state.expanded = store.expanded();
            state.selected = modules.selected();
            state.pendingPaste = modules.clipboard().pendingPaste().has_value();
            state.prompting = modules.prompter().playing();
            state.flash = modules.flash();
            state.event = store.currentEvent();
            // The snapshot may be absent and first() needs a non-empty list; in either case
            // firstThread stays unset.
            if (store.snapshot() && !store.snapshot()->codex.threads.isEmpty())
                state.firstThread = store.snapshot()->codex.threads.first().id;
            state.dropTargeted = modules.dropTargeted();
            state.airDropAvailable = modules.airDrop().available();
            state.dropTarget = modules.shelf().dropTarget();
            state.inputMuted = modules.audio().inputMuted();
            state.defaultOutput = modules.audio().defaultOutput();
            state.defaultInput = modules.audio().defaultInput();
            state.approvals = ApprovalCenter::shared().local().size();
            state.freshView = qobject_cast<NotchView*>(&view) && !view.parentWidget();
            // insert replaces an earlier entry of the same name, so after two walks the hash holds
            // the second one, while order keeps both.
            seen.insert(name, state);
            order.append(name);
        };
    }

    quillmoor::testing::TempHome m_home;
};

// Takes the order from kAllQuillmoorModules, so a module added there is expected in the walk
// without a change here.
QStringList moduleNames() {
    QStringList names;
    for (const QuillmoorModuleID module : kAllQuillmoorModules)
        names.append(QStringLiteral("Module-") + toRaw(module));
    return names;
}

}  // namespace

TEST_F(FramesModuleRendersTest, FixturesComeInTheirOrderWithTheAreaGroupsInTheirPlaces) {
    auto area = [](const QString& name) {
        return [name](QuillmoorStore&, const DiagnosticSlots::RenderFunction&) { return QStringList{name}; };
    };
    QuillmoorStore store(true);
    QHash<QString, Seen> seen;
    QStringList rendered;
    const DiagnosticSlots::RenderFunction render = recorder(store, seen, rendered);
    // This walk comes before any area slot is filled and so gives the built-in fixtures alone, the
    // yardstick for the second walk.
    const QStringList ownNames = Diagnostics::renderAll(store, render);

    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::yearView, area(QStringLiteral("Perspective-x")));
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::featureCrowns, area(QStringLiteral("Crown-calendar")));
    DiagnosticSlots::setAreaRender(DiagnosticSlots::RenderArea::welcome, area(QStringLiteral("Welcome-found")));
    const QStringList names = Diagnostics::renderAll(store, render);

    const QStringList middle{u"Module-clipboard-paste-confirmation"_s, u"Module-prompter-reading"_s,
                             u"Module-today-checkin"_s,           u"Module-today-voice-plan"_s,
                             u"Module-today-voice-morning"_s,     u"Crown-focus-running"_s,
                             u"Crown-volume"_s,                   u"Crown-working"_s,
                             u"Crown-inline-finished"_s,          u"Crown-inline-nudge"_s,
                             u"Crown-airdrop-target"_s,           u"Crown-drop-airdrop"_s,
                             u"Crown-mic-muted"_s};
    const QStringList approvals{u"Crown-approval"_s, u"Module-inbox-approvals"_s, u"Module-inbox-approval-edit"_s,
                                u"Crown-approval-edit"_s};
    EXPECT_EQ(ownNames, moduleNames() + middle + approvals);
    // Each area has its own place: the year view after the modules, the feature crowns between the
    // other crowns and the approvals, and the welcome at the very end.
    EXPECT_EQ(names, moduleNames() + QStringList{u"Perspective-x"_s} + middle + QStringList{u"Crown-calendar"_s} + approvals +
                         QStringList{u"Welcome-found"_s});
    // The render function saw each own fixture once per walk, each time with a fresh root view.
    EXPECT_EQ(rendered, ownNames + ownNames);
    for (const Seen& state : std::as_const(seen))
        EXPECT_TRUE(state.freshView);
}

TEST_F(FramesModuleRendersTest, EachFixtureIsRenderedInItsOwnStateAndTheSharedStateIsPutBack) {
    QuillmoorStore store(true);
    QHash<QString, Seen> seen;
    QStringList order;
    Diagnostics::renderAll(store, recorder(store, seen, order));

    for (const QuillmoorModuleID module : kAllQuillmoorModules) {
        // A module that was never rendered yields a default Seen with expanded false, so the next
        // line catches it.
        const Seen state = seen.value(QStringLiteral("Module-") + toRaw(module));
        EXPECT_TRUE(state.expanded) << toRaw(module).toStdString();
        EXPECT_EQ(state.selected, module);
    }
    EXPECT_TRUE(seen.value(u"Module-clipboard-paste-confirmation"_s).pendingPaste);
    EXPECT_EQ(seen.value(u"Module-clipboard-paste-confirmation"_s).selected, QuillmoorModuleID::clipboard);
    EXPECT_TRUE(seen.value(u"Module-prompter-reading"_s).prompting);
    // The check-in comes right after the prompter fixture, so the prompter must have been stopped
    // in between.
    EXPECT_FALSE(seen.value(u"Module-today-checkin"_s).prompting);
    EXPECT_EQ(seen.value(u"Module-today-checkin"_s).selected, QuillmoorModuleID::today);
    for (const char* crown : {"Crown-focus-running", "Crown-volume", "Crown-working", "Crown-inline-finished",
                              "Crown-inline-nudge", "Crown-airdrop-target", "Crown-drop-airdrop", "Crown-mic-muted",
                              "Crown-approval", "Crown-approval-edit"})
        EXPECT_FALSE(seen.value(QLatin1StringView(crown)).expanded) << crown;

    const Seen volume = seen.value(u"Crown-volume"_s);
    // Ends the test when there is no flash, since the next line reads through the optional.
    ASSERT_TRUE(volume.flash);
    EXPECT_EQ(volume.flash->state, RingState::level(0.62, RingTone::volume));
    // The fixture directly after the volume one: its flash must not linger.
    EXPECT_FALSE(seen.value(u"Crown-working"_s).flash);

    const Seen finished = seen.value(u"Crown-inline-finished"_s);
    ASSERT_TRUE(finished.event);
    EXPECT_EQ(finished.event->id, QStringLiteral("fixture-inline"));
    // The finished event has to belong to the first thread of the snapshot on show, not to an
    // invented one.
    EXPECT_EQ(finished.event->threadID, finished.firstThread);
    EXPECT_EQ(finished.event->agent, Agent::claude);
    const Seen nudge = seen.value(u"Crown-inline-nudge"_s);
    ASSERT_TRUE(nudge.event);
    EXPECT_EQ(nudge.event->kind, QuillmoorEventKind::nudge);
    EXPECT_EQ(nudge.event->detail, QStringLiteral("Draft the three tiers"));
    // The nudge precedes this fixture, so its event has to be cleared before the drop states are
    // rendered.
    EXPECT_FALSE(seen.value(u"Crown-airdrop-target"_s).event);

    const Seen target = seen.value(u"Crown-airdrop-target"_s);
    EXPECT_TRUE(target.dropTargeted);
    EXPECT_TRUE(target.airDropAvailable);
    // The two drop fixtures differ in the target: here the drag is still over the shelf, in the
    // next one it is over AirDrop.
    EXPECT_EQ(target.dropTarget, ShelfDropTarget::shelf);
    EXPECT_EQ(seen.value(u"Crown-drop-airdrop"_s).dropTarget, ShelfDropTarget::airDrop);
    EXPECT_FALSE(seen.value(u"Crown-mic-muted"_s).dropTargeted);

    const Seen muted = seen.value(u"Crown-mic-muted"_s);
    EXPECT_TRUE(muted.inputMuted);
    EXPECT_EQ(muted.defaultOutput, 3U);
    EXPECT_EQ(muted.defaultInput, 2U);

    EXPECT_GT(seen.value(u"Crown-approval"_s).approvals, 0);
    // The last fixture before the approval group, so the approvals may be set up only after it.
    // Approvals live in a shared center, not in the store, which makes a leak into earlier
    // fixtures possible.
    EXPECT_EQ(seen.value(u"Crown-mic-muted"_s).approvals, 0);
    EXPECT_TRUE(seen.value(u"Module-inbox-approvals"_s).expanded);
    EXPECT_EQ(seen.value(u"Module-inbox-approvals"_s).selected, QuillmoorModuleID::inbox);
    EXPECT_EQ(seen.value(u"Module-inbox-approval-edit"_s).approvals, 1);
    EXPECT_EQ(seen.value(u"Crown-approval-edit"_s).approvals, 1);

    // Afterwards: the panel closed, and nothing of the shared or crown fixtures left over.
    ModuleCenter& modules = store.modules();
    // These are the states that the fixtures above switched on one by one; each has to be off
    // again once the walk returns.
    EXPECT_FALSE(store.expanded());
    EXPECT_TRUE(ApprovalCenter::shared().local().isEmpty());
    EXPECT_FALSE(modules.dropTargeted());
    EXPECT_FALSE(modules.airDrop().available());
    EXPECT_FALSE(modules.audio().inputMuted());
    EXPECT_FALSE(store.currentEvent());
    EXPECT_FALSE(modules.clipboard().pendingPaste());
}

TEST_F(FramesModuleRendersTest, AFailingRenderEndsTheWalkWithItsSentence) {
    QuillmoorStore store(true);
    QStringList rendered;
    const QString sentence = failureOf([&] {
        Diagnostics::renderAll(store, [&](const QString& name, QWidget&) {
            // Fails before the append, so the failing fixture is not in the list. The last name is
            // then Crown-focus-running, its direct predecessor, and Crown-working, which would
            // follow, is never reached.
            if (name == QStringLiteral("Crown-volume"))
                Diagnostics::fail(QStringLiteral("The native view could not be captured."));
            rendered.append(name);
        });
    });
    EXPECT_EQ(sentence, QStringLiteral("The native view could not be captured."));
    EXPECT_EQ(rendered.last(), QStringLiteral("Crown-focus-running"));
    EXPECT_FALSE(rendered.contains(QStringLiteral("Crown-working")));
}

TEST_F(FramesModuleRendersTest, TheRenderFunctionWritesTheWholeCanvasAndCropsAnOpenPanelToItsFit) {
    QTemporaryDir folder;
    // None of the three levels exists yet, so makeCheckFolder has to create the whole path before
    // the render function writes into it.
    const QString nested = QDir(folder.path()).filePath(QStringLiteral("a/b/renders"));
    makeCheckFolder(nested);
    QuillmoorStore store(true);
    const DiagnosticSlots::RenderFunction render = Diagnostics::panelRenderFunction(nested, store);
    const double cap = store.panelFit().cap();

    {
        // The view lives on the stack. Were it still the child of another widget after rendering,
        // that parent would also try to delete it, so render has to hand it back without one. The
        // block ends its life before the store is expanded.
        NotchView view(store, FramesStillPointer::shared());
        render(QStringLiteral("Closed"), view);
        EXPECT_EQ(view.parentWidget(), nullptr);
    }
    const QImage closed(QDir(nested).filePath(QStringLiteral("Closed.png")));
    ASSERT_FALSE(closed.isNull());
    EXPECT_EQ(closed.width(), 768);
    // The closed panel is written at full height, the cap cut down to whole pixels.
    EXPECT_EQ(closed.height(), int(cap));

    store.setExpanded(true);
    {
        NotchView view(store, FramesStillPointer::shared());
        render(QStringLiteral("Open"), view);
    }
    const QImage open(QDir(nested).filePath(QStringLiteral("Open.png")));
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open.width(), 768);
    // An open panel is cropped to its fit, so its height may be smaller than the cap but not
    // larger. The width is the same in both images.
    EXPECT_LE(open.height(), int(cap));
}

TEST_F(FramesModuleRendersTest, AFolderThatCannotBeCreatedFailsBeforeAnythingRenders) {
    QTemporaryDir folder;
    // A folder cannot be created below a regular file, whatever rights the user has, so this fails
    // on any machine without changing permissions.
    const QString file = QDir(folder.path()).filePath(QStringLiteral("plain-file"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString sentence = failureOf([&] { Diagnostics::renderFixtures(file + QStringLiteral("/renders")); });
    // Compared up to the colon, because the reason that follows comes from outside this test.
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("The folder %1/renders could not be created: ").arg(file)))
        << sentence.toStdString();
}

}  // namespace
}  // namespace frames_module_renders_test
