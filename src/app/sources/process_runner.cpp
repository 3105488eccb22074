#include "app/sources/process_runner.h"

#include <algorithm>
#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

namespace quillmoor {

void ProcessRunner::run(const QString& executable, const QStringList& arguments, double timeout, QObject* context,
                        std::function<void(const Result&)> done) {
    auto* process = new QProcess();
    auto* timer = new QTimer(process);
    auto result = std::make_shared<Result>();
    QPointer<QObject> guard(context);
    auto finish = [process, result, guard, done = std::move(done)]() mutable {
        if (!done)
            return;
        const auto report = std::exchange(done, nullptr);
        process->deleteLater();
        if (guard)
            QMetaObject::invokeMethod(guard, [report, result] { report(*result); }, Qt::QueuedConnection);
    };
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process, result] {
        result->timedOut = true;
        process->kill();
    });
    QObject::connect(process, &QProcess::finished, process, [process, result, finish](int code, QProcess::ExitStatus) mutable {
        result->exitCode = code;
        result->output = process->readAllStandardOutput();
        finish();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [result, finish](QProcess::ProcessError error) mutable {
        if (error != QProcess::FailedToStart)
            return;
        result->started = false;
        finish();
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    result->started = true;
    timer->start(int(std::clamp(timeout, 0.0, 3600.0) * 1000));
    process->start(executable, arguments);
}

}  // namespace quillmoor
