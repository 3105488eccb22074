/*
 * Keeps the Codex hook record in memory and writes it back to the preferences as JSON. Both
 * mutators change the record first, then signal, then save, so a directly connected slot sees the
 * new record before it is stored.
 */
#include "app/controllers/hooks/codex_hooks.h"

#include "core/foundation/json.h"

namespace quillmoor {

CodexHooks::CodexHooks(Preferences& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {
    const auto stored = m_defaults.data(CodexHookRecord::defaultsKey.toString());
    if (!stored)
        return;
    // An unreadable value stays stored until the next save replaces it.
    if (auto record = json::decode<CodexHookRecord>(*stored, json::KeyStyle::Exact))
        m_record = *std::move(record);
}

CodexHooks& CodexHooks::shared() {
    // Declared before hooks, which keeps a reference to it, so it is also destroyed later.
    static Preferences defaults;
    static CodexHooks hooks(defaults);
    return hooks;
}

void CodexHooks::saw(const QList<PendingApproval>& approvals, const QString& machine) {
    if (!m_record.saw(approvals, machine))
        return;
    Q_EMIT changed();
    save();
}

void CodexHooks::installed(std::optional<CodexHookSettings::Mode> mode, const QString& machine) {
    // The copy lets a repeated install save without signalling a change.
    const CodexHookRecord before = m_record;
    m_record.installed(mode, machine);
    if (m_record != before)
        Q_EMIT changed();
    save();
}

void CodexHooks::save() {
    m_defaults.setData(CodexHookRecord::defaultsKey, json::toBytes(m_record.toJson()));
    m_defaults.sync();
}

}  // namespace quillmoor

#include "moc_codex_hooks.cpp"
