#pragma once

// Problem reports. The support centre gathers the facts that help with a report (app
// version, system, model, the end of hangs.log, the last removal reason) off the main
// thread and publishes the plain-text draft; the Help group shows it in the report sheet,
// where the user edits it and opens it in their mail app or copies it. Nothing leaves
// the computer unless the user sends it.

#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include "app/platform/machine_model.h"
#include "core/diagnostics/problem_report.h"

class QAction;

namespace quillmoor {

class QuillmoorStore;

class SupportCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupportCenter)

public:
    // Only the last 64 KiB of the hang log are read, whatever its size.
    static constexpr qint64 kTailBytes = 65536;

    // Where a report's facts come from; `live()` reads this computer.
    struct Sources {
        QString appVersion;
        QString hangsLogPath;
        std::function<std::optional<RemovalFeedback>()> removal;
        std::function<QString()> systemVersion;
        std::function<QString()> model;
        // This computer; `dmi` reads the firmware's files (the real ones when empty).
        static Sources live(const MachineModel::FileReader& dmi = {});
    };

    static SupportCenter& shared();
    // The address reports go to, as the build was configured.
    static QString address();

    explicit SupportCenter(QObject* parent = nullptr);

    const std::optional<QString>& draft() const { return m_draft; }
    // An equal value tells nobody.
    void setDraft(std::optional<QString> draft);

    // "Report a problem…" for the status menu: opens Settings on General and starts a report.
    QAction* menuItem(QuillmoorStore& store, QObject* parent);
    void reportProblem();
    // Gathers a report off the main thread; `draft` is set when it is ready.
    void startReport();

    // What startReport() reads; live ones unless a test gives its own.
    std::function<Sources()> sources = [] { return Sources::live(); };

    // The report for these facts (runs off the main thread).
    static ProblemReport report(const Sources& sources);
    // The text at the end of the file, at most kTailBytes; none when the file cannot be
    // read (missing, not a regular file, not UTF-8) or is empty.
    static std::optional<QString> tail(const QString& path);
    // os-release's PRETTY_NAME and the kernel release.
    static QString systemVersion();
    // The same from these two os-release files, the second read when the first cannot be.
    static QString systemVersion(const QString& release, const QString& fallback);

Q_SIGNALS:
    void draftChanged();

private:
    std::optional<QString> m_draft;
    QPointer<QuillmoorStore> m_store;
};

}  // namespace quillmoor
