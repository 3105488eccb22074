/*
 * Takes the app's entries out of Claude Code's settings on a list of machines and can put them
 * back once. `scan` inspects the machines and builds a plan of prepared edits, `remove` applies
 * them and keeps the reversing edits in the one process-wide undo slot, and `putBack` empties that
 * slot and applies what it held. The three work through machines one at a time with
 * `runSequentialSteps`, and each path of a step ends in `next()`, so one failing machine doesn't
 * stop the rest. Results gather in shared pointers, because the callbacks may outlive the call
 * that started them.
 */
#include "app/store/removal/claude_code_removal.h"

#include <algorithm>
#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include "app/store/approvals/approval_center.h"
#include "app/store/quillmoor_store.h"
#include "app/controllers/hooks/away_relay_controller.h"
#include "app/controllers/removal/sequential_steps.h"
#include "app/store/store_preferences.h"
#include "core/foundation/preferences.h"

namespace quillmoor::ClaudeCodeRemoval {

using namespace Qt::StringLiterals;
using FootprintCleanup::ClaudeEntry;

namespace {

QString removalFlowText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

AwayRelayController& removalAwayRelay(const Services& services) {
    return services.presence ? *services.presence : AwayRelayController::shared();
}

// An empty `machine` key stands for this computer, here and in the rest of the flow.
void removalRecordInstall(const Services& services, const QString& machine, bool installed) {
    if (services.recordInstall)
        services.recordInstall(machine, installed);
    else
        ApprovalCenter::shared().recordInstall(machine, installed);
}

// Delivers to `done` unless a given receiver is gone.
template <typename T>
std::function<void(T)> removalDelivery(QObject* receiver, std::function<void(T)> done) {
    // A null QPointer can't tell "no receiver was given" from "the receiver was destroyed", so
    // `guarded` remembers which it was. Without a receiver the value is delivered; with one that
    // has since died it is dropped.
    return [guard = QPointer<QObject>(receiver), guarded = receiver != nullptr, done = std::move(done)](T value) {
        if (!guarded || guard)
            done(std::move(value));
    };
}

}  // namespace

// Returned by reference so that `remove` and `putBack` can assign, reset or exchange the slot in
// place.
std::optional<Undo>& undo() {
    static std::optional<Undo> stored;
    return stored;
}

QList<ApprovalMachine> machines(const QList<ApprovalMachine>& configured, const QSet<QString>& installed) {
    QList<ApprovalMachine> result = configured;
    // A QSet has no fixed order, so the keys are sorted to give the same list each time.
    QStringList recorded(installed.begin(), installed.end());
    std::sort(recorded.begin(), recorded.end());
    for (const QString& key : recorded) {
        // A machine dropped from the configuration may still carry the hook, which is why recorded
        // keys are added. With "" and "a" configured and {"b", "a"} recorded, the result is "",
        // "a", "b".
        const bool listed = std::any_of(result.begin(), result.end(), [&key](const ApprovalMachine& m) { return m.key == key; });
        if (!listed)
            result.append(ApprovalMachine{key, key});
    }
    return result;
}

QList<ApprovalMachine> machines(const QuillmoorStore& store) {
    return machines(ApprovalMachine::all(store.machines(), store.destination()), ApprovalCenter::shared().installedMachines());
}

void scan(const QList<ApprovalMachine>& machines, const Services& services, QObject* receiver,
          std::function<void(Plan)> done) {
    auto plan = std::make_shared<Plan>();
    // Only this last delivery depends on `receiver`; the steps hold shared state of their own and
    // run to the end without it.
    const auto deliver = removalDelivery<Plan>(receiver, std::move(done));
    const ApprovalHelper::Launcher launcher = services.launcher;
    runSequentialSteps(
        machines.size(),
        [plan, machines, launcher](qsizetype index, std::function<void()> next) {
            const ApprovalMachine machine = machines.at(index);
            ClaudeSettingsEdit::inspect(
                machine, nullptr,
                [plan, machine, launcher, next](std::expected<ClaudeSettingsEdit::Inspection, HookChangeError> inspection) {
                    if (!inspection) {
                        //: A machine whose Claude Code settings could not be read; %1 is its name, %2 the reason.
                        plan->warnings.append(removalFlowText("Quillmoor couldn’t read Claude Code’s settings on %1: %2")
                                                  .arg(machine.name, describe(inspection.error())));
                        return next();
                    }
                    // `transform` keeps absent settings absent, so the cleanup can tell a missing
                    // text from an empty one.
                    const auto original = inspection->settings.transform([](const QString& s) { return s.toUtf8(); });
                    // Three outcomes are possible here: malformed text gives a warning, text with
                    // entries to take out gives an item, and text without them leaves no trace in
                    // the plan.
                    const auto outcome = FootprintCleanup::claudeSettings(original);
                    if (outcome.kind == FootprintCleanup::Outcome::Kind::malformed)
                        plan->warnings.append(u"settings.json on "_s + machine.name +
                                              u" isn’t valid JSON, so Quillmoor left it alone."_s);
                    else if (outcome.kind == FootprintCleanup::Outcome::Kind::cleaned)
                        plan->items.append({ClaudeSettingsEdit(machine, *inspection, QString::fromUtf8(outcome.text), launcher),
                                            FootprintCleanup::claudeEntries(original)});
                    next();
                },
                launcher);
        },
        [plan, deliver] { deliver(*plan); });
}

void remove(const Plan& plan, const Services& services, QObject* receiver, std::function<void(QStringList)> done) {
    Q_ASSERT(services.defaults);
    // Read before the first step, because this computer's step removes the preference. Read later,
    // the undo would have no command to restore.
    const std::optional<QString> statusLineCommand =
        StorePreferences::read(*services.defaults, StorePreferences::statusLineHelperCommand);
    auto failures = std::make_shared<QStringList>();
    auto reverses = std::make_shared<QList<Item>>();
    const auto deliver = removalDelivery<QStringList>(receiver, std::move(done));
    const QList<Item> items = plan.items;
    runSequentialSteps(
        items.size(),
        [items, services, failures, reverses](qsizetype index, std::function<void()> next) {
            const Item item = items.at(index);
            // The hook script goes only where the settings actually named the approval hook. A
            // machine with just the status line entry keeps its script as it is.
            const HookScriptAction hook =
                item.entries.testFlag(ClaudeEntry::approvalHook) ? HookScriptAction::remove : HookScriptAction::keep;
            const QString title = ClaudeSettingsEdit::title(item.entries, item.edit.machine.name);
            item.edit.apply(
                hook, nullptr,
                [item, services, failures, reverses, title, next](std::expected<ApprovalApplyResult, HookChangeError> result) {
                    if (!result) {
                        failures->append(title + u": "_s + describe(result.error()));
                        return next();
                    }
                    // Reached only after the edit went through, so a machine whose edit failed
                    // keeps its install record.
                    removalRecordInstall(services, item.edit.machine.key, false);
                    // The status line command and the relay setting are preferences of this
                    // computer, so an SSH machine's edit must not touch them.
                    if (item.edit.machine.key.isEmpty()) {
                        services.defaults->remove(StorePreferences::statusLineHelperCommand.text());
                        if (item.entries.testFlag(ClaudeEntry::presenceFile)) {
                            AwayRelayController& presence = removalAwayRelay(services);
                            // The setting is stored even while the controller isn't running; the
                            // file itself is changed only through a running one.
                            presence.defaults().setValue(AwayRelayController::kRelayKey, false);
                            if (presence.running())
                                presence.setFile(false);
                        }
                    }
                    // There are three results: an error adds a failure line although the removal
                    // itself stands, an empty value means there is nothing to reverse, and an edit
                    // is kept for `putBack`.
                    auto reverse = item.edit.reversed(*result);
                    if (!reverse)
                        failures->append(title + u": "_s + describe(reverse.error()));
                    else if (*reverse)
                        reverses->append({**reverse, item.entries});
                    next();
                },
                services.launcher);
        },
        [failures, reverses, statusLineCommand, deliver] {
            // When nothing can be reversed the slot is emptied, so a later Put Back can't replay
            // an older removal. The slot is settled before `deliver`, so `done` can already look
            // at it.
            if (reverses->isEmpty())
                undo().reset();
            else
                undo() = Undo{*reverses, statusLineCommand};
            deliver(*failures);
        });
}

void putBack(const Services& services, QObject* receiver, std::function<void(QStringList)> done) {
    Q_ASSERT(services.defaults);
    const auto deliver = removalDelivery<QStringList>(receiver, std::move(done));
    // Used up at once, whatever the outcome.
    const std::optional<Undo> taken = std::exchange(undo(), std::nullopt);
    // A second Put Back, or one with no removal before it, lands here and reports an empty list,
    // the same answer as a put back without failures.
    if (!taken || taken->items.isEmpty()) {
        ApprovalHelper::later(nullptr, [deliver] { deliver({}); });
        return;
    }
    auto failures = std::make_shared<QStringList>();
    // The steps capture this copy by value, since their callbacks can run after `putBack` has
    // returned.
    const Undo record = *taken;
    runSequentialSteps(
        record.items.size(),
        [record, services, failures](qsizetype index, std::function<void()> next) {
            const Item item = record.items.at(index);
            // The script is restored only if the hook was among the removed entries and the edit
            // still holds a hook review. Otherwise the settings text goes back and the script is
            // left as it is.
            const bool replace = item.entries.testFlag(ClaudeEntry::approvalHook) && item.edit.hookReview.has_value();
            item.edit.apply(
                replace ? HookScriptAction::replace : HookScriptAction::keep, nullptr,
                [item, record, services, failures, replace, next](std::expected<ApprovalApplyResult, HookChangeError> result) {
                    const QString name = item.edit.machine.name;
                    if (!result) {
                        const auto* failure = std::get_if<ApprovalHelper::Failure>(&result.error());
                        // Status 6 is reported as a settings file that changed after the removal
                        // and gets its own sentence; other errors take the generic title and
                        // reason.
                        if (failure && failure->status == 6)
                            //: Put Back left a settings file alone; %1 is the machine's name.
                            failures->append(removalFlowText("settings.json on %1 changed after the removal, so Quillmoor "
                                                             "left it as it is.")
                                                 .arg(name));
                        else
                            failures->append(ClaudeSettingsEdit::title(item.entries, name) + u": "_s +
                                             describe(result.error()));
                        return next();
                    }
                    // Putting back a status line alone doesn't make the machine count as
                    // installed.
                    if (replace)
                        removalRecordInstall(services, item.edit.machine.key, true);
                    if (item.edit.machine.key.isEmpty()) {
                        // If no command was stored when the removal began, the preference stays
                        // unset.
                        if (record.statusLineCommand)
                            StorePreferences::write(*services.defaults, StorePreferences::statusLineHelperCommand,
                                                    *record.statusLineCommand);
                        if (item.entries.testFlag(ClaudeEntry::presenceFile)) {
                            AwayRelayController& presence = removalAwayRelay(services);
                            presence.defaults().setValue(AwayRelayController::kRelayKey, true);
                            // Follows the lock state of this moment, not the one at removal:
                            // unlocked gives `setFile(true)`, locked gives `setFile(false)`.
                            if (presence.running())
                                presence.setFile(!presence.locked());
                        }
                    }
                    next();
                },
                services.launcher);
        },
        [failures, deliver] { deliver(*failures); });
}

}  // namespace quillmoor::ClaudeCodeRemoval
