/*
 * Builds sample agent sessions and hands them to a store, so that checks have predictable rows to
 * draw. prepare stamps the snapshot with the store's own clock and passes it through receive,
 * while enableEveryModule works on the settings alone; neither depends on the other.
 */
#include "app/diagnostics/panel_sample_sessions.h"

#include "app/controllers/modules/module_center.h"
#include "app/store/quillmoor_store.h"

namespace quillmoor::PanelSampleSessions {

Snapshot snapshot(const QList<ThreadState>& states, bool longNames, double at) {
    Snapshot sample = Snapshot::placeholder(at);
    sample.machine.hostname = QStringLiteral("sample-machine");
    for (qsizetype i = 0; i < states.size(); ++i) {
        CodexThread thread;
        thread.id = QStringLiteral("sample-thread-%1").arg(i + 1);
        thread.agent = i % 2 == 0 ? QStringLiteral("codex") : QStringLiteral("claude");
        thread.title = longNames ? QStringLiteral("Sample session %1 reworking the release notes, the migration guide "
                                                  "and every screenshot of the settings window")
                                       .arg(i + 1)
                                 : QStringLiteral("Sample session %1").arg(i + 1);
        thread.project = longNames ? QStringLiteral("quillmoor-desktop-companion-sample-project") : QStringLiteral("sample");
        thread.status = toRaw(states[i]);
        thread.activity = QStringLiteral("Reading files");
        // Each session is a minute older than the one before it: with at = 1000 the third is
        // stamped 880.
        thread.updatedAt = at - 60.0 * double(i);
        sample.codex.threads.append(thread);
        // Only these two states have a counter here; a session in another state just joins the
        // list.
        if (states[i] == ThreadState::working)
            ++sample.codex.working;
        else if (states[i] == ThreadState::waiting)
            ++sample.codex.waiting;
    }
    return sample;
}

void prepare(QuillmoorStore& store, const QList<ThreadState>& states, bool longNames) {
    store.receive(snapshot(states, longNames, store.environment().now()), std::nullopt);
}

void enableEveryModule(QuillmoorStore& store) {
    // A copy is changed and set back once, so the modules receive one settings change instead of
    // one per module.
    QuillmoorModuleSettings settings = store.modules().settings();
    for (QuillmoorModuleID module : kAllQuillmoorModules)
        settings.set(module, true);
    store.modules().setSettings(settings);
}

}  // namespace quillmoor::PanelSampleSessions
