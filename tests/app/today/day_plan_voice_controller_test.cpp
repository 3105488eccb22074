/*
 * Exercises the controller behind the morning invitation and the spoken or typed planning talk,
 * without sound, real time or a panel. The fixture's hooks read its members at each call, so a
 * test sets a member or advances the fake clock, calls the controller, and looks at counters,
 * recorded lists and the stored preferences. Mornings go from resume() or evaluateMorning() to a
 * lead-in, which is put off, dismissed or left unanswered; start() opens a conversation, which
 * ends when its plan is confirmed or it is dismissed.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/controllers/today/morning_plan_monitor.h"
#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// UTC. 14 December 2026 is a Monday.
double voiceAt(int day, int hour, int minute = 0) {
    return double(QDateTime(QDate(2026, 12, day), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch());
}

// Records what it is asked to say; a text ends when the test says so or when stopped.
class RecordingSpeaker final : public DayPlanSpeaker {
public:
    explicit RecordingSpeaker(QStringList* said) : m_said(said) {}
    void speak(const QString& text, std::function<void()> finished) override {
        // Starting a new text ends the one before it, so the earlier callback runs before the new
        // text is recorded.
        stop();
        m_said->append(text);
        m_finished = std::move(finished);
    }
    void stop() override {
        // The callback is taken out before it is called. It may lead straight to another speak()
        // or stop(), and with m_finished still set it would run twice.
        if (auto finished = std::exchange(m_finished, nullptr))
            finished();
    }

private:
    QStringList* m_said;
    std::function<void()> m_finished;
};

// Drops the events it is given, so nothing is ever heard; tests can only see that a listener was
// made.
class SilentListener final : public DayPlanListener {
public:
    void start(Events) override {}
    void stop() override {}
};

class DayPlanControllerTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(voiceAt(14, 8));
    std::unique_ptr<DayPlanVoiceController> m_planner;
    TodayPlan m_plan{voiceAt(14, 8), Calendar()};
    // Three states: true, false, and empty for not known yet. Empty holds the invitation back just
    // as true does.
    std::optional<bool> m_inCall = false;
    bool m_panelOpen = false;
    bool m_presenting = false;
    bool m_recognition = false;
    int m_invites = 0;
    int m_listeners = 0;
    QStringList m_said;
    QList<std::pair<DayPlanDraft, DayPlanMode>> m_saved;
    // Keeps the order of pin changes, so a test can tell a lone release from a pin followed by a
    // release.
    QList<bool> m_pins;

    void SetUp() override { make(true); }

    // Builds a new controller on the same preferences and clock. Stored settings are picked up
    // here, so a test changes m_defaults first and calls this afterwards. The members behind the
    // hooks can be changed later too, because the hooks look at them on each call.
    void make(bool live) {
        m_planner = std::make_unique<DayPlanVoiceController>(m_defaults, live, m_timers, m_timers);
        m_planner->now = [this] { return m_timers->now(); };
        m_planner->calendar = [] { return Calendar(); };
        m_planner->plan = [this] { return m_plan; };
        m_planner->save = [this](const DayPlanDraft& draft, DayPlanMode mode) { m_saved.append({draft, mode}); };
        m_planner->invite = [this] { ++m_invites; };
        m_planner->panelOpen = [this] { return m_panelOpen; };
        m_planner->presenting = [this] { return m_presenting; };
        m_planner->setPinned = [this](bool pinned) { m_pins.append(pinned); };
        m_planner->audio.speaker = [this](const std::optional<QString>&) -> std::unique_ptr<DayPlanSpeaker> {
            return std::make_unique<RecordingSpeaker>(&m_said);
        };
        m_planner->audio.listener = [this]() -> std::unique_ptr<DayPlanListener> {
            ++m_listeners;
            return std::make_unique<SilentListener>();
        };
        m_planner->audio.recognitionAvailable = [this] { return m_recognition; };
        m_planner->audio.requestPermission = [] { return std::optional<QString>(); };
        m_planner->audio.inCall = [this] { return m_inCall; };
    }

    // Decodes the bytes in the preferences instead of asking the controller, so these checks also
    // prove that the record was saved. Without a record the test is marked failed and goes on with
    // a default one.
    MorningPlanTrigger storedTrigger() const {
        const auto data = m_defaults.data(u"morningPlanTrigger"_s);
        EXPECT_TRUE(data.has_value());
        return data ? *json::decode<MorningPlanTrigger>(*data, json::KeyStyle::Exact) : MorningPlanTrigger();
    }
    QJsonObject storedSettings() const {
        return QJsonDocument::fromJson(m_defaults.data(u"morningPlanSettings"_s).value_or(QByteArray())).object();
    }
};

TEST_F(DayPlanControllerTest, AFreshInstallSpeaksWithTheBestVoiceAndInvitesFromFiveToNoonEveryDay) {
    EXPECT_TRUE(m_planner->speakQuestions());
    EXPECT_EQ(m_planner->voiceIdentifier(), std::nullopt);
    EXPECT_EQ(m_planner->morningSettings(), MorningPlanSettings{});
    // Minutes after midnight: 300 is 5:00 and 720 is 12:00.
    EXPECT_EQ(m_planner->morningSettings().start, 300);
    EXPECT_EQ(m_planner->morningSettings().end, 720);
    // Stored values that are not what they should be count as missing.
    m_defaults.setValue("dayPlanSpeakQuestions", u"no"_s);
    m_defaults.setData("morningPlanSettings", "{\"enabled\":"_ba);
    m_defaults.setValue("dayPlanVoice", u"en_GB/kal"_s);
    make(true);
    EXPECT_TRUE(m_planner->speakQuestions());
    EXPECT_EQ(m_planner->morningSettings(), MorningPlanSettings{});
    EXPECT_EQ(m_planner->voiceIdentifier(), u"en_GB/kal"_s);
    m_planner->setVoiceIdentifier(std::nullopt);
    EXPECT_FALSE(m_defaults.contains(u"dayPlanVoice"_s));
}

// The settings file keeps no types: a stored "false" must still read as off.
TEST(DayPlanControllerSettings, SpeakingSwitchedOffInTheFileStaysOff) {
    testing::TempHome home;
    const QString path = Preferences().fileName();
    // Stops before anything is written if the settings would land outside the temporary home.
    // TempHome has to exist before the first Preferences for the same reason.
    ASSERT_TRUE(path.startsWith(home.path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\ndayPlanSpeakQuestions=false\ndayPlanVoice=en_US/kal\n");
    file.close();
    Preferences defaults;
    ASSERT_EQ(defaults.fileName(), file.fileName());
    DayPlanVoiceController planner(defaults, false);
    EXPECT_FALSE(planner.speakQuestions());
    EXPECT_EQ(planner.voiceIdentifier(), u"en_US/kal"_s);
}

TEST_F(DayPlanControllerTest, AtEightWithNoTasksTheLeadInOpensAndIsStoredAsShownOnce) {
    // 08:00 lies inside the default window, so starting the monitor is enough to open the lead-in
    // at once.
    m_planner->resume();
    EXPECT_TRUE(m_planner->monitorRunning());
    EXPECT_TRUE(m_planner->inLeadIn());
    EXPECT_TRUE(m_planner->automatic());
    EXPECT_EQ(m_invites, 1);
    EXPECT_TRUE(m_planner->backOffChoices().isEmpty());
    EXPECT_EQ(storedTrigger().shows(), 1);
    // A second look while it shows changes nothing.
    m_planner->evaluateMorning();
    EXPECT_EQ(m_invites, 1);
}

TEST_F(DayPlanControllerTest, AnUnansweredLeadInBecomesARemindHalfAnHourLaterOnlyWhileThePanelIsClosed) {
    m_panelOpen = true;
    m_planner->evaluateMorning();
    m_timers->advance(DayPlanVoiceController::leadInTimeout);
    EXPECT_TRUE(m_planner->inLeadIn());

    m_planner->clearDiagnostic();
    m_timers->advance(24 * 3600);  // the next morning
    m_panelOpen = false;
    const double shown = m_timers->now();
    m_planner->evaluateMorning();
    ASSERT_TRUE(m_planner->inLeadIn());
    m_timers->advance(59);
    EXPECT_TRUE(m_planner->inLeadIn());
    m_timers->advance(1);
    EXPECT_FALSE(m_planner->inLeadIn());
    // The reminder is counted from the timeout, not from the showing: 60 s on screen plus 1800 s
    // make 1860 s after shown.
    EXPECT_EQ(storedTrigger().remindAt(), shown + 60 + 1800);
    EXPECT_FALSE(storedTrigger().closed());
}

TEST_F(DayPlanControllerTest, NothingOpensDuringACallUnknownCallStateAPlannedDayOrAPresentation) {
    TodayPlan planned(voiceAt(14, 8), Calendar());
    planned.add(u"Ship the release"_s, voiceAt(14, 8));
    // Belongs to the 13th, so its task does not make the 14th a planned day.
    TodayPlan yesterday(voiceAt(13, 9), Calendar());
    yesterday.add(u"Old task"_s, voiceAt(13, 9));
    struct Case {
        const char* name;
        std::optional<bool> inCall;
        TodayPlan plan;
        bool presenting;
        bool opens;
    };
    const Case cases[] = {
        {"call state not known yet", std::nullopt, TodayPlan(voiceAt(14, 8), Calendar()), false, false},
        {"on a call", true, TodayPlan(voiceAt(14, 8), Calendar()), false, false},
        {"today already planned", false, planned, false, false},
        {"presenting", false, TodayPlan(voiceAt(14, 8), Calendar()), true, false},
        {"only yesterday's tasks", false, yesterday, false, true},
    };
    for (const Case& c : cases) {
        // A case that opens a lead-in stores that fact, so each case starts from empty
        // preferences. They are replaced before make(), which reads them.
        m_defaults = Preferences::inMemory();
        m_inCall = c.inCall;
        m_plan = c.plan;
        m_presenting = c.presenting;
        make(true);
        m_planner->resume();
        EXPECT_EQ(m_planner->inLeadIn(), c.opens) << c.name;
    }
}

TEST_F(DayPlanControllerTest, RemindLateInTheWindowClosesTheDay) {
    m_timers->advance(voiceAt(14, 11, 45) - m_timers->now());
    m_planner->evaluateMorning();
    ASSERT_TRUE(m_planner->inLeadIn());
    // A reminder half an hour on would come at 12:15, after the window's end at 12:00, so the day
    // is closed and no time is stored.
    m_planner->remindLater();
    EXPECT_FALSE(m_planner->inLeadIn());
    EXPECT_TRUE(storedTrigger().closed());
    EXPECT_EQ(storedTrigger().remindAt(), std::nullopt);
    // 11:55 is still inside the window; the closed day is what keeps the lead-in away.
    m_timers->advance(600);
    m_planner->evaluateMorning();
    EXPECT_FALSE(m_planner->inLeadIn());
}

TEST_F(DayPlanControllerTest, ThreeUnansweredMorningsBringTheBackOffOffersAndLaterMovesTheWindow) {
    // Showings on the 14th, 15th and 16th go without an answer, and the offers come with the
    // fourth, on the 17th.
    for (int morning = 0; morning < 3; ++morning) {
        m_planner->evaluateMorning();
        ASSERT_TRUE(m_planner->inLeadIn()) << morning;
        EXPECT_TRUE(m_planner->backOffChoices().isEmpty()) << morning;
        // Left on screen and never answered.
        m_planner->clearDiagnostic();
        m_timers->advance(24 * 3600);
    }
    m_planner->evaluateMorning();
    ASSERT_TRUE(m_planner->inLeadIn());
    const QList<MorningPlanBackOff> offers{MorningPlanBackOff::later, MorningPlanBackOff::weekdaysOnly,
                                           MorningPlanBackOff::stop};
    EXPECT_EQ(m_planner->backOffChoices(), offers);

    m_planner->backOff(MorningPlanBackOff::later);
    EXPECT_FALSE(m_planner->inLeadIn());
    // Later moves the start from 300 to 600, that is 10:00, and leaves the end and the days as
    // they were. Taking an offer counts as an answer, so the unanswered count goes back to 0.
    EXPECT_EQ(storedSettings(), QJsonDocument::fromJson(R"({"enabled":true,"start":600,"end":720,"weekdaysOnly":false})")
                                    .object());
    EXPECT_EQ(storedTrigger().unanswered(), 0);
    EXPECT_EQ(storedTrigger().outcome(), MorningPlanTrigger::Outcome::engaged);
    EXPECT_TRUE(m_planner->monitorRunning());

    // "Stop asking" switches the invitation and its monitor off.
    m_planner->setDiagnosticLeadIn();
    m_planner->backOff(MorningPlanBackOff::stop);
    EXPECT_FALSE(m_planner->morningSettings().enabled);
    EXPECT_FALSE(m_planner->monitorRunning());
}

TEST_F(DayPlanControllerTest, DismissingAnInvitationDeclinesButCancellingOwnPlanningChangesNoRecord) {
    m_planner->evaluateMorning();
    m_planner->dismiss();
    EXPECT_EQ(storedTrigger().outcome(), MorningPlanTrigger::Outcome::declined);
    // A lead-in does not pin the panel, so dismissing it leaves a single release in the list.
    EXPECT_EQ(m_pins, QList<bool>{false});

    // On the next day start() marks the record engaged. Dismissing planning that the user began
    // must leave it so, whereas dismissing the invitation above turned it to declined.
    m_timers->advance(24 * 3600);
    m_planner->start();
    ASSERT_TRUE(m_planner->hasConversation());
    EXPECT_FALSE(m_planner->automatic());
    EXPECT_EQ(storedTrigger().outcome(), MorningPlanTrigger::Outcome::engaged);
    m_planner->dismiss();
    EXPECT_FALSE(m_planner->hasConversation());
    EXPECT_EQ(storedTrigger().outcome(), MorningPlanTrigger::Outcome::engaged);
    EXPECT_TRUE(m_saved.isEmpty());
}

TEST_F(DayPlanControllerTest, TypedAnswersEndInTheSavedPlanAndTheCardGoes) {
    m_planner->start();
    DayPlanConversation* conversation = m_planner->conversation();
    ASSERT_TRUE(conversation);
    // No recogniser for the language: answers are typed and the card says why.
    EXPECT_EQ(m_listeners, 0);
    EXPECT_EQ(m_planner->notice(),
              u"Speech recognition isn’t available for your language right now. Type your answers instead."_s);
    EXPECT_FALSE(m_planner->serverConsentNeeded());
    ASSERT_FALSE(m_said.isEmpty());
    EXPECT_EQ(m_said.first(), conversation->question());

    for (const QString& answer : {u"Finish the pricing page"_s, u"open the doc"_s, u"no"_s}) {
        conversation->submit(answer);
        m_timers->advance(10);
    }
    for (int i = 0; i < 5 && conversation->interview().step() != DayPlanInterview::Step::confirm; ++i) {
        conversation->submit(u"no"_s);
        m_timers->advance(10);
    }
    ASSERT_EQ(conversation->interview().step(), DayPlanInterview::Step::confirm);
    conversation->confirm();
    ASSERT_EQ(m_saved.size(), 1);
    EXPECT_EQ(m_saved.first().first.items.first().title, u"Finish the pricing page"_s);
    EXPECT_FALSE(m_planner->hasConversation());
    // Pinned for the conversation, released when it ends with the confirmed plan.
    EXPECT_EQ(m_pins, (QList<bool>{true, false}));
    // Closing the panel now cuts the closing words off.
    m_planner->panelClosed();
    EXPECT_FALSE(m_planner->hasConversation());
}

TEST_F(DayPlanControllerTest, WithARecogniserTheListenerJoinsAndSpeakingCanBeSwitchedOff) {
    // No new make() is needed, as the hook reads this member when it is called.
    m_recognition = true;
    m_planner->setSpeakQuestions(false);
    EXPECT_EQ(m_defaults.boolean(u"dayPlanSpeakQuestions"_s), false);
    m_planner->start();
    ASSERT_TRUE(m_planner->hasConversation());
    EXPECT_EQ(m_listeners, 1);
    EXPECT_TRUE(m_planner->conversation()->listening());
    EXPECT_TRUE(m_said.isEmpty());
    EXPECT_EQ(m_planner->notice(), std::nullopt);
    m_planner->typeInstead();
    EXPECT_FALSE(m_planner->conversation()->listening());
    m_planner->turnOnVoice();
    // Typing ended the first listener's part, and turning voice on asks the factory for a new one.
    EXPECT_EQ(m_listeners, 2);
}

TEST_F(DayPlanControllerTest, ASelfCheckInstanceTypesAndNeverInvites) {
    make(false);
    // A recogniser is available, so the listener count of 0 below comes from the instance not
    // being live.
    m_recognition = true;
    m_planner->resume();
    m_planner->evaluateMorning();
    EXPECT_FALSE(m_planner->inLeadIn());
    EXPECT_FALSE(m_planner->monitorRunning());
    EXPECT_EQ(m_invites, 0);
    m_planner->start();
    ASSERT_TRUE(m_planner->hasConversation());
    EXPECT_FALSE(m_planner->conversation()->listening());
    EXPECT_TRUE(m_said.isEmpty());
    EXPECT_EQ(m_listeners, 0);
}

TEST_F(DayPlanControllerTest, TheMonitorArmsAtTheWindowAndOpensAtTheNextActivity) {
    // 04:00: the window opens at 05:00.
    m_timers->advance(voiceAt(15, 4) - m_timers->now());
    m_planner->resume();
    EXPECT_FALSE(m_planner->inLeadIn());
    EXPECT_FALSE(m_planner->monitor().pointerArmed());
    EXPECT_TRUE(m_planner->monitor().hasNextCheck());
    // An hour and a second takes the clock just past 05:00. The timer only arms the pointer watch;
    // the lead-in waits for a sign of activity, which signal() gives.
    m_timers->advance(3601);
    EXPECT_TRUE(m_planner->monitor().pointerArmed());
    EXPECT_FALSE(m_planner->inLeadIn());
    m_planner->monitor().signal();
    EXPECT_TRUE(m_planner->inLeadIn());
    EXPECT_FALSE(m_planner->monitor().pointerArmed());
}

}  // namespace
}  // namespace quillmoor
