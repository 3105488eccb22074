/*
 * Climbs from a process id through its parents and records what identifies each one, reading
 * through the ProcessTable it is given. Both walks use the same lookups and the same stopping
 * rules, but differ in what they collect and in their depth limit. A level whose details can't be
 * read still takes its place in the result; only a missing parent cuts the climb short.
 */
#include "app/controllers/sources/process_ancestry.h"

#include <unistd.h>

#include "core/foundation/text.h"

namespace quillmoor::ProcessAncestry {

std::optional<QString> executablePath(qint32 pid, const ProcessTable& table) {
    auto target = table.link(pid, QStringLiteral("exe"));
    if (!target)
        return std::nullopt;
    // The kernel marks a replaced or removed executable this way.
    static const QByteArray deleted(" (deleted)");
    if (target->endsWith(deleted))
        target->chop(deleted.size());
    if (target->isEmpty())
        return std::nullopt;
    return strictUtf8(*target);
}

std::optional<QString> argumentZero(qint32 pid, const ProcessTable& table) {
    const auto cmdline = table.read(pid, QStringLiteral("cmdline"));
    if (!cmdline)
        return std::nullopt;
    const qsizetype end = cmdline->indexOf('\0');
    // Arguments are separated by NUL bytes, so "sh\0-c\0ls" gives "sh"; content without a NUL is
    // taken whole.
    const QByteArray first = end < 0 ? *cmdline : cmdline->first(end);
    if (first.isEmpty())
        return std::nullopt;
    return strictUtf8(first);
}

std::optional<qint32> parent(qint32 pid, const ProcessTable& table) {
    if (pid <= 0)
        return std::nullopt;
    return table.parent(pid);
}

QList<QStringList> names(qint32 pid, const ProcessTable& table) {
    QList<QStringList> levels;
    qint32 current = pid;
    while (levels.size() < maximumLevels && current > 0) {
        QStringList level;
        if (auto path = executablePath(current, table))
            level.append(*path);
        if (auto first = argumentZero(current, table))
            level.append(*first);
        // Appended even when empty, so that index 2 is always the grandparent.
        levels.append(level);
        const auto up = parent(current, table);
        if (!up || *up == current)
            break;
        current = *up;
    }
    return levels;
}

OriginChain origin(qint32 pid, const ProcessTable& table) {
    OriginChain chain;
    chain.user = ::geteuid();
    qint32 current = pid;
    // The process itself takes the first entry, hence <= where names() has <: the chain holds up
    // to parentsChecked + 1 entries.
    while (chain.processes.size() <= ApprovalOrigin::parentsChecked && current > 0) {
        OriginProcess process;
        process.executable = executablePath(current, table);
        process.uid = table.uid(current);
        if (process.executable && OriginChain::isScriptRuntime(*process.executable)) {
            if (auto cmdline = table.read(current, QStringLiteral("cmdline"))) {
                // The NUL after the last argument would otherwise make split() add an empty word:
                // "node\0a.js\0" would give three instead of two.
                while (cmdline->endsWith('\0'))
                    cmdline->chop(1);
                // Decoded leniently, unlike the paths: invalid bytes become replacement
                // characters, so no argument is lost and the positions hold.
                for (const QByteArray& word : cmdline->split('\0'))
                    process.arguments.append(QString::fromUtf8(word));
            }
        }
        chain.processes.append(process);
        const auto up = parent(current, table);
        if (!up || *up == current)
            break;
        current = *up;
    }
    return chain;
}

}  // namespace quillmoor::ProcessAncestry
