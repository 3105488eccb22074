/*
 * Drives the day plan card as a widget against a real controller with a fake clock, and checks
 * what a user would see. A sample state or a started conversation in the controller supplies the
 * content; the card is built on it, shown and settled, and only then are its labels and buttons
 * read. Answers reach the conversation through the card's field or by submit() directly, and the
 * card has to follow. Some tests also save pictures of the card.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtTest/QTest>

#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/views/today/day_plan_card.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// processEvents() leaves objects given to deleteLater() alive when no event loop is running, so
// their deletion is sent explicitly. Handling one round can post more events, hence three.
void settleCard() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Never answers, so the conversation stays in its thinking phase.
class StalledInterpreter final : public DayPlanInterpreter {
public:
    void interpret(const DayPlanTranscript&, Done) override {}
    void cancel() override {}
};

// Counts the times a widget is hidden.
class HideCounter : public QObject {
public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

class DayPlanCardTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(
        double(QDateTime(QDate(2026, 12, 14), QTime(8, 0), QTimeZone::utc()).toSecsSinceEpoch()));
    // Built from m_defaults and m_timers, so it has to stay declared after them. The false makes
    // an instance that neither listens nor speaks, which keeps its conversations typed.
    DayPlanVoiceController m_planner{m_defaults, false, m_timers, m_timers};

    void SetUp() override {
        // Fixes the form of times in the card's text, such as 10:00 AM, whatever the machine's own
        // locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_planner.now = [this] { return m_timers->now(); };
        m_planner.calendar = [] { return Calendar(); };
    }

    // Collects labels first and then buttons, which need not be the order on screen, so tests ask
    // only whether a text is present. isVisibleTo() judges visibility relative to the card, so a
    // hidden row inside it hides its children here too.
    static QStringList texts(const QWidget& card) {
        QStringList shown;
        for (const QLabel* label : card.findChildren<QLabel*>())
            if (label->isVisibleTo(&card))
                shown << label->text();
        for (const QuillmoorButton* button : card.findChildren<QuillmoorButton*>())
            if (button->isVisibleTo(&card) && !button->text().isEmpty())
                shown << button->text();
        return shown;
    }

    // The card on the panel's black, saved at 1x and 2x for looking at.
    static void picture(DayPlanCard& card, const QString& name) {
        // heightForWidth() is negative for a widget whose height does not depend on its width, and
        // then the size hint gives the height.
        card.resize(560, card.heightForWidth(560) > 0 ? card.heightForWidth(560) : card.sizeHint().height());
        settleCard();
        QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
        for (const int scale : {1, 2}) {
            // At scale 2 a card 560 wide gets 1120 image pixels. The device pixel ratio lets
            // render() keep the card's own coordinates, and DrawChildren alone leaves the black
            // fill as background.
            QImage image(card.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::black);
            card.render(&image, {}, {}, QWidget::DrawChildren);
            image.save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/day-plan-card-"_s + name + u"@"_s +
                       QString::number(scale) + u"x.png"_s);
        }
    }
};

TEST_F(DayPlanCardTest, TheListeningFixtureShowsTheQuestionStatusAndWhatWasHeard) {
    m_planner.setDiagnostic();
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    const QStringList shown = texts(card);
    EXPECT_TRUE(shown.contains(u"Anything else that has to happen today?"_s)) << shown.join(u" | ").toStdString();
    EXPECT_TRUE(shown.contains(u"Pause when you’re done, or press Return"_s));
    EXPECT_TRUE(shown.contains(u"“and reply to the accountant”"_s));
    EXPECT_TRUE(shown.contains(u"Skip"_s));
    EXPECT_TRUE(card.findChild<QWidget*>(u"dayPlanAnswerRow"_s)->isVisibleTo(&card));
    // Heard text makes Next usable without typing.
    EXPECT_TRUE(card.findChild<QuillmoorButton*>(u"dayPlanNext"_s)->isEnabled());
    picture(card, u"listening"_s);
}

TEST_F(DayPlanCardTest, HeardBeatsNothingHeardWhichBeatsANotice) {
    // The controller's notice shows when nothing else has a say.
    m_planner.setDiagnostic();
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    // Gives an empty string for a label that is absent or hidden, so one comparison covers both.
    const auto line = [&] {
        const QLabel* label = card.findChild<QLabel*>(u"dayPlanHeard"_s);
        return label && label->isVisibleTo(&card) ? label->text() : QString();
    };
    EXPECT_EQ(line(), u"“and reply to the accountant”"_s);

    // A typed conversation with nothing heard: the controller's notice.
    m_planner.clearDiagnostic();
    m_planner.start();
    settleCard();
    ASSERT_TRUE(m_planner.hasConversation());
    EXPECT_EQ(line(), QString());
    EXPECT_FALSE(card.findChild<QuillmoorButton*>(u"dayPlanNext"_s)->isEnabled());
    card.answerField()->setText(u"x"_s);
    EXPECT_TRUE(card.findChild<QuillmoorButton*>(u"dayPlanNext"_s)->isEnabled());
    // Spaces only submit what was heard (nothing) and empty the field.
    card.answerField()->setText(u"   "_s);
    const QString question = m_planner.conversation()->question();
    // Emits the signal itself rather than a key press, so the card's own key handling plays no
    // part.
    QMetaObject::invokeMethod(card.answerField(), "returnPressed");
    EXPECT_EQ(card.answerField()->text(), QString());
    EXPECT_EQ(m_planner.conversation()->question(), question);
}

// Hiding the row for a moment would take the focus from the field between answers.
TEST_F(DayPlanCardTest, TheAnswerRowStaysUpFromQuestionToQuestion) {
    m_planner.start();
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    QWidget* row = card.findChild<QWidget*>(u"dayPlanAnswerRow"_s);
    ASSERT_TRUE(row->isVisibleTo(&card));
    HideCounter counter;
    row->installEventFilter(&counter);
    const QString first = m_planner.conversation()->question();
    card.answerField()->setText(u"Finish the pricing page"_s);
    QMetaObject::invokeMethod(card.answerField(), "returnPressed");
    settleCard();
    // Zero hides would prove nothing if the question had not moved on.
    EXPECT_NE(m_planner.conversation()->question(), first);
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(row->isVisibleTo(&card));
}

TEST_F(DayPlanCardTest, ReturnOutsideTheFieldSetsUpTheReadBackPlan) {
    m_planner.start();
    DayPlanConversation* conversation = m_planner.conversation();
    ASSERT_TRUE(conversation);
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    // Answers with one task and then with "no" until the plan is read back. The limit of six stops
    // a loop that never gets there, and the assertion after it reports that.
    for (int i = 0; i < 6 && conversation->interview().step() != DayPlanInterview::Step::confirm; ++i)
        conversation->submit(i == 0 ? u"Finish the pricing page"_s : u"no"_s);
    ASSERT_EQ(conversation->interview().step(), DayPlanInterview::Step::confirm);
    settleCard();
    EXPECT_FALSE(card.findChild<QuillmoorButton*>(u"dayPlanNext"_s)->isVisibleTo(&card));
    EXPECT_FALSE(texts(card).contains(u"Skip"_s));
    picture(card, u"confirm"_s);
    // The key goes to the card, not the field. Confirming ends the conversation, so the pointer
    // taken above is not used after this.
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_FALSE(m_planner.hasConversation());
}

// The field's Return answers; the same press must not go on to confirm the plan it produced.
TEST_F(DayPlanCardTest, ReturnOnTheLastTypedAnswerShowsThePlanWithoutConfirmingIt) {
    m_planner.start();
    DayPlanConversation* conversation = m_planner.conversation();
    ASSERT_TRUE(conversation);
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    // hasConversation() is asked before the pointer is read, because a press that also confirmed
    // the plan would have ended the conversation in the round before.
    for (int i = 0; i < 6 && m_planner.hasConversation() &&
                    conversation->interview().step() != DayPlanInterview::Step::confirm;
         ++i) {
        QLineEdit* field = card.answerField();
        field->setFocus();
        QTest::keyClicks(field, i == 0 ? u"Finish the pricing page"_s : u"no"_s);
        // A real key event, unlike invoking returnPressed, can travel on from the field to the
        // card. That is the path by which one press could both answer and confirm.
        QTest::keyClick(field, Qt::Key_Return);
        settleCard();
    }
    ASSERT_TRUE(m_planner.hasConversation());
    EXPECT_EQ(conversation->interview().step(), DayPlanInterview::Step::confirm);
    // An empty field's Return is the card's own: it sets up the plan read back.
    QTest::keyClick(card.answerField(), Qt::Key_Return);
    EXPECT_FALSE(m_planner.hasConversation());
}

TEST_F(DayPlanCardTest, WhileThinkingTheStatusSaysSoAndTheAnswerRowIsGone) {
    // A live controller of its own, since the fixture's is not live. The hooks are set before
    // start(): there is no speaker and no recognition, so answers are typed, and the interpreter
    // keeps the phase at thinking.
    DayPlanVoiceController planner(m_defaults, true, m_timers, m_timers);
    planner.now = [this] { return m_timers->now(); };
    planner.calendar = [] { return Calendar(); };
    planner.audio.speaker = [](const std::optional<QString>&) { return std::unique_ptr<DayPlanSpeaker>(); };
    planner.audio.recognitionAvailable = [] { return false; };
    planner.audio.interpreter = [] { return std::make_unique<StalledInterpreter>(); };
    planner.start();
    DayPlanConversation* conversation = planner.conversation();
    ASSERT_TRUE(conversation);
    for (int i = 0; i < 6 && conversation->phase() != DayPlanConversation::Phase::thinking; ++i)
        conversation->submit(i == 0 ? u"Finish the pricing page"_s : u"no"_s);
    ASSERT_EQ(conversation->phase(), DayPlanConversation::Phase::thinking);
    DayPlanCard card(planner);
    card.show();
    settleCard();
    EXPECT_TRUE(texts(card).contains(u"Tidying up your plan…"_s));
    EXPECT_FALSE(card.findChild<QWidget*>(u"dayPlanAnswerRow"_s)->isVisibleTo(&card));
    EXPECT_FALSE(texts(card).contains(u"Skip"_s));
    picture(card, u"thinking"_s);
    // The interpreter never calls back, so the conversation is ended by hand.
    planner.end(true);
}

TEST_F(DayPlanCardTest, TheLeadInOffersTheScheduleChoicesInOrder) {
    m_planner.setDiagnostic();
    m_planner.setDiagnosticLeadIn();
    DayPlanCard card(m_planner);
    card.show();
    settleCard();
    // The lead-in wins over a conversation; no back-off block without offers.
    QStringList shown = texts(card);
    EXPECT_TRUE(shown.contains(u"Good morning, let’s plan your day"_s));
    EXPECT_FALSE(shown.contains(u"Anything else that has to happen today?"_s));
    EXPECT_FALSE(shown.contains(u"Would a different schedule suit you better?"_s));
    // 10:00 is 600 minutes after midnight, the start that the controller stores when the later
    // offer is taken.
    EXPECT_EQ(DayPlanCard::laterTime(), u"10:00 AM"_s);
    picture(card, u"lead-in"_s);
}

TEST_F(DayPlanCardTest, TheLeadInGreetsByTheHourItIsShown) {
    struct Case {
        int hour;
        int minute;
        QString title;
    };
    // The greeting changes at 5:00, 12:00 and 18:00, and the rows stand close to those points.
    // Evening runs past midnight, so 4:59 still belongs to it and 5:00 does not.
    const QList<Case> cases{
        {5, 0, u"Good morning, let’s plan your day"_s},
        {11, 59, u"Good morning, let’s plan your day"_s},
        {12, 0, u"Good afternoon, let’s plan your day"_s},
        {17, 59, u"Good afternoon, let’s plan your day"_s},
        {18, 0, u"Good evening, let’s plan your day"_s},
        {20, 0, u"Good evening, let’s plan your day"_s},
        {23, 30, u"Good evening, let’s plan your day"_s},
        {4, 59, u"Good evening, let’s plan your day"_s},
    };
    for (const Case& c : cases) {
        // Labels a failure with the time as one number: 23:30 becomes 2330 and 4:59 becomes 459.
        SCOPED_TRACE(c.hour * 100 + c.minute);
        const double at = double(QDateTime(QDate(2026, 12, 14), QTime(c.hour, c.minute), QTimeZone::utc()).toSecsSinceEpoch());
        // Captures the value by copy, since the hook outlives this pass of the loop. It is set
        // before the card is built, so the title is made for this hour.
        m_planner.now = [at] { return at; };
        m_planner.setDiagnostic();
        m_planner.setDiagnosticLeadIn();
        DayPlanCard card(m_planner);
        card.show();
        settleCard();
        const QStringList shown = texts(card);
        EXPECT_TRUE(shown.contains(c.title)) << shown.join(u'|').toStdString();
        if (c.hour == 20)
            picture(card, u"lead-in-evening"_s);
        m_planner.clearDiagnostic();
    }
}

}  // namespace
}  // namespace quillmoor
