#pragma once

// Fake helper programs and a blocking wait for helper runs, for the approvals tests.

#include <optional>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include "app/controllers/approvals/approval_helper.h"

namespace quillmoor::testing_support {

// Writes an executable shell script `name` into `folder` and returns its path.
inline QString writeFakeProgram(const QString& folder, const QString& name, const QString& body) {
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file.fileName();
}

// Waits on an event loop (at most 30 s) for a callback-style result.
template <typename T, typename Start>
std::optional<T> waitFor(Start start) {
    std::optional<T> result;
    QEventLoop loop;
    start([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // wait: hang guard
    if (!result)
        loop.exec();
    return result;
}

inline ApprovalHelper::Result runAndWait(const std::optional<QString>& destination, ApprovalHelperCommand::Mode mode,
                                         const QByteArray& input, double timeout,
                                         const ApprovalHelper::Launcher& launcher) {
    const auto result = waitFor<ApprovalHelper::Result>([&](auto done) {
        ApprovalHelper::run(destination, mode, input, timeout, nullptr, done, launcher);
    });
    if (!result)
        return std::unexpected(ApprovalHelper::Failure{-99, QStringLiteral("no result")});
    return *result;
}

}  // namespace quillmoor::testing_support
