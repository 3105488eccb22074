/*
 * Carries a signal from its handler, where little may be done, to ordinary code in the event loop.
 * The handler writes a byte to one end of a socket pair, the notifier on the other end wakes
 * drain, and drain calls the quit callback. The pair is global because a signal handler takes no
 * context.
 */
#include "app/platform/quit_signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>

namespace quillmoor {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    // The socket doesn't block; if it is full, unread bytes are already waiting to wake the loop,
    // so a lost byte does no harm.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

// A hang-up ignored when the app started (nohup) stays ignored.
bool g_hangUpIgnored = false;

void setDisposition(void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (!g_hangUpIgnored)
        ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit)) {
    // A later instance gets no notifier, so its destructor leaves the first one's handlers alone.
    if (g_pipe[0] >= 0)
        return;  // one bridge per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction hangUp{};
    g_hangUpIgnored = ::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN;
    setDisposition(onSignal);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier)
        return;
    // Handlers go first, so that no later signal writes to a closed descriptor.
    setDisposition(SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::drain() {
    char buffer[16];
    bool received = false;
    // Signals that arrive close together are read as one, giving a single quit call.
    while (::read(g_pipe[1], buffer, sizeof buffer) > 0)
        received = true;
    if (received && m_quit)
        m_quit();
}

}  // namespace quillmoor

#include "moc_quit_signals.cpp"
