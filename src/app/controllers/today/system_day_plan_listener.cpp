/*
 * Runs a VoiceCapture on a thread of its own and passes its results to one receiver as listener
 * events. A start goes in steps: start() queues prepare, prepared() queues the capture's start,
 * and recognized text then flows through deliver(). Each start takes a new session number, and
 * zero means that nobody is listening. Answers that arrive after a stop or restart carry an old
 * number and are dropped, so the capture need not have halted before start() or stop() returns.
 */
#include "app/controllers/today/system_day_plan_listener.h"

#include <atomic>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include "app/platform/thread_names.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// Session numbers are unique in the process, so no listener can take another's answers.
std::atomic<quint64> dayPlanSessionCounter{0};

QString dayPlanListenerText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

SystemDayPlanListener::SystemDayPlanListener(VoiceCapture::DecoderFactory factory, VoiceCapture::InputSource input,
                                             QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_input(std::move(input)) {}

// The receiver and the session are cleared first, so nothing is delivered during the teardown.
// Without a thread, no capture was ever made and there is nothing to end.
SystemDayPlanListener::~SystemDayPlanListener() {
    m_events = nullptr;
    m_session = 0;
    if (!m_thread)
        return;
    VoiceCapture::endOnThread(m_capture, m_thread);
}

// Both are needed: a decoder that supports the language and a model folder that was found.
bool SystemDayPlanListener::recognitionAvailable(const QLocale& locale) {
    return SpeechDecoder::supports(locale) && !SpeechDecoder::modelFolder().isEmpty();
}

// Thread and capture are made at the first start() and reused by later ones.
void SystemDayPlanListener::ensureCapture() {
    if (m_thread)
        return;
    m_thread = new QThread(this);
    nameThread(m_thread, ThreadName::dayPlanCapture);
    // Made without a parent, because Qt does not move an object that has a parent to another
    // thread.
    m_capture = new VoiceCapture(m_factory, m_input);
    m_capture->moveToThread(m_thread);
    connect(m_capture, &VoiceCapture::prepared, this, &SystemDayPlanListener::prepared);
    connect(m_capture, &VoiceCapture::started, this, &SystemDayPlanListener::started);
    connect(m_capture, &VoiceCapture::recognized, this, &SystemDayPlanListener::recognized);
    connect(m_capture, &VoiceCapture::inputMissing, this, [this](quint64 session) {
        // Remembered so that started() does not report a second failure for the same session.
        m_inputMissing = session;
        //: Day-plan card, when the computer has no usable sound input.
        deliver(session, DayPlanListenerEvent::failed(
                             dayPlanListenerText("No microphone input is available. Type your answer instead.")));
    });
    connect(m_capture, &VoiceCapture::inputLevel, this,
            [this](quint64 session, double level) { deliver(session, DayPlanListenerEvent::inputLevel(level)); });
    connect(m_capture, &VoiceCapture::failed, this, [this](quint64 session, const QString&) {
        //: Day-plan card, when the microphone or the recognizer stopped while listening.
        deliver(session, DayPlanListenerEvent::failed(
                             dayPlanListenerText("Speech recognition stopped. Type your answer instead.")));
    });
    m_thread->start();
}

void SystemDayPlanListener::start(Events events) {
    // Comes first, because stop() clears the session and the receiver set below. Its queued stop
    // also reaches the capture ahead of the new prepare.
    stop();
    ensureCapture();
    // Counting up before use makes the first session 1, which keeps zero free for “not listening”.
    m_session = ++dayPlanSessionCounter;
    m_events = std::move(events);
    const quint64 session = m_session;
    const QLocale locale;
    // Queued, so the work runs on the capture's thread and start() returns at once. The lambda
    // takes copies and not this, whose members belong to the caller's thread.
    QMetaObject::invokeMethod(m_capture, [capture = m_capture, session, locale] { capture->prepare(session, locale); },
                              Qt::QueuedConnection);
}

void SystemDayPlanListener::stop() {
    m_session = 0;
    m_events = nullptr;
    // Before the first start() there is no capture, and stop() only clears the two fields.
    if (m_capture)
        QMetaObject::invokeMethod(m_capture, &VoiceCapture::stop, Qt::QueuedConnection);
}

void SystemDayPlanListener::prepared(quint64 session, std::optional<SpeechDecoder::Failure> failure) {
    // A stop or restart during preparation ends here, so the microphone is not started for an
    // abandoned session.
    if (session != m_session || !m_session)
        return;
    if (failure) {
        deliver(session, DayPlanListenerEvent::failed(
                             dayPlanListenerText("Speech recognition stopped. Type your answer instead.")));
        return;
    }
    QMetaObject::invokeMethod(m_capture, [capture = m_capture, session] { capture->start(session); },
                              Qt::QueuedConnection);
}

void SystemDayPlanListener::started(quint64 session, const QString& error) {
    // An empty error means the capture started, which the receiver is not told. A missing input
    // was already reported in its own words.
    if (error.isEmpty() || session == m_inputMissing)
        return;
    // The capture's sentence already reads "Could not start the microphone: …".
    deliver(session, DayPlanListenerEvent::failed(error));
}

void SystemDayPlanListener::recognized(quint64 session, const QString& text, bool final) {
    Q_UNUSED(final)
    const QString cut = text.left(maximumTranscript);
    // Blank text is dropped, but other text goes out untrimmed. Final results are sent as partial
    // ones too, so this listener does not tell the receiver when an answer is complete.
    if (cut.trimmed().isEmpty())
        return;
    deliver(session, DayPlanListenerEvent::partial(cut));
}

// The one way out to the receiver, so the session test here covers every event. Calling through a
// copy keeps the running callback alive when it calls stop(), which clears m_events.
void SystemDayPlanListener::deliver(quint64 session, const DayPlanListenerEvent& event) {
    if (!m_session || session != m_session || !m_events)
        return;
    // The receiver may stop or restart this listener.
    Events events = m_events;
    events(event);
}

}  // namespace quillmoor

#include "moc_system_day_plan_listener.cpp"
