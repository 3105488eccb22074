#include "app/palette/custom_actions_controller.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "core/foundation/json.h"

namespace quillmoor {

namespace {

QString viewText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

ShellAvailability shells() {
    const QFileInfo zsh(QStringLiteral("/bin/zsh"));
    return {zsh.isFile() && zsh.isExecutable(), qEnvironmentVariable("SHELL")};
}

}  // namespace

CustomActionsController::CustomActionsController(Preferences& defaults) : m_defaults(defaults) {
    if (const auto data = m_defaults.data(QString::fromLatin1(CustomActionList::defaultsKey))) {
        if (auto decoded = json::decode<CustomActionList>(*data, json::KeyStyle::Exact))
            m_list = decoded->actions();
    }
    confirm = [](const CustomAction& action, std::function<void(bool)> answer) {
        // Asked without blocking: the answer arrives when the user chooses.
        auto* box = new QMessageBox(QMessageBox::Question, action.title,
                                    //: Asked before a custom action marked for confirmation runs.
                                    viewText("Run “%1”?").arg(action.title), QMessageBox::Cancel);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(action.detail());
        QAbstractButton* run = box->addButton(viewText("Run"), QMessageBox::AcceptRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, run, answer = std::move(answer)] { answer(box->clickedButton() == run); });
        box->open();
    };
    runner = [this](const CustomAction& action) { start(action); };
}

CustomActionsController::~CustomActionsController() {
    for (QProcess* process : m_processes->findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void CustomActionsController::setRunning(const QUuid& id, bool running) {
    const bool changed = running ? !m_running.contains(id) : m_running.contains(id);
    if (running)
        m_running.insert(id);
    else
        m_running.remove(id);
    if (changed && onChanged)
        onChanged();
}

void CustomActionsController::run(const CustomAction& action) {
    if (m_running.contains(action.id) || !runner)
        return;
    if (action.confirm && confirm) {
        confirm(action, [this, action](bool accepted) {
            if (accepted && !m_running.contains(action.id) && runner)
                runner(action);
        });
        return;
    }
    runner(action);
}

void CustomActionsController::start(const CustomAction& action) {
    if (const std::optional<QString> reason = action.unavailableReason()) {
        finish(action, false, *reason);
        return;
    }
    if (const std::optional<QUrl> url = action.openURL(QDir::homePath())) {
        const bool opened = QDesktopServices::openUrl(*url);
        //: Result of a custom action that opens something.
        finish(action, opened, opened ? viewText("Opened") : viewText("Could not open %1").arg(action.target));
        return;
    }
    const std::optional<ProcessInvocation> invocation = action.processInvocation(shells());
    if (!invocation) {
        finish(action, false, viewText("Could not open %1").arg(action.target));
        return;
    }
    // An argument list: the command line is one argument of the login shell.
    auto* process = new QProcess(m_processes.get());
    process->setProcessChannelMode(QProcess::MergedChannels);
    setRunning(action.id, true);
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [process] {
        process->terminate();
        QTimer::singleShot(2000, process, [process] { process->kill(); });
    });
    QObject::connect(process, &QProcess::finished, process, [this, action, process, limit](int code, QProcess::ExitStatus status) {
        limit->stop();
        const QString output = QString::fromUtf8(process->readAll()).trimmed().section(u'\n', -1);
        const bool succeeded = status == QProcess::NormalExit && code == 0;
        process->deleteLater();
        setRunning(action.id, false);
        //: Result of a custom command without output.
        finish(action, succeeded, !output.isEmpty() ? output : succeeded ? viewText("Done") : viewText("Failed"));
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, action, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        setRunning(action.id, false);
        finish(action, false, process->errorString());
    });
    process->start(invocation->executable, invocation->arguments);
    limit->start(int(CustomAction::shellTimeout * 1000));
}

void CustomActionsController::finish(const CustomAction& action, bool succeeded, const QString& detail) {
    m_results.insert(action.id, {succeeded, detail});
    if (onResult)
        onResult(action, succeeded, detail);
    if (onChanged)
        onChanged();
}

}  // namespace quillmoor
