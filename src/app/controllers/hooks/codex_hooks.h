#pragma once

// The record of which machines carry the Codex approval hook, in which mode, and
// whether Codex has been seen to run it there (Codex runs a new or changed hook only
// after the user trusts it). Kept in the preferences as JSON bytes; GUI thread only.

#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "core/hooks/codex_hook_settings.h"
#include "core/approvals/pending_approval.h"
#include "core/foundation/preferences.h"

namespace quillmoor {

class CodexHooks : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodexHooks)

public:
    // Reads the stored record; one that cannot be read becomes an empty record.
    explicit CodexHooks(Preferences& defaults, QObject* parent = nullptr);

    // The one record, over the app's preferences.
    static CodexHooks& shared();

    const CodexHookRecord& record() const { return m_record; }
    CodexHookRecord::Status status(const QString& machine) const { return m_record.status(machine); }

    // Requests that arrived from `machine`; the first Codex permission request after an
    // install marks the machine trusted, and only then is the record written.
    void saw(const QList<PendingApproval>& approvals, const QString& machine);
    void saw(const PendingApprovals& approvals, const QString& machine) { saw(approvals.items, machine); }

    // A change applied on `machine` (no mode: turned off); always written.
    void installed(std::optional<CodexHookSettings::Mode> mode, const QString& machine);

Q_SIGNALS:
    void changed();

private:
    void save();

    Preferences& m_defaults;
    CodexHookRecord m_record;
};

}  // namespace quillmoor
