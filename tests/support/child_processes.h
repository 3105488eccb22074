#pragma once

// What a test asks of the processes its fake programs start: the pid one wrote, and
// whether one is gone. Each wait ends on what it waits for, under a minute's hang guard.

#include <signal.h>

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtTest/QTest>

namespace quillmoor::testing {

// Whether the process has exited and waits to be collected by its parent.
inline bool isZombie(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    const qsizetype name = stat.lastIndexOf(')');
    return name >= 0 && stat.mid(name + 2, 1) == "Z";
}

// Gone: no such process, or a zombie that only waits to be reaped by its parent.
inline bool processGone(qint64 pid) {
    return ::kill(pid_t(pid), 0) != 0 || isZombie(pid);
}

inline bool goneWithin(qint64 pid) {
    return QTest::qWaitFor([pid] { return processGone(pid); }, 60000);
}

// The pid a fake program wrote to `path`, once it has; 0 when it never does.
inline qint64 pidWrittenTo(const QString& path) {
    qint64 pid = 0;
    (void)QTest::qWaitFor([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            pid = file.readAll().trimmed().toLongLong();
        return pid > 0;
    }, 60000);
    return pid;
}

}  // namespace quillmoor::testing
