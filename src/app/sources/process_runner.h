#pragma once

// Runs one child process with a time-out, never through a shell. The child is killed
// when the time-out passes; the result reaches `done` on the thread of `context`.

#include <functional>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

class ProcessRunner {
public:
    struct Result {
        bool started = false;
        bool timedOut = false;
        int exitCode = -1;
        QByteArray output;
    };

    // `timeout` in seconds. Nothing is reported once `context` is gone.
    static void run(const QString& executable, const QStringList& arguments, double timeout, QObject* context,
                    std::function<void(const Result&)> done);
};

}  // namespace quillmoor
