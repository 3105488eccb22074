#include "app/platform/sound_engine_home.h"
#include "app/platform/thread_names.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSink>
#include <QtMultimedia/QMediaDevices>

namespace quillmoor {

namespace {

Q_LOGGING_CATEGORY(lcSoundHome, "app.quillmoor.SoundEngine")

// Long enough for a slow sound server to answer its first connection.
constexpr unsigned long kSoundHomeWaitMs = 10000;
// How long the quit waits for the sound thread: already known stuck, only a moment.
constexpr unsigned long kSoundHomeEndMs = 2000;
constexpr unsigned long kSoundHomeStuckEndMs = 200;

std::atomic<bool> g_soundThreadStuck{false};

// Registered when a stall is found, after the audio library made its exit-time teardown,
// so it runs before that teardown.
void endWithoutSoundTeardown(int status, void*) {
    if (!g_soundThreadStuck.load())
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

struct SoundEngineHome {
    QMutex lock;
    QWaitCondition done;
    QThread* thread = nullptr;
    // A stream was opened on the home thread: both engines live there.
    bool opened = false;
    // Requests asked of the home thread, and how many it has finished.
    quint64 asked = 0;
    quint64 finished = 0;
};

SoundEngineHome& soundEngineHome() {
    static SoundEngineHome home;
    return home;
}

// On the home thread: asks for the devices (Qt's device engine) and opens and closes a
// silent output stream (Qt's stream engine). Never an input: that would show the
// microphone in use. Without an output the stream engine is not made yet, and the next
// caller asks again.
bool openSoundEnginesHere() {
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSink sink(output, format);
    sink.start();
    sink.stop();
    return true;
}

void endSoundEngineHome() {
    SoundEngineHome& home = soundEngineHome();
    QThread* thread = nullptr;
    {
        QMutexLocker locked(&home.lock);
        thread = std::exchange(home.thread, nullptr);
    }
    if (!thread)
        return;
    thread->quit();
    // A server that hangs must not hold the quit: the thread is left to the process's end.
    if (thread->wait(g_soundThreadStuck.load() ? kSoundHomeStuckEndMs : kSoundHomeEndMs)) {
        delete thread;
        g_soundThreadStuck.store(false);
    } else {
        qCWarning(lcSoundHome) << "The sound engine thread did not end in time";
        soundThreadStuck();
    }
}

}  // namespace

QThread* soundEngineThread() {
    SoundEngineHome& home = soundEngineHome();
    QMutexLocker locked(&home.lock);
    if (!home.thread) {
        home.thread = new QThread;
        nameThread(home.thread, ThreadName::sound);
        // Noise is fed from here.
        home.thread->start(QThread::HighPriority);
        qAddPostRoutine(&endSoundEngineHome);
    }
    return home.thread;
}

void ensureSoundEngineHome() {
    QThread* thread = soundEngineThread();
    // Whatever is opened here makes the engines here.
    if (QThread::currentThread() == thread)
        return;
    SoundEngineHome& home = soundEngineHome();
    QMutexLocker locked(&home.lock);
    if (home.opened)
        return;
    const quint64 request = ++home.asked;
    auto* helper = new QObject;
    helper->moveToThread(thread);
    QMetaObject::invokeMethod(
        helper,
        [helper, &home] {
            const bool opened = openSoundEnginesHere();
            helper->deleteLater();
            QMutexLocker done(&home.lock);
            home.opened = home.opened || opened;
            ++home.finished;
            home.done.wakeAll();
        },
        Qt::QueuedConnection);
    QDeadlineTimer deadline(kSoundHomeWaitMs);
    while (home.finished < request)
        if (!home.done.wait(&home.lock, deadline)) {
            qCWarning(lcSoundHome) << "The sound engine thread did not answer in time";
            soundThreadStuck();
            return;
        }
}

void soundThreadStuck() {
    if (g_soundThreadStuck.exchange(true))
        return;
    // Again at each new stall: the library's teardown may have been made since the last.
    ::on_exit(&endWithoutSoundTeardown, nullptr);
    qCWarning(lcSoundHome)
        << "The sound thread is stuck in the audio library: the process will end without the library's teardown";
}

}  // namespace quillmoor
