#include "app/controllers/inbox/voice_prompt_controller.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QMediaDevices>

#include "app/platform/sound_engine_home.h"
#include "app/platform/call_signal_monitor.h"
#include "app/platform/qt_timer_source.h"
#include "app/platform/thread_names.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString voiceText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

QString audioError(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return voiceText("The input could not be opened.");
    case QAudio::IOError:
        return voiceText("The input stopped delivering sound.");
    case QAudio::UnderrunError:
    case QAudio::FatalError:
        return voiceText("The sound system failed.");
    case QAudio::NoError:
        break;
    }
    return {};
}

// Five seconds of audio waiting for the recognizer at most; older audio is dropped.
constexpr qsizetype kMaximumPending = 5 * SpeechDecoder::sampleRate * qsizetype(sizeof(qint16));

// A capture whose thread is ending does no more work: the owner waits for the thread a
// bounded time only, and a thread that outlives it would outlive the sound system too.
bool captureEnding() {
    return QThread::currentThread()->isInterruptionRequested();
}

}  // namespace

// ---------------------------------------------------------------- capture

VoiceCapture::VoiceCapture(DecoderFactory factory, InputSource input)
    : m_factory(std::move(factory)), m_inputSource(std::move(input)) {}

VoiceCapture::~VoiceCapture() {
    closeSource();
}

void VoiceCapture::prepare(quint64 session, const QLocale& locale) {
    if (captureEnding())
        return;
    closeSource();
    m_decoder.reset();
    m_session = session;
    auto decoder = m_factory ? m_factory(locale) : std::unexpected(SpeechDecoder::Failure::unavailable);
    if (!decoder) {
        Q_EMIT prepared(session, decoder.error());
        return;
    }
    m_decoder = std::move(*decoder);
    Q_EMIT prepared(session, std::nullopt);
}

void VoiceCapture::start(quint64 session) {
    if (captureEnding())
        return;
    // A capture still running from before ends first.
    closeSource();
    m_session = session;
    m_pending.clear();
    // Qt's sound engine must not live on this thread, which ends with its owner.
    ensureSoundEngineHome();
    const QAudioDevice device = m_inputSource ? m_inputSource() : QMediaDevices::defaultAudioInput();
    QAudioFormat format;
    format.setSampleRate(SpeechDecoder::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        Q_EMIT inputMissing(session);
        //: Dictation error when the computer has no usable sound input.
        Q_EMIT started(session, voiceText("No microphone input is available. Choose an input in your sound settings."));
        return;
    }
    // Owned through m_source only: never deleted a second time with its parent.
    m_source = new QAudioSource(device, format);
    m_source->setBufferSize(int(4 * framesPerBuffer * qsizetype(sizeof(qint16))));
    connect(m_source, &QAudioSource::stateChanged, this, [this, session](QAudio::State state) {
        if (state != QAudio::StoppedState || !m_source || m_source->error() == QAudio::NoError || session != m_session)
            return;
        const QString reason = audioError(m_source->error());
        closeSource();
        Q_EMIT failed(session, reason);
    });
    CallSignalMonitor::ownCapture(true);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        const QString reason = audioError(m_source ? m_source->error() : QAudio::OpenError);
        closeSource();
        //: Dictation error; %1 is the reason.
        Q_EMIT started(session, voiceText("Could not start the microphone: %1").arg(reason));
        return;
    }
    connect(m_input, &QIODevice::readyRead, this, &VoiceCapture::readAudio);
    Q_EMIT started(session, QString());
}

void VoiceCapture::readAudio() {
    if (!m_input || captureEnding())
        return;
    m_pending += m_input->readAll();
    if (m_pending.size() > kMaximumPending)
        m_pending.remove(0, m_pending.size() - kMaximumPending);
    decode(false);
}

void VoiceCapture::decode(bool all) {
    if (!m_decoder) {
        m_pending.clear();
        return;
    }
    constexpr qsizetype chunk = framesPerBuffer * qsizetype(sizeof(qint16));
    qsizetype offset = 0;
    std::optional<QString> newest;
    while (m_pending.size() - offset >= chunk || (all && m_pending.size() - offset >= qsizetype(sizeof(qint16)))) {
        // A recognizer behind the microphone may have seconds of sound queued.
        if (captureEnding()) {
            m_pending.clear();
            return;
        }
        const qsizetype bytes = std::min(chunk, (m_pending.size() - offset) & ~qsizetype(1));
        const auto* samples = reinterpret_cast<const qint16*>(m_pending.constData() + offset);
        const auto uptime = quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
        if (const auto level = m_meter.level(samples, bytes / qsizetype(sizeof(qint16)), uptime))
            Q_EMIT inputLevel(m_session, *level);
        if (auto text = m_decoder->feed(samples, bytes / qsizetype(sizeof(qint16))))
            newest = std::move(text);
        offset += bytes;
    }
    m_pending.remove(0, offset);
    if (newest)
        Q_EMIT recognized(m_session, *newest, false);
}

void VoiceCapture::endAudio(quint64 session) {
    if (session != m_session)
        return;
    if (m_input)
        m_pending += m_input->readAll();
    closeSource();
    decode(true);
    if (!m_decoder)
        return;
    const QString text = m_decoder->finish();
    m_decoder.reset();
    Q_EMIT recognized(session, text, true);
}

void VoiceCapture::stop() {
    closeSource();
    m_decoder.reset();
    m_pending.clear();
    m_session = 0;
}

// Every start reported to the call monitor is matched by exactly one end.
void VoiceCapture::closeSource() {
    if (!m_source)
        return;
    QAudioSource* source = m_source;
    m_source = nullptr;
    m_input = nullptr;
    source->disconnect(this);
    source->stop();
    delete source;
    CallSignalMonitor::ownCapture(false);
}

// ---------------------------------------------------------------- controller

VoicePromptController::VoicePromptController(std::shared_ptr<TimerSource> timers, QObject* parent)
    : VoicePromptController(&SpeechDecoder::create, std::move(timers), parent) {}

VoicePromptController::VoicePromptController(VoiceCapture::DecoderFactory factory, std::shared_ptr<TimerSource> timers,
                                             QObject* parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>(Qt::PreciseTimer)) {
    //: Status line of the voice-prompt composer before dictation starts.
    m_availability = voiceText("On-device dictation. Start when you are ready.");
}

void VoicePromptController::arm(std::chrono::milliseconds wait) {
    m_deadline = m_timers->after(double(wait.count()) / 1000.0, [this] { deadlinePassed(); });
}

void VoicePromptController::deadlinePassed() {
    if (!m_session)
        return;
    if (m_listening)
        stop();
    else
        finishSession();
}

void VoiceCapture::endOnThread(VoiceCapture* capture, QThread* thread) {
    // The capture ends on its own thread; quitting waits a bounded time only, so the
    // thread is told to drop the work it has queued.
    thread->requestInterruption();
    QMetaObject::invokeMethod(capture, &VoiceCapture::stop, Qt::QueuedConnection);
    // Deleted once its thread's loop has ended, not by deleteLater: Qt's sound source
    // runs the thread's queued events while it closes, and a deferred delete posted from
    // here would free the capture in the middle of its own call.
    QObject::connect(thread, &QThread::finished, capture, [capture] { delete capture; }, Qt::DirectConnection);
    thread->quit();
    if (!thread->wait(3000)) {
        // Still loading a model: the thread cleans up after itself when it ends.
        thread->setParent(nullptr);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }
    delete thread;
}

VoicePromptController::~VoicePromptController() {
    if (!m_thread)
        return;
    VoiceCapture::endOnThread(m_capture, m_thread);
}

void VoicePromptController::ensureCapture() {
    if (m_thread)
        return;
    m_thread = new QThread;
    nameThread(m_thread, ThreadName::voice);
    m_capture = new VoiceCapture(m_factory, inputSource);
    m_capture->moveToThread(m_thread);
    connect(m_capture, &VoiceCapture::prepared, this, &VoicePromptController::prepared);
    connect(m_capture, &VoiceCapture::started, this, &VoicePromptController::started);
    connect(m_capture, &VoiceCapture::recognized, this, &VoicePromptController::recognized);
    connect(m_capture, &VoiceCapture::failed, this, &VoicePromptController::captureFailed);
    m_thread->start();
}

void VoicePromptController::setTranscript(QString transcript) {
    if (transcript.size() > maximumTranscript)
        transcript.truncate(maximumTranscript);
    if (transcript == m_transcript)
        return;
    m_transcript = std::move(transcript);
    Q_EMIT changed();
}

void VoicePromptController::setLastError(std::optional<QString> error) {
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT changed();
}

void VoicePromptController::setListening(bool listening) {
    if (listening == m_listening)
        return;
    m_listening = listening;
    Q_EMIT listeningChanged();
    Q_EMIT changed();
}

void VoicePromptController::setAvailability(const QString& text) {
    if (text == m_availability)
        return;
    m_availability = text;
    Q_EMIT changed();
}

void VoicePromptController::start() {
    if (m_session)
        return;
    const quint64 session = ++m_sessions;
    m_session = session;
    setLastError(std::nullopt);
    // Nothing asks for a permission here: the first step is loading the speech model.
    //: Status line of the voice-prompt composer.
    setAvailability(voiceText("Loading the dictation model…"));
    const QLocale locale;
    if (!SpeechDecoder::supports(locale)) {
        fail(voiceText("On-device dictation is unavailable for your current language. Voice prompts don’t use cloud "
                       "recognition."),
             session);
        return;
    }
    ensureCapture();
    // The model loads on the voice thread.
    QMetaObject::invokeMethod(m_capture, [capture = m_capture, session, locale] { capture->prepare(session, locale); },
                              Qt::QueuedConnection);
}

void VoicePromptController::prepared(quint64 session, std::optional<SpeechDecoder::Failure> failure) {
    if (!current(session))
        return;
    if (failure == SpeechDecoder::Failure::unsupportedLanguage) {
        //: Dictation error when no on-device model exists for the language.
        fail(voiceText("On-device dictation is unavailable for your current language. Voice prompts don’t use cloud "
                       "recognition."),
             session);
        return;
    }
    if (failure) {
        //: Dictation error when the recognizer cannot start.
        fail(voiceText("On-device speech recognition is temporarily unavailable. Try again shortly."), session);
        return;
    }
    m_recognizing = true;
    setTranscript(QString());
    //: Status line of the voice-prompt composer.
    setAvailability(voiceText("Starting the microphone…"));
    QMetaObject::invokeMethod(m_capture, [capture = m_capture, session] { capture->start(session); },
                              Qt::QueuedConnection);
}

void VoicePromptController::started(quint64 session, const QString& error) {
    if (!current(session))
        return;
    if (!error.isEmpty()) {
        fail(error, session);
        return;
    }
    setListening(true);
    //: Status line of the voice-prompt composer while it listens.
    setAvailability(voiceText("Listening on this computer · up to 45 seconds"));
    arm(listenLimit);
}

void VoicePromptController::recognized(quint64 session, const QString& text, bool final) {
    if (!current(session))
        return;
    // Each result replaces the whole transcript.
    setTranscript(text);
    if (final)
        finishSession();
}

void VoicePromptController::captureFailed(quint64 session, const QString& error) {
    if (!current(session))
        return;
    // An error after the user stopped listening is not reported.
    if (m_listening)
        //: Dictation error while listening; %1 is the reason.
        setLastError(voiceText("Dictation ended: %1").arg(error));
    finishSession();
}

void VoicePromptController::stop() {
    if (!m_session) {
        setListening(false);
        return;
    }
    m_deadline.reset();
    setListening(false);
    //: Status line of the voice-prompt composer after listening.
    setAvailability(voiceText("Review your draft before sending."));
    if (!m_recognizing) {
        finishSession();
        return;
    }
    const quint64 session = *m_session;
    QMetaObject::invokeMethod(m_capture, [capture = m_capture, session] { capture->endAudio(session); },
                              Qt::QueuedConnection);
    arm(finishGrace);
}

void VoicePromptController::finishSession() {
    const bool had = m_session.has_value();
    m_session.reset();
    m_deadline.reset();
    if (m_capture)
        QMetaObject::invokeMethod(m_capture, &VoiceCapture::stop, Qt::QueuedConnection);
    m_recognizing = false;
    setListening(false);
    if (had)
        setAvailability(voiceText("Review your draft before sending."));
}

void VoicePromptController::fail(const QString& message, quint64 session) {
    if (!current(session))
        return;
    finishSession();
    setLastError(message);
    //: Status line of the voice-prompt composer after a failure.
    setAvailability(voiceText("Dictation is unavailable."));
}

}  // namespace quillmoor

#include "moc_voice_prompt_controller.cpp"
