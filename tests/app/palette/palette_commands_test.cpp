/*
 * Checks which commands the palette lists, in what order and under which ids, and what running
 * each one does to the store. Tests reach commands in two ways: open() shows the palette and picks
 * from the searched list, while others hand an id straight to ModulePaletteCommands::run, whose
 * result says whether the id was taken. Both act on the fixture's m_store, and the tests then read
 * pages, settings, timers and monitors back from it. Command lists are built from the current
 * state, so they are fetched again after each change.
 */
#include <gtest/gtest.h>

#include "../panel/open_panel_fixture.h"
#include "app/controllers/machines/machines_monitor.h"
#include "app/controllers/signals/signals_monitor.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/palette/custom_actions_controller.h"
#include "app/controllers/palette/keep_awake_controller.h"
#include "app/store/palette/module_palette_commands.h"
#include "app/store/palette/palette_search.h"
#include "app/controllers/recording/screen_recording_controller.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;
using M = QuillmoorModuleID;

QStringList commandIds(const QList<PaletteCommand>& commands) {
    QStringList ids;
    for (const PaletteCommand& command : commands)
        ids.append(command.id);
    return ids;
}

// The order is part of what is tested. "screen-recording" stands at index 11, which the recording
// test uses to find its row, so an id inserted before it moves that index too.
const QStringList kBuiltInIds{u"disk-cleanup"_s, u"overview"_s,     u"machines"_s,     u"signals"_s,
                              u"music"_s,        u"temperature"_s,  u"recap"_s,        u"voice"_s,
                              u"cpu"_s,          u"memory"_s,       u"tokens"_s,       u"screen-recording"_s,
                              u"integrations"_s, u"refresh"_s,      u"reconnect"_s,    u"settings"_s,
                              u"edit-actions"_s};

class PaletteCommandsTest : public OpenPanelTest {
protected:
    // Opens a command as the palette does: hidden first, the module commands, then the
    // built-in ones.
    void open(const QString& id) {
        m_store.showPalette();
        for (const PaletteCommand& command : PaletteSearch::commands(m_store)) {
            if (command.id == id) {
                // Returns after the first match, so one call opens one command.
                PaletteSearch::open(m_store, PaletteItem{command});
                return;
            }
        }
        // Records a failure without ending the test, so a misspelt id shows up by name next to the
        // checks that fail after it.
        ADD_FAILURE() << "no command " << id.toStdString();
    }
    CustomAction action(const QString& title) {
        // A fresh random id each time, so two actions stay distinct even with the same title.
        return CustomAction::make(QUuid::createUuid(), title, std::nullopt, CustomAction::Kind::open,
                                  u"https://example.org/"_s);
    }
};

TEST_F(PaletteCommandsTest, AnEmptyQueryListsThisComputerFirstThenTheBuiltInCommandsInOrder) {
    // With no module enabled, no module commands come between this computer's row and the built-in
    // ones.
    enable({});
    const QList<PaletteItem> results = PaletteSearch::results(m_store, Curtain());
    // Guards the at(i) calls below, which reach index 17: one machine row and 17 commands. More
    // rows may follow, so the size is only a lower bound.
    ASSERT_GE(results.size(), 1 + kBuiltInIds.size());
    EXPECT_EQ(results.first().kind(), PaletteItem::Kind::machine);
    EXPECT_TRUE(std::get<ListedMachine>(results.first().value).isLocal);
    QStringList commands;
    for (qsizetype i = 1; i <= kBuiltInIds.size(); ++i)
        commands.append(results.at(i).id());
    QStringList expected;
    // A result's id is the command's id behind a prefix, such as "command:cpu".
    for (const QString& id : kBuiltInIds)
        expected.append(u"command:"_s + id);
    EXPECT_EQ(commands, expected);
}

TEST_F(PaletteCommandsTest, TheRecordingRowFollowsTheRecorder) {
    ScreenRecordingController& recorder = m_store.screenRecording();
    // Builds the list anew on every call, because a row taken earlier would keep the title and
    // symbol of the recorder's former state.
    const auto row = [this] { return BuiltInPaletteCommands::list(m_store).at(11); };
    EXPECT_EQ(row().title, u"Record screen"_s);
    EXPECT_EQ(row().symbol, u"record.circle"_s);
    using State = ScreenRecordingState;
    // Each state has a symbol for what the row would do or is waiting for. After a failure it is
    // the idle symbol again, since a new recording can be started.
    const QList<std::pair<State, QString>> symbols{
        {State(State::Recording{1}), u"stop.fill"_s},
        {State(State::Starting{}), u"xmark"_s},
        {State(State::Stopping{}), u"hourglass"_s},
        {State(State::Failed{u"x"_s, std::nullopt, false}), u"record.circle"_s},
    };
    for (const auto& [state, symbol] : symbols) {
        recorder.setState(state);
        EXPECT_EQ(row().symbol, symbol);
        EXPECT_EQ(row().title, recorder.actionTitle());
        EXPECT_EQ(row().detail, u"Entire Quillmoor display · cursor · no audio"_s);
    }
    recorder.setState(State(State::Recording{1}));
    EXPECT_EQ(row().title, u"Stop recording"_s);
}

TEST_F(PaletteCommandsTest, OpeningACommandGoesWhereItSaysAndBackReturnsToItsParent) {
    open(u"temperature"_s);
    EXPECT_FALSE(m_store.paletteVisible());
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::metric(QuillmoorMetric::temperature));
    EXPECT_TRUE(m_store.goBack());
    // The temperature page was opened with the machines page as its parent, so going back leads
    // there although that page was not open before.
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::machines());

    open(u"recap"_s);
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::recap());
    EXPECT_TRUE(m_store.goBack());
    // Recap has no parent: going back leaves no page, even though the machines page was showing
    // when the command was opened.
    EXPECT_FALSE(m_store.detail());

    // "overview" has no entry of its own: the reset leaves any page and its back stack.
    m_store.showDetail(QuillmoorDetail::metric(QuillmoorMetric::cpu), QuillmoorDetail::machines());
    open(u"overview"_s);
    EXPECT_FALSE(m_store.detail());
    EXPECT_TRUE(m_store.detailHistory().isEmpty());

    open(u"edit-actions"_s);
    EXPECT_EQ(m_store.settingsPageRequest(), QuillmoorSettingsPage::actions);

    // The callback is set only now, so the count covers the next two commands. "integrations"
    // opens the settings as well, besides asking for the signals part, which makes 2.
    int settings = 0;
    m_store.onSettings = [&settings] { ++settings; };
    open(u"integrations"_s);
    EXPECT_TRUE(m_store.signalsSettingsRequested());
    open(u"settings"_s);
    EXPECT_EQ(settings, 2);
}

TEST_F(PaletteCommandsTest, RefreshAsksTheMachinesAndTheConnectionsForAnUpdate) {
    // Compared with the count beforehand, so refreshes made while the fixture was set up do not
    // matter.
    const int before = m_store.signalsMonitor().refreshes();
    open(u"refresh"_s);
    EXPECT_TRUE(m_store.machinesMonitor().refreshing());
    EXPECT_EQ(m_store.signalsMonitor().refreshes(), before + 1);
}

TEST_F(PaletteCommandsTest, WithEveryModuleOffOnlyTheToolsAndActionsRemain) {
    enable({});
    const CustomAction mine = action(u"Docs"_s);
    m_store.modules().actions().setList({mine});
    // An action's command id holds its UUID in upper case without braces. QUuid prints lower case,
    // hence toUpper().
    const QString actionId = u"action:"_s + mine.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(commandIds(ModulePaletteCommands::commands(m_store)),
              (QStringList{u"alerts:watch"_s, u"privacy:hideDetails"_s, u"tool:color"_s, u"tool:awake"_s,
                           u"tool:awake2"_s, u"tool:awakeUntilOff"_s, actionId}));
    // Custom actions come after the tools, so the last command is the one set above. Its detail
    // shows the action's address and is therefore marked private.
    const PaletteCommand last = ModulePaletteCommands::commands(m_store).last();
    EXPECT_EQ(last.detail, u"Open · https://example.org/"_s);
    EXPECT_TRUE(last.privateDetail);

    // A keep-awake under way adds the way out, ahead of the three starts.
    m_store.modules().keepAwake().setActive(KeepAwake(KeepAwakeDuration::oneHour, m_clock.now));
    const QStringList awake = commandIds(ModulePaletteCommands::commands(m_store));
    // Demands that "tool:sleep" comes directly before "tool:awake". If it were missing, indexOf
    // would give -1 and the left side 0, while "tool:awake" stands at 3, so the check would still
    // fail.
    EXPECT_EQ(awake.indexOf(u"tool:sleep"_s) + 1, awake.indexOf(u"tool:awake"_s));
    EXPECT_TRUE(ModulePaletteCommands::run(u"tool:sleep"_s, m_store));
    EXPECT_FALSE(m_store.modules().keepAwake().active());
}

TEST_F(PaletteCommandsTest, EnabledModulesAddTheirCommandsButNeverTheInbox) {
    enable({M::focus, M::weather, M::prompter});
    const QStringList ids = commandIds(ModulePaletteCommands::commands(m_store));
    EXPECT_FALSE(ids.contains(u"module:inbox"_s));
    // Modules were enabled as focus, weather, prompter but are listed as focus, prompter, weather:
    // the list has its own order and does not follow the call.
    EXPECT_EQ(ids.first(3), (QStringList{u"module:focus"_s, u"module:prompter"_s, u"module:weather"_s}));
    for (const QString& id : {u"focus:pomodoro"_s, u"focus:5"_s, u"focus:25"_s, u"prompter:start"_s,
                              u"prompter:mirror"_s})
        EXPECT_TRUE(ids.contains(id)) << id.toStdString();
    EXPECT_FALSE(ids.contains(u"today:voice"_s));
}

TEST_F(PaletteCommandsTest, RunTakesOnlyItsOwnIds) {
    enable({M::weather});
    struct Case {
        QString id;
        bool taken;
    };
    // "Taken" means that run() claims the id, not that anything happened. An unknown module name
    // is still claimed, but "module:" with nothing after it is not. For alerts and tools the part
    // after the colon has to be known, and "action:a:b" shows that a second colon does no harm.
    const QList<Case> cases{
        {u"settings"_s, false},         {u"overview"_s, false},       {u"module:"_s, false},
        {u":module"_s, false},          {u"alerts:mute"_s, false},    {u"alerts:other"_s, false},
        {u"tool:hammer"_s, false},      {u"nothing:here"_s, false},   {u"flights:overhead"_s, false},
        {u"module:nowhere"_s, true},    {u"action:a:b"_s, true},      {u"calendar:join"_s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModulePaletteCommands::run(c.id, m_store), c.taken) << c.id.toStdString();
    // A module is selected whether it is on or off.
    EXPECT_TRUE(ModulePaletteCommands::run(u"::module:calendar"_s, m_store));
    // Only weather is enabled, yet calendar becomes the selected module. The leading colons in
    // "::module:calendar" are skipped.
    EXPECT_EQ(m_store.selectedModule(), M::calendar);
}

TEST_F(PaletteCommandsTest, TheAlertsCommandOffersTheOtherMode) {
    // The list offers only the mode that is not in force: after switching to watch,
    // "alerts:interrupt" takes the place of "alerts:watch".
    EXPECT_TRUE(ModulePaletteCommands::run(u"alerts:watch"_s, m_store));
    EXPECT_EQ(m_store.modules().settings().newSessionAlerts(), SessionAlertMode::watch);
    const QStringList ids = commandIds(ModulePaletteCommands::commands(m_store));
    EXPECT_TRUE(ids.contains(u"alerts:interrupt"_s));
    EXPECT_FALSE(ids.contains(u"alerts:watch"_s));
    EXPECT_TRUE(ModulePaletteCommands::run(u"alerts:interrupt"_s, m_store));
    EXPECT_EQ(m_store.modules().settings().newSessionAlerts(), SessionAlertMode::interrupt);
}

TEST_F(PaletteCommandsTest, FocusIdsStartATimerOfTheirMinutes) {
    enable({M::focus});
    // The text after the colon is read as minutes, fractions included: 2.5 gives 150 seconds. Text
    // that is no plain number, even one with a space before or after it, falls back to 5 minutes,
    // or 300 seconds.
    const QList<std::pair<QString, double>> cases{
        {u"focus:25"_s, 25}, {u"focus:x"_s, 5}, {u"focus:2.5"_s, 2.5}, {u"focus: 7"_s, 5}, {u"focus:7 "_s, 5},
    };
    for (const auto& [id, minutes] : cases) {
        // Without the reset, a timer still running from the previous case could satisfy
        // isRunning() for this one.
        m_store.modules().focus().reset();
        EXPECT_TRUE(ModulePaletteCommands::run(id, m_store));
        const FocusTimer& timer = m_store.modules().focus().timer();
        EXPECT_EQ(timer.selected(), FocusMode::timer) << id.toStdString();
        EXPECT_TRUE(timer.isRunning(FocusMode::timer)) << id.toStdString();
        EXPECT_DOUBLE_EQ(timer.timerDuration(), minutes * 60) << id.toStdString();
    }
    // Starting a timer by its id also brings the focus module to the front.
    EXPECT_EQ(m_store.selectedModule(), M::focus);
}

TEST_F(PaletteCommandsTest, HideDetailsNowFlipsTheManualCurtain) {
    // Looks the title up afresh each time, as it changes with the curtain. A missing command gives
    // an empty string, which matches neither expected title.
    const auto title = [this] {
        for (const PaletteCommand& command : ModulePaletteCommands::commands(m_store)) {
            if (command.id == u"privacy:hideDetails")
                return command.title;
        }
        return QString();
    };
    EXPECT_EQ(title(), u"Hide Details Now"_s);
    EXPECT_TRUE(ModulePaletteCommands::run(u"privacy:hideDetails"_s, m_store));
    EXPECT_TRUE(m_store.curtain().hideDetailsNow());
    EXPECT_EQ(title(), u"Turn Off Hide Details Now"_s);
    // Another word after "privacy:" flips the curtain as well, here from on back to off.
    EXPECT_TRUE(ModulePaletteCommands::run(u"privacy:x"_s, m_store));
    EXPECT_FALSE(m_store.curtain().hideDetailsNow());
}

TEST_F(PaletteCommandsTest, AnActionIdRunsThatActionThroughItsController) {
    const CustomAction mine = action(u"Docs"_s);
    CustomActionsController& actions = m_store.modules().actions();
    // Two actions are set, with the wanted one second, so running the first or both would show in
    // the recorded ids.
    actions.setList({action(u"Other"_s), mine});
    QList<QUuid> ran;
    // Takes the place of really carrying out the action, so no address is opened and the test sees
    // which action was chosen.
    actions.runner = [&ran](const CustomAction& chosen) { ran.append(chosen.id); };
    open(u"action:"_s + mine.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(ran, QList<QUuid>{mine.id});
    // Lower case is no id of ours: nothing runs, yet the id is taken.
    EXPECT_TRUE(ModulePaletteCommands::run(u"action:"_s + mine.id.toString(QUuid::WithoutBraces), m_store));
    // Still the one run from open(): the lower-case id was claimed but matched no action.
    EXPECT_EQ(ran.size(), 1);
}

}  // namespace
}  // namespace quillmoor
