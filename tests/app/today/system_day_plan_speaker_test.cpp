/*
 * Exercises speech output on two levels. The fixture's tests speak real sentences through an
 * installed engine and count how often each text's completion runs, while the plain tests cover
 * engine choice, voice order, voice labels and the stored voice. The speaker reports its state and
 * the end of a text later, so these tests wait with qWaitFor, which keeps Qt's events running,
 * before they judge a result. A completion is expected exactly once, whether its text was heard
 * out, replaced or stopped.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtTest/QTest>
#include <QtTextToSpeech/QTextToSpeech>

#include "app/controllers/today/day_plan_voices.h"
#include "app/controllers/today/system_day_plan_speaker.h"
#include "core/foundation/preferences.h"
#include "support/private_sound_server.h"
#include "support/qstring_print.h"

using namespace Qt::StringLiterals;
using namespace quillmoor::testing;

namespace quillmoor {
namespace {

// A voice as an engine would report it (its constructor is the engine's own).
QVoice voice(const QString& name, const QLocale& locale) {
    // Builds the voice by streaming its fields into bytes and reading them back through QVoice's
    // own operator. The order and the int-sized enums must match what that operator reads: name,
    // locale, gender, age, engine data.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << name << locale << int(QVoice::Male) << int(QVoice::Adult) << QVariant();
    }
    QVoice result;
    QDataStream in(bytes);
    in >> result;
    return result;
}

class SpeakerTest : public ::testing::Test {
protected:
    // A missing sound server or engine skips the test, but an engine that is there and reports
    // Error fails it. Either way the test body does not run, so the bodies may use m_speaker
    // without a null check.
    void SetUp() override {
        const PrivateSoundServer& server = sharedSoundServer();
        if (!server.problem().empty())
            GTEST_SKIP() << "no sound server: " << server.problem();
        // The engine the app would speak with.
        const QStringList engines = QTextToSpeech::availableEngines();
        if (DayPlanVoices::preferredEngine(engines).isEmpty())
            GTEST_SKIP() << "no usable speech engine (install speech-dispatcher with a voice module, as "
                            "scripts/packages.sh does): "
                         << DayPlanVoices::unavailableReason(engines).toStdString();
        m_speaker = std::make_unique<SystemDayPlanSpeaker>(std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_speaker->state().has_value(); }, 60'000));
        // The wait above matters here: an optional still empty also differs from Error, so this
        // check would pass before the engine had reported.
        ASSERT_NE(m_speaker->state(), QTextToSpeech::Error) << m_speaker->error().toStdString();
    }
    std::unique_ptr<SystemDayPlanSpeaker> m_speaker;
};

TEST_F(SpeakerTest, ASecondTextEndsTheFirstOnceAndThenEndsItself) {
    int first = 0;
    int second = 0;
    m_speaker->speak(u"What is the one thing that has to happen today?"_s, [&] { ++first; });
    // The first text must really be sounding, or the next call would not show a text being cut
    // short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_speaker->state() == QTextToSpeech::Speaking; }, 60'000));
    m_speaker->speak(u"Anything else?"_s, [&] { ++second; });
    // No events run between speak() and this line, so the replaced text's completion has to be run
    // inside the second speak() itself.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 60'000));
    // Counted again after the wait, because the engine's own report about the first text may
    // arrive late and must not run its completion a second time.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // The second was heard out; the first was cut short.
    EXPECT_TRUE(m_speaker->lastTextSpoken());
}

TEST_F(SpeakerTest, StopRunsThePendingCompletionOnceAndTheLateReportDoesNothing) {
    int done = 0;
    m_speaker->speak(u"Good morning, let us plan your day, one thing at a time."_s, [&] { ++done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_speaker->state() == QTextToSpeech::Speaking; }, 60'000));
    m_speaker->stop();
    // As with a replacement, stop() runs the completion before it returns. The second stop() below
    // finds nothing pending and must leave the count at 1.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(m_speaker->lastTextSpoken());
    m_speaker->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_speaker->state() != QTextToSpeech::Speaking; }, 60'000));
    // Twenty passes, each limited to 10 ms, deliver reports still queued after the engine left
    // Speaking; one that ran the completion again would make the count 2.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(done, 1);
}

// Speech-dispatcher first, then any other engine, never flite (its Qt plugin deletes its
// sound output twice after a stop or an error of its own): with flite alone, or nothing,
// there is no engine and the reason says what to install.
TEST(DayPlanVoices, TheEngineIsSpeechDispatcherOrAnyOtherButNeverFlite) {
    // An empty engine means none can be used, and a null reasonHas means the reason must be empty.
    // The first three rows list the expected engine last, so taking the first one installed would
    // fail them.
    const struct {
        QStringList installed;
        QString engine;
        const char* reasonHas;
    } cases[] = {
        {{u"flite"_s, u"speechd"_s}, u"speechd"_s, nullptr},
        {{u"mock"_s, u"speechd"_s}, u"speechd"_s, nullptr},
        {{u"flite"_s, u"mock"_s}, u"mock"_s, nullptr},
        {{u"flite"_s}, {}, "the only speech engine installed is flite"},
        {{}, {}, "no speech engine is installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed.join(u',').toStdString());
        EXPECT_EQ(DayPlanVoices::preferredEngine(c.installed), c.engine);
        const QString reason = DayPlanVoices::unavailableReason(c.installed);
        if (!c.reasonHas) {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonHas))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(u"Install speech-dispatcher"_s)) << reason.toStdString();
        }
    }
}

// A speaker asked for flite never opens it: it reports Error with the reason, and a text
// ends at once, unspoken, even a second one replacing the first (the path that crashed).
TEST(DayPlanVoices, ASpeakerAskedForFliteEndsEachTextAtOnceWithTheReason) {
    // Needs no fixture: the refusal comes without a sound server or an installed engine. The
    // reason is the same one given for a machine with flite alone.
    SystemDayPlanSpeaker speaker(std::nullopt, u"flite"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaker.state().has_value(); }, 60'000));
    EXPECT_EQ(speaker.state(), QTextToSpeech::Error);
    EXPECT_EQ(speaker.error(), DayPlanVoices::unavailableReason({u"flite"_s}));
    int first = 0;
    int second = 0;
    speaker.speak(u"Nearby aircraft."_s, [&] { ++first; });
    speaker.speak(u"Anything else?"_s, [&] { ++second; });
    EXPECT_EQ(first, 1);
    // The last text has no successor to end it, so its completion is allowed to arrive through the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 60'000));
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(speaker.lastTextSpoken());
}

TEST(DayPlanVoices, TheUsersRegionComesFirstThenNamesAndOtherLanguagesAreLeftOut) {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QList<QVoice> installed{voice(u"Zed"_s, QLocale(QLocale::English, QLocale::UnitedStates)),
                                  voice(u"Morag"_s, british), voice(u"Alan"_s, british),
                                  voice(u"Anna"_s, QLocale(QLocale::German, QLocale::Germany))};
    // Confirms that voice() really filled in the names before the order is judged.
    ASSERT_EQ(installed.first().name(), u"Zed"_s);
    QStringList names;
    for (const QVoice& v : DayPlanVoices::available(installed, {}, british))
        names << v.name();
    // Alan precedes Morag although installed after her, both being from the asked region. Zed
    // shares only the language and follows them, and Anna's German voice is dropped.
    EXPECT_EQ(names, (QStringList{u"Alan"_s, u"Morag"_s, u"Zed"_s}));
    EXPECT_EQ(DayPlanVoices::label(installed.at(1)), u"Morag · English (United Kingdom)"_s);
}

TEST(DayPlanVoices, TheStoredChoiceHoldsLocaleAndNameAndBadOnesMeanTheBestVoice) {
    Preferences defaults = Preferences::inMemory();
    EXPECT_FALSE(DayPlanVoices::stored(defaults));
    // The name holds a slash of its own, so reading the choice back must split after the locale
    // and keep the rest, "kal/diphone", whole.
    defaults.setValue("dayPlanVoice", DayPlanVoices::identifier(voice(u"kal/diphone"_s, QLocale(u"en_US"_s))));
    const auto choice = DayPlanVoices::stored(defaults);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->locale.name(), u"en_US"_s);
    EXPECT_EQ(choice->name, u"kal/diphone"_s);
    // A missing locale, a missing name or no separator at all gives no choice rather than half of
    // one.
    for (const QString& bad : {u""_s, u"/name"_s, u"en_US/"_s, u"nothing"_s})
        EXPECT_FALSE(DayPlanVoices::parse(bad)) << bad.toStdString();
}

}  // namespace
}  // namespace quillmoor
