/*
 * Drives VoicePromptController through starting, stopping, refusal and its listening limit, then
 * runs the real SpeechDecoder once on synthesized speech. The controller gets its decoder from a
 * Factory, which returns a scripted one or a failure and counts the requests. An unsupported
 * language is refused inside start(); other outcomes arrive later, so the tests run the event loop
 * until the session ends, listening begins or the counter moves. The locale, the sound server and
 * the capture count are shared by the whole process, so the tests reset the first, set up the
 * second early and compare the third with an earlier reading.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <QtMultimedia/QAudioDevice>
#include <QtTest/QTest>

#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/call_signal_monitor.h"
#include "app/platform/speech_decoder.h"
#include "support/fake_timers.h"
#include "support/private_sound_server.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kNoInput = u"No microphone input is available. Choose an input in your sound settings."_s;

// Says `partial` at the first audio and `final` when the utterance ends.
class ScriptedDecoder final : public SpeechDecoder {
public:
    ScriptedDecoder(QString partial, QString final) : m_partial(std::move(partial)), m_final(std::move(final)) {}
    // The samples are ignored, so even silence brings out the partial text. It is returned once;
    // after that nullopt reports that nothing changed.
    std::optional<QString> feed(const qint16*, qsizetype) override {
        if (m_said)
            return std::nullopt;
        m_said = true;
        return m_partial;
    }
    // Doesn't depend on feed(), so the final text differs from the partial one whatever was heard.
    QString finish() override { return m_final; }

private:
    QString m_partial;
    QString m_final;
    bool m_said = false;
};

struct Factory {
    std::optional<SpeechDecoder::Failure> failure;
    QString partial = u"hello"_s;
    QString final = u"hello world"_s;
    // Shared between this object and the copy inside the function that make() returns, so a test
    // can read the count from its own Factory. It is atomic because the request need not come from
    // the test's thread.
    std::shared_ptr<QAtomicInt> calls = std::make_shared<QAtomicInt>(0);

    VoiceCapture::DecoderFactory make() const {
        // Captures a copy of the whole Factory, since in Factory().make() the original is gone by
        // the end of the statement.
        return [*this](const QLocale&) -> std::expected<std::unique_ptr<SpeechDecoder>, SpeechDecoder::Failure> {
            // Counted before the failure is looked at, so a refused request counts as well.
            calls->fetchAndAddRelaxed(1);
            if (failure)
                return std::unexpected(*failure);
            return std::make_unique<ScriptedDecoder>(partial, final);
        };
    }
};

const PrivateSoundServer& microphoneServer() {
    return sharedSoundServer();
}

class VoiceTest : public ::testing::Test {
protected:
    // The sound server comes first: Qt's audio backend keeps the server it met first for
    // the rest of the process, and the suite's cases run in one process.
    static void SetUpTestSuite() { (void)microphoneServer(); }
    // The default locale decides the dictation language, so each test begins with one that has a
    // model.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Runs even when an assertion ends a test early, so the German locale of one case doesn't leak
    // into the next.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The failure state every refusal ends in.
    static void expectFailed(const VoicePromptController& voice, const QString& sentence) {
        EXPECT_FALSE(voice.hasSession());
        EXPECT_FALSE(voice.isListening());
        EXPECT_EQ(voice.lastError(), sentence);
        EXPECT_EQ(voice.availabilityDescription(), u"Dictation is unavailable."_s);
    }
};

TEST_F(VoiceTest, AFreshControllerInvitesDictation) {
    VoicePromptController voice(Factory().make());
    EXPECT_EQ(voice.availabilityDescription(), u"On-device dictation. Start when you are ready."_s);
    EXPECT_FALSE(voice.hasSession());
    // Stopping without a session must not bring up the sentence about reviewing a draft, which a
    // stop after a start does.
    voice.stop();  // nothing to stop
    EXPECT_EQ(voice.availabilityDescription(), u"On-device dictation. Start when you are ready."_s);
}

TEST_F(VoiceTest, WithoutAnyAudioInputTheSentenceSaysSoAndNoCaptureIsLeftCounted) {
    // No input at all, as on CI.
    const int before = CallSignalMonitor::ownCaptures();
    VoicePromptController voice(Factory().make());
    // A default-constructed QAudioDevice is null, which gives the no-input case even on a machine
    // with a microphone.
    voice.inputSource = [] { return QAudioDevice(); };
    voice.setTranscript(u"earlier draft"_s);
    voice.start();
    EXPECT_EQ(voice.availabilityDescription(), u"Loading the dictation model…"_s);
    // The minute is only an upper limit; the wait returns as soon as the session is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.hasSession(); }, 60'000));
    expectFailed(voice, kNoInput);
    EXPECT_EQ(CallSignalMonitor::ownCaptures(), before);
    // This start got as far as loading, so the earlier draft is dropped. A refused language, in
    // the next test, leaves it in place.
    EXPECT_EQ(voice.transcript(), QString());
}

TEST_F(VoiceTest, ALanguageWithoutAModelIsRefusedBeforeAnythingLoads) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Factory factory;
    VoicePromptController voice(factory.make());
    voice.setTranscript(u"kept"_s);
    voice.start();
    // Checked without any waiting, as the refusal is complete when start() returns.
    expectFailed(voice, u"On-device dictation is unavailable for your current language. Voice prompts don’t use "
                        u"cloud recognition."_s);
    EXPECT_EQ(factory.calls->loadRelaxed(), 0);
    EXPECT_EQ(voice.transcript(), u"kept"_s);
}

TEST_F(VoiceTest, ARecognizerThatCannotStartIsTemporarilyUnavailable) {
    Factory factory;
    factory.failure = SpeechDecoder::Failure::unavailable;
    VoicePromptController voice(factory.make());
    voice.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.hasSession(); }, 60'000));
    expectFailed(voice, u"On-device speech recognition is temporarily unavailable. Try again shortly."_s);
    // The next start clears the error.
    factory.failure.reset();
    voice.start();
    EXPECT_EQ(voice.lastError(), std::nullopt);
}

TEST_F(VoiceTest, StoppingBeforeTheRecognizerIsReadyEndsTheSessionAndTheLateAnswerChangesNothing) {
    const Factory factory;
    VoicePromptController voice(factory.make());
    voice.start();
    // No events are processed between the two calls, so the session is stopped while the
    // recognizer is still being loaded.
    voice.stop();
    EXPECT_FALSE(voice.hasSession());
    EXPECT_EQ(voice.availabilityDescription(), u"Review your draft before sending."_s);
    // Stopping doesn't withdraw the request for a decoder. Waiting for the count to reach 1 makes
    // sure there is a late answer to ignore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return factory.calls->loadRelaxed() == 1; }, 60'000));
    // The count rises before the decoder is handed back, so the event loop gets 20 more rounds of
    // up to 10 ms each in which the answer can arrive.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(voice.isListening());
    EXPECT_EQ(voice.availabilityDescription(), u"Review your draft before sending."_s);
    EXPECT_EQ(voice.lastError(), std::nullopt);
}

TEST_F(VoiceTest, OnANullSourceItListensUntilTheCapThenKeepsTheFinalDraft) {
    const PrivateSoundServer& server = microphoneServer();
    // A machine without a usable sound server skips the test rather than failing it.
    if (!server.problem().empty())
        GTEST_SKIP() << "no sound server: " << server.problem();
    const int before = CallSignalMonitor::ownCaptures();
    const Factory factory;
    // The cap runs on the test's clock: it passes only when the test moves it.
    auto timers = std::make_shared<FakeTimers>();
    VoicePromptController voice(factory.make(), timers);
    EXPECT_EQ(voice.listenLimit, std::chrono::milliseconds(45000));
    voice.start();
    // Also ends when the session does, so a failed start is reported at once with its error
    // instead of after a minute.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.isListening() || !voice.hasSession(); }, 60'000));
    ASSERT_TRUE(voice.isListening()) << voice.lastError().value_or(QString()).toStdString();
    EXPECT_EQ(voice.availabilityDescription(), u"Listening on this computer · up to 45 seconds"_s);
    // The process-wide count rises by one for this capture, and the last line of the test waits
    // for it to fall back.
    EXPECT_EQ(CallSignalMonitor::ownCaptures(), before + 1);

    // A second start changes nothing.
    voice.start();
    EXPECT_TRUE(voice.isListening());
    // Still 1, so the second start() asked for no further decoder.
    EXPECT_EQ(factory.calls->loadRelaxed(), 1);

    // The null source's silence still reaches the recognizer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice.transcript() == u"hello"_s; }, 60'000));
    // Just short of the cap it still listens; at the cap it stops as stop() would, and the
    // final text then replaces the draft.
    timers->advance(44.9);
    EXPECT_TRUE(voice.isListening());
    // 44.9 and 0.1 seconds add up to the 45000 ms of listenLimit.
    timers->advance(0.1);
    EXPECT_FALSE(voice.isListening());
    EXPECT_EQ(voice.availabilityDescription(), u"Review your draft before sending."_s);
    // Listening stops at once, but the session lives on until the final text is in. Reading the
    // transcript earlier could still give "hello".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.hasSession(); }, 60'000));
    EXPECT_EQ(voice.transcript(), u"hello world"_s);
    EXPECT_EQ(voice.lastError(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CallSignalMonitor::ownCaptures() == before; }, 60'000));
}

TEST_F(VoiceTest, ALongResultKeepsOnlyItsFirst12000Characters) {
    VoicePromptController voice(Factory().make());
    voice.setTranscript(QString(13000, u'a'));
    // The 13000 characters are over the limit and are cut as they are set, without a session.
    EXPECT_EQ(voice.transcript().size(), VoicePromptController::maximumTranscript);
}

// espeak-ng speaks a phrase; sox makes it 16 kHz mono; the installed model hears words.
TEST(SpeechDecoder, TheInstalledModelTurnsSpokenWordsIntoText) {
    if (SpeechDecoder::modelFolder().isEmpty())
        GTEST_SKIP() << "the pocketsphinx model is not installed";
    const QString espeak = QStandardPaths::findExecutable(u"espeak-ng"_s);
    const QString sox = QStandardPaths::findExecutable(u"sox"_s);
    if (espeak.isEmpty() || sox.isEmpty())
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    QTemporaryDir folder;
    const QString wave = folder.filePath(u"phrase.wav"_s);
    const QString raw = folder.filePath(u"phrase.raw"_s);
    ASSERT_EQ(QProcess::execute(espeak, {u"-w"_s, wave, u"-s"_s, u"140"_s, u"hello world"_s}), 0);
    // Raw output has no header, so the file's bytes are samples from the first one on and can go
    // to the decoder as they are.
    ASSERT_EQ(QProcess::execute(sox, {wave, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, u"-e"_s,
                                      u"signed-integer"_s, u"-t"_s, u"raw"_s, raw}),
              0);
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray audio = file.readAll();
    // At two bytes a sample and 16000 samples a second this asks for more than half a second of
    // sound, which rules out an empty conversion.
    ASSERT_GT(audio.size(), 16000);

    auto decoder = SpeechDecoder::create(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(decoder.has_value());
    // Points into `audio`, which must stay unchanged while the samples are fed.
    const auto* samples = reinterpret_cast<const qint16*>(audio.constData());
    const qsizetype count = audio.size() / 2;
    // Feeds the sound in pieces of the size the capture uses. The last one is shortened to what
    // remains: with pieces of 1600, 4000 samples would go in as 1600, 1600 and 800.
    for (qsizetype at = 0; at < count; at += VoiceCapture::framesPerBuffer)
        (*decoder)->feed(samples + at, std::min(VoiceCapture::framesPerBuffer, count - at));
    const QString text = (*decoder)->finish();
    // Only asks for some text, since the exact words depend on the model and the synthetic voice.
    EXPECT_FALSE(text.isEmpty());
    std::cout << "heard: " << text.toStdString() << std::endl;
    // The language alone is enough to refuse: the model is installed, yet no decoder is made for
    // French.
    EXPECT_FALSE(SpeechDecoder::create(QLocale(QLocale::French, QLocale::France)).has_value());
}

}  // namespace
