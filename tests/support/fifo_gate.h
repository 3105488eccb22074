#pragma once

// A gate a child process waits at, without polling: a named pipe the test holds open at
// both ends, so `head -n1 <gate>` in a script blocks until the test opens the gate (one
// line) and a gate never opened holds the script until it is killed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QString>

namespace quillmoor::testing {

class FifoGate {
public:
    explicit FifoGate(const QString& path) : m_path(path) {
        const QByteArray name = QFile::encodeName(path);
        ::unlink(name.constData());
        if (::mkfifo(name.constData(), 0600) == 0)
            m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    }
    ~FifoGate() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FifoGate(const FifoGate&) = delete;
    FifoGate& operator=(const FifoGate&) = delete;

    bool ready() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    // The shell command that waits at the gate: a child that must keep running until the
    // test ends it runs it at a gate never opened (it ends with the gate at the latest).
    QString waitCommand() const { return QStringLiteral("head -n1 '%1' >/dev/null").arg(m_path); }
    // Lets one waiting (or later) `head -n1` through.
    bool open() const { return m_fd >= 0 && ::write(m_fd, "\n", 1) == 1; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace quillmoor::testing
