/*
 * Keeps the custom actions in memory, writes each edit to the preferences as JSON, and runs
 * actions on request. run() drops a request whose id is in m_running, asks first if the action
 * wants that, then calls the replaceable runner, by default start(). start() either opens a URL or
 * launches a shell process, whose capture comes back through a future watcher; outcomes worth
 * reporting go through finish(), which records them and tells the listeners. m_running is what
 * callers see and what blocks a second start, while m_runs holds the futures so the destructor can
 * cancel them.
 */
#include "app/controllers/palette/custom_actions_controller.h"

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/controllers/crown/module_notice.h"
#include "app/platform/process_runner.h"
#include "app/ui/plain_message_box.h"
#include "core/foundation/json.h"
#include "core/foundation/text.h"

Q_LOGGING_CATEGORY(lcCustomActions, "app.quillmoor.CustomActions")

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// Result lines keep this many user-perceived characters of the output's last line.
constexpr qsizetype kCustomActionSuccessChars = 120;
constexpr qsizetype kCustomActionFailureChars = 100;

// Both facts are read afresh for each run, so a change to zsh takes effect without a restart. The
// SHELL value is passed on unchecked and is empty when the variable is not set.
ShellAvailability customActionShells() {
    const QFileInfo zsh(QStringLiteral("/bin/zsh"));
    return {zsh.isFile() && zsh.isExecutable(), qEnvironmentVariable("SHELL")};
}

// A local file that is not there cannot be opened; the desktop would only say so later.
bool openWithDesktop(const QUrl& url) {
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace

CustomActionsController::CustomActionsController(Preferences& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    // With nothing stored the list stays empty. Data that does not decode is left in the
    // preferences, but the next save, remove or move replaces it through persist().
    if (const auto data = m_defaults.data(QString::fromLatin1(CustomActionList::defaultsKey))) {
        if (auto decoded = json::decode<CustomActionList>(*data, json::KeyStyle::Exact))
            m_list = std::move(*decoded);
        else
            qCWarning(lcCustomActions) << "The stored custom actions do not read; starting with none";
    }
    confirm = [](const CustomAction& action, std::function<void(bool)> answer) {
        // Asked without blocking the event loop: the answer arrives when the user chooses.
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Quillmoor"),
                                    u"Run \u201C"_s + action.title + u"\u201D?"_s, QMessageBox::NoButton);
        box->setInformativeText(action.detail());
        keepMessagePlain(box);
        QPushButton* run = box->addButton(QStringLiteral("Run"), QMessageBox::AcceptRole);
        QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box->setDefaultButton(run);
        // Escape and closing the window count as Cancel, so the question has an answer however it
        // is dismissed.
        box->setEscapeButton(cancel);
        // The box has no parent, so it must delete itself once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Comparing with the Run button turns every other way out into false. The box is also the
        // connection's context, so the stored answer goes away with it.
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, run, answer = std::move(answer)] { answer(box->clickedButton() == run); });
        box->open();
        box->raise();
        box->activateWindow();
    };
    runner = [this](const CustomAction& action) { start(action); };
    open = openWithDesktop;
}

CustomActionsController::~CustomActionsController() {
    // Cancelling ends each child and its process group; their results are dropped with
    // the watchers, which are this object's children.
    for (QFuture<void>& run : m_runs)
        run.cancel();
}

// An equal list returns before notify(), so listeners hear of real differences only.
void CustomActionsController::setList(QList<CustomAction> list) {
    CustomActionList next(list);
    if (next == m_list)
        return;
    m_list = std::move(next);
    notify();
}

void CustomActionsController::setRunning(const QUuid& id, bool running) {
    // Worked out before the set is touched: inserting an id that is already there, or removing one
    // that is not, must not notify.
    const bool changed = running ? !m_running.contains(id) : m_running.contains(id);
    if (running)
        m_running.insert(id);
    else
        m_running.remove(id);
    if (changed)
        notify();
}

void CustomActionsController::run(const CustomAction& action) {
    if (m_running.contains(action.id) || !runner)
        return;
    if (action.confirm && confirm) {
        // The action is captured by value because the answer comes after run() has returned. The
        // running set is checked again since things may have changed meanwhile: with two questions
        // open for one shell action, the first Run starts it and the second is dropped while it
        // runs.
        confirm(action, [this, action](bool accepted) {
            if (accepted && !m_running.contains(action.id) && runner)
                runner(action);
        });
        return;
    }
    runner(action);
}

// The edit is made on a copy, so a validation error leaves both m_list and the stored data as they
// were. A successful save is stored even if nothing differs, and it is stored before notify(), so
// a listener that reads the preferences finds the new list.
std::expected<void, CustomAction::ValidationError> CustomActionsController::save(const CustomAction& action) {
    CustomActionList next = m_list;
    if (auto saved = next.save(action); !saved)
        return saved;
    const bool changed = next != m_list;
    m_list = std::move(next);
    persist();
    if (changed)
        notify();
    return {};
}

// Only the list is edited. A command still running for this action goes on, and its result is
// recorded and reported when it ends.
void CustomActionsController::remove(const CustomAction& action) {
    CustomActionList next = m_list;
    next.remove(action.id);
    const bool changed = next != m_list;
    m_list = std::move(next);
    persist();
    if (changed)
        notify();
}

// Follows the same copy, store, notify order as save(). Moving the top action by -1 leaves the
// list equal, so it is stored again but no listener is called.
void CustomActionsController::move(const CustomAction& action, qint64 offset) {
    CustomActionList next = m_list;
    next.move(action.id, offset);
    const bool changed = next != m_list;
    m_list = std::move(next);
    persist();
    if (changed)
        notify();
}

QFuture<QStringList> CustomActionsController::availableShortcuts() const {
    return QtFuture::makeReadyFuture(QStringList());
}

QStringList CustomActionsController::outputLines(const QString& text) {
    QStringList lines;
    qsizetype begin = 0;
    // The loop runs one step past the last character so that a final line without a line break is
    // added too. For "a\n\nb" it adds "a" at index 1, skips the empty piece at 2 and adds "b" at
    // 4.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text.at(i).unicode()))
            continue;
        if (i > begin)
            lines.append(text.mid(begin, i - begin));
        begin = i + 1;
    }
    return lines;
}

// The checks go from strongest to weakest: time-out, then exit status, then output. Status 1 with
// the output "a\nb" gives "Failed · b"; status 0 without output gives "Finished".
CustomActionsController::Result CustomActionsController::resultOf(int status, bool timedOut, const QString& output,
                                                                  double timeout) {
    // A run stopped at its time-out says so, even when the child then left with status 0.
    if (timedOut)
        return {false, QStringLiteral("Stopped after %1 seconds").arg(qint64(std::max(0.0, timeout)))};
    const QStringList lines = outputLines(output);
    const QString last = lines.isEmpty() ? QString() : lines.last();
    if (status != 0)
        return {false, u"Failed \u00B7 "_s + firstGraphemes(last, kCustomActionFailureChars)};
    if (!last.isEmpty())
        return {true, firstGraphemes(last, kCustomActionSuccessChars)};
    return {true, QStringLiteral("Finished")};
}

// An unavailable action and an opened URL finish at once and never enter the running set; only a
// shell run does.
void CustomActionsController::start(const CustomAction& action) {
    if (const std::optional<QString> reason = action.unavailableReason()) {
        finish(action, false, u"Failed \u00B7 "_s + *reason);
        return;
    }
    if (const std::optional<QUrl> url = action.openURL(QDir::homePath())) {
        // An empty `open` counts as a failure to open.
        const bool opened = open && open(*url);
        finish(action, opened, opened ? QStringLiteral("Opened") : u"Couldn\u2019t open "_s + action.target);
        return;
    }
    const std::optional<ProcessInvocation> invocation = action.processInvocation(customActionShells());
    if (!invocation)
        return;
    // The command line stays one argument of the shell; the child leads its own process
    // group so the time-out ends everything it started.
    ProcessRunner::Request request;
    request.executable = invocation->executable;
    request.arguments = invocation->arguments;
    request.timeout = timeout;
    request.limit = ProcessRunner::runLimit;
    request.errors = ProcessRunner::Errors::merged;
    request.ownProcessGroup = true;
    request.timers = timers;
    const QFuture<ProcessRunner::Capture> future = ProcessRunner::capture(request);
    // The untyped future is a second handle on the same run, enough to cancel it from the
    // destructor.
    m_runs.insert(action.id, QFuture<void>(future));
    setRunning(action.id, true);
    auto* watcher = new QFutureWatcher<ProcessRunner::Capture>(this);
    // `timeout` is public and may change during the run, so the result line quotes the limit this
    // run was given.
    const double limit = timeout;
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, action, limit] {
        watcher->deleteLater();
        m_runs.remove(action.id);
        // A cancelled run has no capture to read, so it leaves the running set without a result
        // and without onResult.
        if (watcher->isCanceled() || watcher->future().resultCount() == 0) {
            setRunning(action.id, false);
            return;
        }
        const ProcessRunner::Capture capture = watcher->result();
        const Result result = resultOf(capture.status, capture.timedOut, QString::fromUtf8(capture.data), limit);
        // Cleared before finish(), so an onResult handler sees the action as idle and may run it
        // again.
        setRunning(action.id, false);
        finish(action, result.succeeded, result.detail);
    });
    // Set after the connection is made, so a future that has already finished is still reported.
    watcher->setFuture(future);
}

// The result is stored before onResult is called, so the handler can already find it in results().
// It replaces the action's previous one.
void CustomActionsController::finish(const CustomAction& action, bool succeeded, const QString& detail) {
    m_results.insert(action.id, {succeeded, detail});
    if (onResult)
        onResult(action, succeeded, detail);
    notify();
}

void CustomActionsController::persist() {
    m_defaults.setData(CustomActionList::defaultsKey, json::toBytes(m_list.toJson()));
}

void CustomActionsController::notify() {
    if (onChanged)
        onChanged();
    Q_EMIT changed();
}

// The curtained form gets the title alone, so the output line in `detail` stays out of it.
ModuleNotice CustomActionsController::resultNotice(const CustomAction& action, bool succeeded,
                                                  const QString& detail) {
    const QString title = action.title + (succeeded ? u" finished."_s : u" didn’t finish."_s);
    return ModuleNotice::make(succeeded ? action.symbol : u"exclamationmark.triangle"_s, title, detail,
                              QuillmoorEventKind::completed, CrownNotice::actionResult,
                              CurtainedNotice{CurtainPane::palette, title});
}

}  // namespace quillmoor

#include "moc_custom_actions_controller.cpp"
